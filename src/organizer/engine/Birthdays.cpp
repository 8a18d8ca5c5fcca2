// SPDX-License-Identifier: GPL-3.0-or-later
#include "organizer/engine/Birthdays.h"

#include "organizer/engine/ContactCards.h"
#include "organizer/engine/Exchange.h"
#include "platform/dbf/DbfTable.h"

#include <QFileInfo>

namespace {

QString s(const char16_t* text)
{
    return QString::fromUtf16(text);
}

// The day a birthday falls on in the year.
QDate dayInYear(const QDate& born, int year)
{
    if (born.month() == 2 && born.day() == 29 && !QDate::isLeapYear(year))
        return QDate(year, 2, 28);
    return QDate(year, born.month(), born.day());
}

} // namespace

void BirthdayBook::rebuild(dbf::DbfTable& contacts)
{
    m_entries.clear();
    m_read = true;
    m_file = contacts.fileName();
    m_writes = contacts.writes();
    const QFileInfo info(m_file);
    m_size = info.size();
    m_modified = info.lastModified().toMSecsSinceEpoch();
    if (!contacts.isOpen())
        return;
    const int date = contacts.fieldIndex(QStringLiteral("DATEBEG"));
    const int name = contacts.fieldIndex(QStringLiteral("NAME"));
    const int surname = contacts.fieldIndex(QStringLiteral("SURNAME"));
    const int firm = contacts.fieldIndex(QStringLiteral("FIRMA"));
    const int archive = contacts.fieldIndex(QStringLiteral("ARCHIVE"));
    if (date < 0)
        return;
    contacts.scanRecords([&](std::uint32_t, QByteArrayView record) {
        if (dbf::DbfTable::isDeletedRecord(record))
            return true;
        const QByteArray stored = contacts.fieldBytes(record, date).toByteArray().trimmed();
        if (stored.size() != 8)
            return true;
        const QDate born =
            QDate::fromString(QString::fromLatin1(stored), QStringLiteral("yyyyMMdd"));
        if (!born.isValid() ||
            (archive >= 0 && contacts.fieldBytes(record, archive).trimmed() == "1"))
            return true;
        QString shown = QString(contacts.fieldText(record, name).trimmed() + u' ' +
                                contacts.fieldText(record, surname).trimmed())
                            .trimmed();
        if (shown.isEmpty())
            shown = contacts.fieldText(record, firm).trimmed();
        m_entries.append({shown, born});
        return true;
    });
}

bool BirthdayBook::isCurrent(const dbf::DbfTable& contacts) const
{
    if (!m_read || m_file != contacts.fileName() || m_writes != contacts.writes())
        return false;
    const QFileInfo info(m_file);
    return info.size() == m_size && info.lastModified().toMSecsSinceEpoch() == m_modified;
}

QList<Birthday> BirthdayBook::on(const QDate& day) const
{
    QList<Birthday> found;
    for (const Entry& entry : m_entries) {
        if (dayInYear(entry.born, day.year()) != day)
            continue;
        const bool known = entry.born.year() != kUnknownBirthYear;
        const int age = known ? day.year() - entry.born.year() : -1;
        found.append({entry.name, entry.born, age > 0 ? age : -1});
    }
    return found;
}

QList<Birthday> BirthdaysOn(dbf::DbfTable& contacts, const QDate& day)
{
    BirthdayBook book;
    book.rebuild(contacts);
    return book.on(day);
}

QString YearsText(int years)
{
    return QString::number(years) + u' ' + PluralRu(years, s(u"год"), s(u"года"), s(u"лет"));
}

QString BirthdayText(const Birthday& birthday)
{
    return birthday.age > 0 ? birthday.name + QStringLiteral(", ") + YearsText(birthday.age)
                            : birthday.name;
}

QString BirthdayAnnouncement(const QList<Birthday>& birthdays)
{
    if (birthdays.isEmpty())
        return {};
    QStringList people;
    for (const Birthday& birthday : birthdays)
        people << BirthdayText(birthday);
    return (birthdays.size() == 1 ? s(u"Сегодня день рождения: ") : s(u"Сегодня дни рождения: ")) +
           people.join(QStringLiteral("; "));
}
