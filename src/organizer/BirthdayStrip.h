// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "organizer/engine/Birthdays.h"

#include <QWidget>

class QCalendarWidget;
class QLabel;

namespace dbf {
class DbfTable;
}

// The contacts' birthdays in the diary: a line above the list for the day it shows ("День
// рождения: Иван Петров, 40 лет"), hidden on a day without any, and the days with birthdays
// marked in the diary's drop-down calendar. They come from the contact table each time it has
// changed, and are never stored as events.
class BirthdayStrip : public QWidget {
    Q_OBJECT
public:
    explicit BirthdayStrip(QWidget* parent = nullptr);

    // The birthdays of the day, read anew when the table changed since the last time.
    void showDay(dbf::DbfTable& contacts, const QDate& day);
    // Marks the days of the calendar's month that have birthdays (bold, with the names in the
    // day's tooltip).
    void markMonth(dbf::DbfTable& contacts, QCalendarWidget& calendar);

    const QList<Birthday>& shown() const { return m_shown; }
    QString text() const;

private:
    void readIfChanged(dbf::DbfTable& contacts);

    BirthdayBook m_book;
    QLabel* m_text = nullptr;
    QList<Birthday> m_shown;
};
