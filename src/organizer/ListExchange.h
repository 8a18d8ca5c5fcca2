// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "organizer/engine/ContactCards.h"
#include "organizer/engine/Exchange.h"

#include <QObject>

#include <cstdint>

class ListPage;
class QDialog;
struct OrganizerState;

// The import and export of one list page: the file asked for, the file read and the plan made on
// a worker (the window goes on meanwhile, the page waits disabled), the preview, the plan written
// as one step on a worker, and the summary. Export reads the table and writes the file on a
// worker too.
class ListExchange : public QObject {
    Q_OBJECT
public:
    ListExchange(ListPage& page, OrganizerState& state, ExchangeKind kind);

    ExchangeKind kind() const { return m_kind; }
    // Where this list's import writes, under the main password in force.
    ImportTarget target() const;

    // "Импорт": asks for the file and imports it.
    void importFile();
    // The same with the file chosen.
    void importPath(const QString& path);
    // "Экспорт": every record of the table, or those of the list's selection.
    void exportAll(VCardVersion version = VCardVersion::V30);
    void exportRecords(const QList<std::uint32_t>& records,
                       VCardVersion version = VCardVersion::V30);

    // Whether an import or export is under way (the page is disabled meanwhile).
    bool busy() const { return m_busy; }

signals:
    // Records were added: the page shows its list anew (and the diary its reminders).
    void imported(const ImportPlan& plan, const ImportOutcome& outcome);
    // The import or export is over, however it ended.
    void finished();

private:
    void start();
    void finish();
    // Every record of the table when `records` is empty.
    void exportList(const QList<std::uint32_t>& records, VCardVersion version);
    void showPlan(const ImportPlan& plan);
    void commit(const ImportPlan& plan, bool skipDuplicates);
    QString noun() const;    // "контактов"
    QString caption() const; // "Импорт контактов"

    ListPage& m_page;
    OrganizerState& m_state;
    ExchangeKind m_kind;
    bool m_busy = false;
};
