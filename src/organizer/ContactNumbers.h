// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Services.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <cstdint>

class AppState;
namespace dbf {
class DbfTable;
}

// The contacts by telephone number: every phone, fax and mobile field of contact.dbf under its
// number's key, with the contact's name, category and record. Read from the table through a table
// object of its own (the contact list's current record stays where it is), and read again at the
// first lookup after the contact list's table object has written a record or the file has changed
// by other hands, so edits of the list are always in force.
class ContactNumbers : public ContactLookupService {
public:
    // `edited`: the table object through which the contact list writes, when there is one.
    explicit ContactNumbers(AppState& app, const dbf::DbfTable* edited = nullptr);

    std::optional<QString> ContactNameForNumber(const QString& number) override;
    std::optional<ContactCard> ContactForNumber(const QString& number) override;
    // The photograph of the contact's record as a PNG file; empty when it has none or it does
    // not read.
    QByteArray ContactPhoto(const QString& number) override;
    // The names of DICT/category.dbf, trimmed and sorted, as the category picker shows them.
    QStringList ContactCategories() override;

    // Reads the table now; false with the reason (the index is then empty).
    bool rebuild(QString* error = nullptr);
    qsizetype size() const { return m_contacts.size(); }

    // The fields compared, in the order a contact's numbers are taken.
    static const QStringList& NumberFields();

private:
    struct Entry {
        ContactCard card;
        std::uint32_t recno = 0;
    };
    bool changedOnDisk() const;
    // The contact with the number, the index brought up to date first.
    const Entry* find(const QString& number);

    AppState& m_app;
    const dbf::DbfTable* m_edited;
    std::uint64_t m_writes = 0;
    QHash<QString, Entry> m_contacts; // key of a number -> its contact
    QDateTime m_modified;
    qint64 m_size = -1;
    QString m_password; // the key it was read under
};
