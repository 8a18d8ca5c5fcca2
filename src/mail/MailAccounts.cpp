// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/MailAccounts.h"

#include "core/AppState.h"
#include "core/ConfigTable.h"
#include "mail/MailModule.h"
#include "platform/dbf/TableLayer.h"

#include <QDir>

namespace {

// Reads and writes the mailboxes of the account table through the table object held by AppState.
// Public operations follow one path: open, move to a record by its position, read or edit, then
// close, also on failure. Loading and saving walk one shared list of fields, in which the two
// passwords take a detour through the secrets of AppState. Failures come back as false with a text
// in `error`.
const QString kEmail = QStringLiteral("EMAIL");
const QString kPasswordIn = QStringLiteral("PASSWORDIN");
const QString kPasswordOut = QStringLiteral("PASSWORDOU");

// The fields Save writes, with the account member each comes from.
const QList<std::pair<QString, QString MailAccount::*>>& SavedFields()
{
    // One list serves both load() and save(), so a field added here is read and written alike. It
    // must also exist in MailConfigTableLayout(), and a new password field must be known to
    // IsPassword() or it is stored unwrapped.
    static const QList<std::pair<QString, QString MailAccount::*>> fields{
        {QStringLiteral("EMAIL"), &MailAccount::email},
        {QStringLiteral("NMAIL"), &MailAccount::owner},
        {QStringLiteral("HOSTIN"), &MailAccount::hostIn},
        {QStringLiteral("PORTIN"), &MailAccount::portIn},
        {QStringLiteral("USERIDIN"), &MailAccount::userIn},
        {QStringLiteral("PASSWORDIN"), &MailAccount::passwordIn},
        {QStringLiteral("HOSTOUT"), &MailAccount::hostOut},
        {QStringLiteral("PORTOUT"), &MailAccount::portOut},
        {QStringLiteral("USERIDOUT"), &MailAccount::userOut},
        {QStringLiteral("PASSWORDOU"), &MailAccount::passwordOut},
    };
    return fields;
}

bool IsPassword(const QString& field)
{
    return field == kPasswordIn || field == kPasswordOut;
}

} // namespace

MailAccounts::MailAccounts(AppState& app)
    : m_app(app)
{}

// The table object is shared with the rest of the application, so each way out after a successful
// open() has to pass through close().
bool MailAccounts::open(QString* error)
{
    return dbf::OpenTable(m_app.TableCfg, m_app.paths.MailCfgTable, m_app.MainPassword,
                          &MailConfigTableLayout(), error);
}

void MailAccounts::close()
{
    dbf::CloseTable(m_app.TableCfg);
}

// Needs an open table. Positions count from 0 and records from 1: with three records, position 2
// selects record 3, while position 3 is refused with a message that names mailbox 4.
bool MailAccounts::goTo(int position, QString* error)
{
    dbf::DbfTable& table = m_app.TableCfg;
    if (position < 0 || std::uint32_t(position) >= table.recordCount()) {
        *error =
            QStringLiteral("В «mailcfg.dbf» нет почтового ящика под номером %1.").arg(position + 1);
        return false;
    }
    if (!table.setRecNo(std::uint32_t(position) + 1)) {
        *error = table.errorString();
        return false;
    }
    return true;
}

// On failure the list keeps the addresses read up to that record.
bool MailAccounts::addresses(QStringList* list, QString* error)
{
    list->clear();
    if (!open(error))
        return false;
    dbf::DbfTable& table = m_app.TableCfg;
    const int field = table.fieldIndex(kEmail);
    const std::uint32_t count = table.recordCount();
    for (std::uint32_t recno = 1; recno <= count; ++recno) {
        if (!table.setRecNo(recno)) {
            *error = table.errorString();
            close();
            return false;
        }
        // A blank address is still added. Leaving it out would shift the later entries, and an
        // index in the list would no longer be a position.
        list->append(field >= 0 ? table.asString(field).trimmed() : QString());
    }
    close();
    return true;
}

