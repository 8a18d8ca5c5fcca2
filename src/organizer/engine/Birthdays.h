// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include <cstdint>

namespace dbf {
class DbfTable;
}

// The contacts' birthdays, as the diary shows them on their day each year and the morning
// announcement tells them; they are read from the contact table, never stored as events.
// Archived contacts are left out. A birthday on 29 February falls on the 28th in other years.

struct Birthday {
    QString name; // "Иван Петров"; the organisation when the contact has no name
    QDate born;   // in kUnknownBirthYear when the year is not known
    int age = -1; // the years it completes on the day; -1 when the year is not known
};

class BirthdayBook {
public:
    // Reads the birthdays of the table (open), without moving its current record.
    void rebuild(dbf::DbfTable& contacts);
    // The birthdays on the day, in the table's order.
    QList<Birthday> on(const QDate& day) const;
    // Whether the book was read from the table as it is now (no write since, same file).
    bool isCurrent(const dbf::DbfTable& contacts) const;

private:
    struct Entry {
        QString name;
        QDate born;
    };
    QList<Entry> m_entries;
    QString m_file;
    std::uint64_t m_writes = 0;
    qint64 m_size = -1;
    qint64 m_modified = 0;
    bool m_read = false;
};

// The contacts whose birthday is on the day.
QList<Birthday> BirthdaysOn(dbf::DbfTable& contacts, const QDate& day);

// "40 лет", "21 год", "3 года".
QString YearsText(int years);
// "Иван Петров, 40 лет" (the name alone when the age is not known).
QString BirthdayText(const Birthday& birthday);
// What is said on the morning of the day: "Сегодня день рождения: Иван Петров, 40 лет"; with
// more than one, "Сегодня дни рождения: …; …". Empty when there are none.
QString BirthdayAnnouncement(const QList<Birthday>& birthdays);
