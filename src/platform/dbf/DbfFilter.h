// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

namespace dbf {

// One condition on a field. Text typed by the user goes into `text` as a value; it is never
// pasted into an expression.
struct Condition {
    enum class Kind {
        NumberEquals,   // FIELD=20261215, also FIELD="17" on a numeric field
        TextBeginsWith, // FIELD="Дом*"
        TextEquals,     // FIELD="Дом" (surrounding blanks of the stored value ignored)
    };
    QString field;
    Kind kind = Kind::TextEquals;
    double number = 0;
    QString text;

    bool operator==(const Condition&) const = default;
};

// Every condition must hold.
struct Filter {
    QList<Condition> all;

    bool isEmpty() const { return all.isEmpty(); }
    // The textual form, as the program writes it.
    QString expression() const;
};

// Parses the textual forms the program sets: FIELD=number, FIELD="text*", FIELD="text", joined
// by AND. Anything else is refused with a reason.
bool ParseFilter(const QString& expression, Filter* filter, QString* error);

// A plain decimal number ("17", "-2.5"), as filters accept them.
bool ParseFilterNumber(const QString& text, double* value);

} // namespace dbf
