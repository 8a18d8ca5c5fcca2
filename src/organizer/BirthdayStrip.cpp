// SPDX-License-Identifier: GPL-3.0-or-later
#include "organizer/BirthdayStrip.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QTextCharFormat>

BirthdayStrip::BirthdayStrip(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("BirthdaysView"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    auto* icon = new QLabel(this);
    const int side = fontMetrics().height();
    icon->setPixmap(QIcon::fromTheme(QStringLiteral("view-calendar-birthday"),
                                     QIcon::fromTheme(QStringLiteral("cake")))
                        .pixmap(side, side));
    row->addWidget(icon);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("BirthdaysText"));
    m_text->setWordWrap(true);
    QFont bold = m_text->font();
    bold.setBold(true);
    m_text->setFont(bold);
    row->addWidget(m_text, 1);
    hide();
}

QString BirthdayStrip::text() const
{
    return m_text->text();
}

void BirthdayStrip::readIfChanged(dbf::DbfTable& contacts)
{
    if (!m_book.isCurrent(contacts))
        m_book.rebuild(contacts);
}

void BirthdayStrip::showDay(dbf::DbfTable& contacts, const QDate& day)
{
    readIfChanged(contacts);
    m_shown = m_book.on(day);
    if (m_shown.isEmpty()) {
        m_text->clear();
        hide();
        return;
    }
    QStringList people;
    for (const Birthday& birthday : std::as_const(m_shown))
        people << BirthdayText(birthday);
    m_text->setText((m_shown.size() == 1 ? QStringLiteral("День рождения: ")
                                         : QStringLiteral("Дни рождения: ")) +
                    people.join(QStringLiteral("; ")));
    show();
}

void BirthdayStrip::markMonth(dbf::DbfTable& contacts, QCalendarWidget& calendar)
{
    readIfChanged(contacts);
    calendar.setDateTextFormat(QDate(), QTextCharFormat());
    const QDate first(calendar.yearShown(), calendar.monthShown(), 1);
    // The weeks shown reach into the months on either side.
    for (QDate day = first.addDays(-7); day < first.addMonths(1).addDays(14);
         day = day.addDays(1)) {
        const QList<Birthday> birthdays = m_book.on(day);
        if (birthdays.isEmpty())
            continue;
        QStringList people;
        for (const Birthday& birthday : birthdays)
            people << BirthdayText(birthday);
        QTextCharFormat format = calendar.dateTextFormat(day);
        format.setFontWeight(QFont::Bold);
        format.setForeground(QColor(160, 0, 80));
        format.setToolTip(QStringLiteral("День рождения: ") + people.join(QStringLiteral("; ")));
        calendar.setDateTextFormat(day, format);
    }
}
