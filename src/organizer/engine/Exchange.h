// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>

namespace dbf {
class DbfTable;
struct TableLayout;
} // namespace dbf

// Contacts, events and tasks brought in from the files other programs write (vCard,
// iCalendar) and written out for them. An import is planned first, without writing anything:
// what would be added, what repeats a record already there (or one before it in the file), what
// cannot be read and why. The plan is then written as one step: either every record of it is
// added, or, when a write fails, none.

enum class ExchangeKind { Contacts, Events, Tasks };

// A record's values by field: text and memo fields as QString, dates as QDate, whole numbers as
// qint64, amounts as double, a picture field as its stored bytes.
using RecordValues = QHash<QString, QVariant>;

// Every value of the current record of a table.
RecordValues RecordValuesOf(const dbf::DbfTable& table);

struct ImportItem {
    enum class Status { Add, Duplicate, Skipped };

    int line = 0;  // where the card or event begins in the file, from 1
    QString title; // "Иван Петров", "15.03.2024 10:00 Планёрка"
    RecordValues values;
    QByteArray photo; // a contact's picture as the file gave it (JPEG, PNG, ...); empty for none
    QString pickName; // the category or project the record names; empty for none
    Status status = Status::Add;
    QString reason;   // why it is left out; of a duplicate, what it repeats
    int replaced = 0; // characters Windows-1251 has no place for, each replaced by "?"
};

struct ImportPlan {
    ExchangeKind kind = ExchangeKind::Contacts;
    // Why the file cannot be imported at all (broken, not of the kind, too big); then nothing of
    // it is taken.
    QString error;
    QList<ImportItem> items;
    // What the file gave that the records do not hold as it was (a photo by address, a repeating
    // event brought in as its occurrences, tasks on the diary's import): one line each.
    QStringList notes;
    // The names of the pick list (categories, projects) the added records would bring in.
    QStringList newPickNames;

    int count(ImportItem::Status status) const;
    int replaced() const;
};

// Where an import writes: the table (made from its layout when missing) and the pick list that
// grows with the names the records bring, both under the main password in force; the long side
// contacts' photos are scaled to.
struct ImportTarget {
    QString tablePath;
    const dbf::TableLayout* layout = nullptr;
    QString pickListPath;
    const dbf::TableLayout* pickLayout = nullptr;
    QString password;
    int photoSide = 640;
};

// The biggest file read for an import, and the most records taken from one.
constexpr qint64 kMaxImportFileBytes = 64LL * 1024 * 1024;
constexpr int kMaxImportRecords = 50000;
// A photo bigger than this is left out of its contact.
constexpr qint64 kMaxPhotoBytes = 4LL * 1024 * 1024;

// The file read into items, nothing compared yet. `now` is where repeating events begin to be
// brought in (for the next twelve months).
ImportPlan ReadImportFile(ExchangeKind kind, const QByteArray& bytes, const QDateTime& now);
// Marks the items that repeat a record of the table or an earlier item of the file (contacts:
// the same name and a phone or e-mail in common; events: the same date, time and subject; tasks:
// the same subject and dates), and finds the pick list's new names. Reads only.
bool CompareWithTables(ImportPlan& plan, const ImportTarget& target, QString* error);
// Both: what the page's import runs on its worker before it shows the plan.
ImportPlan PlanImport(ExchangeKind kind, const QByteArray& bytes, const ImportTarget& target,
                      const QDateTime& now);

struct ImportOutcome {
    QList<int> addedItems; // indexes into the plan's items, in the order they were added
    QStringList notes;     // photos that did not read after all, and such
};

// Writes the plan's items (duplicates too unless `skipDuplicates`) and the new pick-list names
// as one step: when any write fails, every record added is taken back, both tables are as they
// were, and the reason is given.
bool CommitImport(const ImportPlan& plan, bool skipDuplicates, const ImportTarget& target,
                  ImportOutcome* outcome, QString* error);

// What the preview says about a plan: how many records of the file, how many to be added, how
// many alike to records already there, how many left out.
QString ImportPreviewText(const ImportPlan& plan);
// The summary after the import: "Добавлено: N, пропущено: M (почему)", then what else to know.
QString ImportSummary(const ImportPlan& plan, bool skipDuplicates, const ImportOutcome& outcome);

// "контакт", "контакта", "контактов" (and the same of events and tasks) after the number.
QString RecordsWord(ExchangeKind kind, qint64 n);

// The Russian form of a word after a number: 1 год, 2 года, 5 лет, 21 год, 11 лет.
QString PluralRu(qint64 n, const QString& one, const QString& few, const QString& many);

// Replaces each character Windows-1251 has no place for (a pair of surrogates counts as one) by
// "?", and returns how many it replaced.
int ReplaceOutsideCp1251(QString& text);
