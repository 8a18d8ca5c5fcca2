// SPDX-License-Identifier: GPL-3.0-or-later
#include "organizer/OrganizerTables.h"

#include "core/AppState.h"
#include "core/ConfigTable.h"
#include "organizer/ListFilters.h"
#include "organizer/Reminders.h"
#include "platform/clock/Clock.h"

using dbf::FieldDef;
using dbf::Level;
using dbf::TableLayout;

namespace {

FieldDef text(const char* name, int width)
{
    return {QString::fromLatin1(name), 'C', width, 0};
}

FieldDef number(const char* name, int width, int decimals = 0)
{
    return {QString::fromLatin1(name), 'N', width, decimals};
}

FieldDef typed(const char* name, char type)
{
    return {QString::fromLatin1(name), type, dbf::DefaultWidth(type), 0};
}

// The organizer tables are read whole for the reminder list: a larger read buffer.
constexpr int kOrganizerBuffer = 32768;
constexpr int kSmallBuffer = 4096;

// The places of the organizer's tables among those re-enciphered when the main password
// changes: after the configuration and mail tables, the three lists, then the two pick lists.
enum ProtectedOrder {
    ContactOrder = 30,
    TaskOrder = 40,
    EventOrder = 50,
    CategoryOrder = 60,
    ProjectOrder = 70
};

} // namespace

const TableLayout& EventTableLayout()
{
    static const TableLayout layout{Level::Dbase7,
                                    {number("DATE", 8), text("TIME", 5), text("TEMA", 80),
                                     text("PROJECT", 40), text("CONTACT", 80), text("PLACE", 80),
                                     text("LONG", 5), text("BEEP", 5), text("IMPORTANT", 1),
                                     text("PREPARE", 3), typed("NOTE", 'M')},
                                    kOrganizerBuffer};
    return layout;
}

const TableLayout& TaskTableLayout()
{
    static const TableLayout layout{
        Level::Dbase7,
        {text("TEMA", 80), text("PROJECT", 40), typed("DATEBEG", 'D'), typed("DATEEND", 'D'),
         text("IMPORTANT", 1), text("PREPARE", 3), number("PLANTIME", 10, 2),
         number("PLANMONEY", 12, 2), number("FAKTTIME", 10, 2), number("FAKTMONEY", 12, 2),
         text("FIRMA", 50), text("PERSONA", 80), number("ARCHIVE", 1), typed("NOTE", 'M')},
        kOrganizerBuffer};
    return layout;
}

const TableLayout& ContactTableLayout()
{
    static const TableLayout layout{
        Level::Dbase7,
        {text("SURNAME", 30),    text("NAME", 20),       text("PATRONYMIC", 20),
         typed("DATEBEG", 'D'),  text("PHONEHOME", 30),  text("FAXHOME", 30),
         text("MOBILEHOME", 30), text("EMAILHOME", 40),  text("URLHOME", 50),
         text("ADRESSHOME", 80), text("FIRMA", 40),      text("PHONEWORK", 30),
         text("FAXWORK", 30),    text("MOBILEWORK", 30), text("EMAILWORK", 40),
         text("URLWORK", 50),    text("ADRESSWORK", 80), text("POSITION", 30),
         text("CATEGORY", 40),   number("ARCHIVE", 1),   typed("NOTE", 'M'),
         typed("FOTO", 'G')},
        kOrganizerBuffer};
    return layout;
}

const TableLayout& CategoryTableLayout()
{
    static const TableLayout layout{Level::Dbase3, {text("NAME", 30)}, kSmallBuffer};
    return layout;
}

const TableLayout& ProjectTableLayout()
{
    static const TableLayout layout{Level::Dbase3, {text("NAME", 40)}, kSmallBuffer};
    return layout;
}

