// SPDX-License-Identifier: GPL-3.0-or-later
#include "organizer/ContactNumbers.h"

#include "core/AppState.h"
#include "organizer/OrganizerTables.h"
#include "organizer/PickList.h"
#include "organizer/engine/Photo.h"
#include "platform/dbf/TableLayer.h"
#include "platform/text/PhoneNumbers.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>

ContactNumbers::ContactNumbers(AppState& app, const dbf::DbfTable* edited)
    : m_app(app)
    , m_edited(edited)
{}

const QStringList& ContactNumbers::NumberFields()
{
    static const QStringList fields{QStringLiteral("PHONEHOME"),  QStringLiteral("MOBILEHOME"),
                                    QStringLiteral("FAXHOME"),    QStringLiteral("PHONEWORK"),
                                    QStringLiteral("MOBILEWORK"), QStringLiteral("FAXWORK")};
    return fields;
}

bool ContactNumbers::changedOnDisk() const
{
    if (m_edited && m_edited->writes() != m_writes)
        return true;
    const QFileInfo file(m_app.paths.ContactTable);
    return file.lastModified() != m_modified || file.size() != m_size ||
           m_password != m_app.MainPassword;
}

bool ContactNumbers::rebuild(QString* error)
{
    m_contacts.clear();
    m_writes = m_edited ? m_edited->writes() : 0;
    const QFileInfo file(m_app.paths.ContactTable);
    m_modified = file.lastModified();
    m_size = file.size();
    m_password = m_app.MainPassword;
    if (!file.exists())
        return true; // no contacts yet
    dbf::DbfTable table;
    QString reason;
    if (!dbf::OpenTable(table, m_app.paths.ContactTable, m_app.MainPassword, nullptr, &reason)) {
        if (error)
            *error = reason;
        return false;
    }
    QList<int> numbers;
    for (const QString& field : NumberFields())
        if (const int index = table.fieldIndex(field); index >= 0)
            numbers << index;
    const int surname = table.fieldIndex(QStringLiteral("SURNAME"));
    const int name = table.fieldIndex(QStringLiteral("NAME"));
    const int firm = table.fieldIndex(QStringLiteral("FIRMA"));
    const int category = table.fieldIndex(QStringLiteral("CATEGORY"));
    const auto text = [&table](int field) {
        return field >= 0 ? table.asString(field).trimmed() : QString();
    };
    const std::uint32_t count = table.recordCount();
    for (std::uint32_t recno = 1; recno <= count; ++recno) {
        if (!table.setRecNo(recno))
            break;
        if (table.isDeleted())
            continue;
        Entry entry;
        for (int index : std::as_const(numbers)) {
            const QString key = PhoneNumberKey(table.asStringView(index));
            // The first contact with a number keeps it.
            if (key.isEmpty() || m_contacts.contains(key))
                continue;
            if (entry.card.name.isEmpty()) {
                entry.card.name = QString(text(name) + u' ' + text(surname)).trimmed();
                if (entry.card.name.isEmpty())
                    entry.card.name = text(firm);
                if (entry.card.name.isEmpty())
                    break;
                entry.card.category = text(category);
                entry.recno = recno;
            }
            m_contacts.insert(key, entry);
        }
    }
    dbf::CloseTable(table);
    return true;
}

const ContactNumbers::Entry* ContactNumbers::find(const QString& number)
{
    const QString key = PhoneNumberKey(number);
    if (key.isEmpty())
        return nullptr;
    if (changedOnDisk())
        rebuild();
    const auto found = m_contacts.constFind(key);
    return found == m_contacts.cend() ? nullptr : &*found;
}

std::optional<QString> ContactNumbers::ContactNameForNumber(const QString& number)
{
    if (const Entry* entry = find(number))
        return entry->card.name;
    return std::nullopt;
}

std::optional<ContactCard> ContactNumbers::ContactForNumber(const QString& number)
{
    if (const Entry* entry = find(number))
        return entry->card;
    return std::nullopt;
}

QByteArray ContactNumbers::ContactPhoto(const QString& number)
{
    const Entry* entry = find(number);
    if (!entry)
        return QByteArray();
    const std::uint32_t recno = entry->recno;
    dbf::DbfTable table;
    if (!dbf::OpenTable(table, m_app.paths.ContactTable, m_app.MainPassword, nullptr, nullptr))
        return QByteArray();
    QByteArray stored;
    // The record is the one indexed: a table changed since is read anew at the next lookup.
    if (table.setRecNo(recno) && !table.isDeleted() &&
        table.fieldIndex(QStringLiteral("FOTO")) >= 0)
        stored = table.asBytes(QStringLiteral("FOTO"));
    dbf::CloseTable(table);
    QImage photo;
    QString error;
    if (stored.isEmpty() || !DecodePhotoField(stored, &photo, &error) || photo.isNull())
        return QByteArray();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!photo.save(&buffer, "PNG"))
        return QByteArray();
    return png;
}

QStringList ContactNumbers::ContactCategories()
{
    QStringList names;
    QString error;
    PickList categories(m_app.paths.CategoryTable, CategoryTableLayout(), m_app.MainPassword);
    if (!QFileInfo::exists(m_app.paths.CategoryTable) || !categories.load(&names, &error))
        return QStringList();
    names.removeAll(QString());
    return names;
}