bool MailAccounts::load(int position, bool settle, MailAccount* account, QString* error)
{
    if (!open(error))
        return false;
    dbf::DbfTable& table = m_app.TableCfg;
    if (!goTo(position, error)) {
        close();
        return false;
    }
    // A field the table lacks reads as blank instead of failing the load.
    const auto text = [&table](const QString& field) {
        return table.hasField(field) ? table.asString(field).trimmed() : QString();
    };
    MailAccount read;
    bool unwrapped = true;
    // The loop goes on after a password fails to unwrap, so the remaining fields are still filled.
    // If both passwords fail, the second reason is the one reported.
    for (const auto& [field, member] : SavedFields()) {
        QString value = text(field);
        QString reason;
        if (IsPassword(field) && !m_app.secrets.unwrap(value, &value, &reason)) {
            // A password that cannot be unwrapped is not given out as it is stored.
            *error = reason;
            value.clear();
            unwrapped = false;
        }
        read.*member = value;
    }
    // Read apart from the shared list, since a field in that list would also be written by save().
    read.filters = text(QStringLiteral("MAILFILTS"));
    bool ok = unwrapped;
    const QString pathField = QStringLiteral("PATHMAIL");
    // Written only when the field exists and is blank, so a folder already set for the account
    // stays.
    if (settle && table.hasField(pathField) && text(pathField).isEmpty()) {
        if (!table.edit() || !table.setString(pathField, m_app.paths.MailFolder) || !table.post()) {
            *error = table.errorString();
            table.cancel();
            ok = false;
        }
    }
    // The record is finished with before the folder is made; a failure to make the folder replaces
    // an earlier error text.
    close();
    if (settle && !QDir().mkpath(m_app.paths.MailFolder)) {
        *error = QStringLiteral("Не удалось создать папку «%1».").arg(m_app.paths.MailFolder);
        ok = false;
    }
    *account = read;
    return ok;
}

// The current position goes to the configuration table first; when that fails, the account record
// is not touched.
bool MailAccounts::save(int position, const MailAccount& account, QString* error)
{
    if (!ConfigTable::Write(m_app, {{QStringLiteral("MAILCFGNZ"), QString::number(position)}},
                            error))
        return false;
    if (!open(error))
        return false;
    dbf::DbfTable& table = m_app.TableCfg;
    // edit() is reached only if the position exists. The loop below then stops at the first field
    // that cannot be set.
    bool ok = goTo(position, error) && table.edit();
    for (const auto& [field, member] : SavedFields()) {
        if (!ok)
            break;
        QString value = account.*member;
        // wrap() reports through `error` itself, so this way out cancels the edit and leaves at
        // once. A password that cannot be wrapped is thus not stored plain.
        if (IsPassword(field) && !m_app.secrets.wrap(value, &value, error)) {
            table.cancel();
            close();
            return false;
        }
        ok = table.setString(field, value);
    }
    // The record is posted only when every field was accepted.
    ok = ok && table.post();
    // goTo() may have left its own message, which is kept. The caller must therefore pass an empty
    // `error`, or an old text would hide the table's.
    if (!ok && error->isEmpty())
        *error = table.errorString();
    if (!ok)
        table.cancel();
    close();
    return ok;
}

bool MailAccounts::append(const QString& email, QString* error)
{
    if (!open(error))
        return false;
    dbf::DbfTable& table = m_app.TableCfg;
    const bool ok = table.append() && table.setString(kEmail, email) && table.post();
    if (!ok) {
        *error = table.errorString();
        table.cancel();
    }
    close();
    return ok;
}

// Changes EMAIL alone. The error text of goTo() is kept when the position doesn't exist.
bool MailAccounts::rename(int position, const QString& email, QString* error)
{
    if (!open(error))
        return false;
    dbf::DbfTable& table = m_app.TableCfg;
    bool ok = goTo(position, error);
    if (ok) {
        ok = table.edit() && table.setString(kEmail, email) && table.post();
        if (!ok) {
            *error = table.errorString();
            table.cancel();
        }
    }
    close();
    return ok;
}

// Packing closes the gap, so later mailboxes move up: after position 1 is removed, the old
// position 2 becomes 1. The stored current position is not adjusted here.
bool MailAccounts::remove(int position, QString* error)
{
    if (!open(error))
        return false;
    dbf::DbfTable& table = m_app.TableCfg;
    bool ok = goTo(position, error);
    if (ok) {
        ok = table.deleteRecord() && table.pack();
        if (!ok)
            *error = table.errorString();
    }
    close();
    return ok;
}