OrganizerState::OrganizerState(AppState& app, Services& services)
    : app(app)
    , services(services)
{
    const DataPaths& p = app.paths;
    app.protectTable({ContactOrder, p.ContactTable, &ContactTableLayout(), &TableCntc});
    app.protectTable({TaskOrder, p.TaskTable, &TaskTableLayout(), &TableTask});
    app.protectTable({EventOrder, p.EventTable, &EventTableLayout(), &TableEvent});
    // The pick lists are opened for each use; the configuration table's object serves them.
    app.protectTable({CategoryOrder, p.CategoryTable, &CategoryTableLayout(), &app.TableCfg});
    app.protectTable({ProjectOrder, p.ProjectTable, &ProjectTableLayout(), &app.TableCfg});
}

OrganizerState::~OrganizerState()
{
    for (const QString& path : {app.paths.ContactTable, app.paths.TaskTable, app.paths.EventTable,
                                app.paths.CategoryTable, app.paths.ProjectTable})
        app.unprotectTable(path);
}

OrganizerListsOpening::OrganizerListsOpening(const OrganizerState& state)
    : paths(state.app.paths)
    , password(state.app.MainPassword)
    , contactFilter(ContactListFilter(state.CntcFilterCategory, state.CntcFilterLetter,
                                      state.CntcFilterArchive))
    , taskFilter(TaskListFilter(state.TaskFilterProject, state.TaskFilterArchive))
    , dayFilter(EventDayFilter(state.DiaryDay))
    , now(Clock::current().now())
{}

bool OrganizerListsOpening::open(OrganizerLists& lists, QString* error) const
{
    // Each table is tried even when one before it fails, so that one damaged file does not
    // keep the other lists closed.
    QStringList failures;
    QString reason;
    if (!dbf::OpenTable(lists.contacts, paths.ContactTable, password, &ContactTableLayout(),
                        &reason))
        failures << reason;
    else
        ApplyListFilter(lists.contacts, contactFilter);
    if (!dbf::OpenTable(lists.tasks, paths.TaskTable, password, &TaskTableLayout(), &reason))
        failures << reason;
    else
        ApplyListFilter(lists.tasks, taskFilter);
    if (!dbf::OpenTable(lists.events, paths.EventTable, password, &EventTableLayout(), &reason))
        failures << reason;
    else {
        lists.reminders = BuildReminderList(lists.events, now);
        ApplyListFilter(lists.events, dayFilter);
    }
    if (failures.isEmpty())
        return true;
    if (error)
        *error = failures.join(u'\n');
    return false;
}

bool OpenOrganizerTables(OrganizerState& state, QString* error)
{
    OrganizerLists lists{state.TableCntc, state.TableTask, state.TableEvent, {}};
    const bool opened = OrganizerListsOpening(state).open(lists, error);
    if (lists.events.isOpen())
        state.ReminderList = lists.reminders;
    return opened;
}

bool ReadListFilters(OrganizerState& state, QString* error)
{
    QHash<QString, QString> v;
    if (!ConfigTable::Read(state.app, state.app.MainPassword,
                           {QStringLiteral("CNTCFILTS"), QStringLiteral("CNTCFILTA"),
                            QStringLiteral("CNTCFILTB"), QStringLiteral("TASKFILTS"),
                            QStringLiteral("TASKFILTB")},
                           &v, error))
        return false;
    state.CntcFilterCategory = v.value(QStringLiteral("CNTCFILTS"));
    state.CntcFilterLetter = v.value(QStringLiteral("CNTCFILTA"));
    state.CntcFilterArchive = v.value(QStringLiteral("CNTCFILTB")).toInt();
    state.TaskFilterProject = v.value(QStringLiteral("TASKFILTS"));
    state.TaskFilterArchive = v.value(QStringLiteral("TASKFILTB")).toInt();
    return true;
}

bool WriteListFilters(OrganizerState& state, QString* error)
{
    return ConfigTable::Write(
        state.app,
        {{QStringLiteral("CNTCFILTS"), state.CntcFilterCategory},
         {QStringLiteral("CNTCFILTA"), state.CntcFilterLetter},
         {QStringLiteral("CNTCFILTB"), QString::number(state.CntcFilterArchive)},
         {QStringLiteral("TASKFILTS"), state.TaskFilterProject},
         {QStringLiteral("TASKFILTB"), QString::number(state.TaskFilterArchive)}},
        error);
}
