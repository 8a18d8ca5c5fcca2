// SPDX-License-Identifier: GPL-3.0-or-later
#include "organizer/ContactNumbers.h"

#include "core/AppState.h"
#include "platform/text/PhoneNumbers.h"
#include "platform/dbf/TableLayer.h"

#include <QFileInfo>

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
    m_names.clear();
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
    const auto text = [&table](int field) {
        return field >= 0 ? table.asString(field).trimmed() : QString();
    };
    const std::uint32_t count = table.recordCount();
    for (std::uint32_t recno = 1; recno <= count; ++recno) {
        if (!table.setRecNo(recno))
            break;
        if (table.isDeleted())
            continue;
        QString person;
        for (int index : std::as_const(numbers)) {
            const QString key = PhoneNumberKey(table.asStringView(index));
            // The first contact with a number keeps it.
            if (key.isEmpty() || m_names.contains(key))
                continue;
            if (person.isEmpty()) {
                person = QString(text(name) + u' ' + text(surname)).trimmed();
                if (person.isEmpty())
                    person = text(firm);
                if (person.isEmpty())
                    break;
            }
            m_names.insert(key, person);
        }
    }
    dbf::CloseTable(table);
    return true;
}

std::optional<QString> ContactNumbers::ContactNameForNumber(const QString& number)
{
    const QString key = PhoneNumberKey(number);
    if (key.isEmpty())
        return std::nullopt;
    if (changedOnDisk())
        rebuild();
    const auto found = m_names.constFind(key);
    if (found == m_names.cend())
        return std::nullopt;
    return *found;
}
