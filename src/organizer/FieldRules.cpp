// SPDX-License-Identifier: GPL-3.0-or-later
#include "organizer/FieldRules.h"

#include "platform/dbf/DbfFormat.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>

// Decides whether text typed into a list cell can be stored, and puts accepted text into its
// stored form. CellRefusal() tries its rules in order, first the date type, then particular field
// names, then numbers with decimals, and the first that applies settles the answer. An empty
// result means accepted; a refusal returns the reason and leaves the caller's text as typed. The
// date wording is a function of its own so that the date boxes can give the same reason.
QString DateRefusalText(const QString& caption, const QString& typed)
{
    return QStringLiteral("В поле «%1» не дата: «%2». Введите существующую дату в виде "
                          "дд.мм.гггг или оставьте поле пустым.")
        .arg(caption, typed);
}

namespace {

// These fields are known by name, not by type, and the comparison is exact, so the names have to
// be in capitals.
bool isTimeField(const QString& name)
{
    return name == u"TIME" || name == u"LONG" || name == u"BEEP";
}

} // namespace

QString CellRefusal(const dbf::FieldDef& field, const QString& caption, QString& text)
{
    const QString typed = text.trimmed();
    if (field.type == 'D') {
        if (!typed.isEmpty() && !QDate::fromString(typed, QStringLiteral("dd.MM.yyyy")).isValid())
            return DateRefusalText(caption, typed);
        text = typed;
        return {};
    }
    if (isTimeField(field.name)) {
        // The dialog's time boxes always hold a time: a blank cell is midnight, as there.
        const QTime time =
            typed.isEmpty() ? QTime(0, 0) : QTime::fromString(typed, QStringLiteral("H:mm"));
        if (!time.isValid())
            return QStringLiteral("В поле «%1» нужно время в виде чч:мм, например 09:30: "
                                  "«%2» не подходит.")
                .arg(caption, typed);
        // Parsing takes an hour of one digit, so "9:05" is stored as "09:05"; a blank cell becomes
        // "00:00".
        text = time.toString(QStringLiteral("hh:mm"));
        return {};
    }
    if (field.name == u"IMPORTANT") {
        // The question mark lets a blank through, which stands for no priority. Being static, the
        // pattern is built once.
        static const QRegularExpression priority(QStringLiteral("^[1-5]?$"));
        if (!priority.match(typed).hasMatch())
            return QStringLiteral("В поле «%1» нужна цифра от 1 до 5 или ничего: «%2» не "
                                  "подходит.")
                .arg(caption, typed);
        text = typed;
        return {};
    }
    if (field.name == u"PREPARE") {
        // toInt() gives 0 for text that is no number, and 0 is in range; without this flag "abc"
        // would be stored as readiness 0.
        bool number = false;
        const int readiness = typed.isEmpty() ? 0 : typed.toInt(&number);
        if ((!typed.isEmpty() && !number) || readiness < 0 || readiness > 100)
            return QStringLiteral("В поле «%1» нужно целое число от 0 до 100: «%2» не подходит.")
                .arg(caption, typed);
        // Written anew from the number, so a blank becomes "0" and "007" becomes "7".
        text = QString::number(readiness);
        return {};
    }
    if (field.name == u"ARCHIVE") {
        if (typed != u"0" && typed != u"1" && !typed.isEmpty())
            return QStringLiteral("В поле «%1» нужно 1 (запись в архиве) или 0: «%2» не "
                                  "подходит.")
                .arg(caption, typed);
        text = typed.isEmpty() ? QStringLiteral("0") : typed;
        return {};
    }
    if (field.type == 'N' && field.decimals > 0) {
        // As the amount boxes take it: whole digits the width leaves, up to the decimals.
        const int whole = std::max(1, field.width - field.decimals - 1);
        // A width of 12 with 3 decimals leaves 12 - 3 - 1 = 8 whole digits. The pattern has no
        // place for a sign, so "-5" is refused, while a blank is accepted.
        const QRegularExpression amount(
            QStringLiteral("^\\d{0,%1}([.,]\\d{0,%2})?$").arg(whole).arg(field.decimals));
        if (!amount.match(typed).hasMatch())
            return QStringLiteral("В поле «%1» нужно число, не больше %2 цифр до запятой и %3 "
                                  "после: «%4» не подходит.")
                .arg(caption)
                .arg(whole)
                .arg(field.decimals)
                .arg(typed);
        text = typed;
        text.replace(u',', u'.');
        return {};
    }
    // Any other field, including a number without decimals, is accepted here with its text
    // untouched, outer blanks included.
    return {};
}
