// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <utility>

#include "platform/dbf/DbfFormat.h"
#include "platform/dbf/MappedFile.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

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

// The filter of a table: the one set, and while it is on, its conditions compiled against the
// table's fields into comparisons of the stored bytes of a record, letter case ignored.
class CompiledFilter {
public:
    const Filter& filter() const { return m_filter; }
    // Sets the filter, switched off (the table switches it on again).
    void set(const Filter& filter);
    // A filter text that could not be read: no filter, and the reason kept, so that switching
    // the filter on reports it. A filter on stays on with the conditions it had.
    void setUnreadable(const QString& reason);

    // Compiles the filter on the table's fields and switches it on (off when it has no
    // conditions); false with the reason, the filter off, when it does not fit the fields.
    bool switchOn(const QList<Field>& fields, const std::function<int(const QString&)>& fieldIndex,
                  QString* error);
    void switchOff();
    void clear();
    void swap(CompiledFilter& other) noexcept
    {
        std::swap(m_filter, other.m_filter);
        std::swap(m_error, other.m_error);
        std::swap(m_tests, other.m_tests);
        std::swap(m_on, other.m_on);
    }
    bool isOn() const { return m_on; }

    // Whether the bytes of a record pass every condition.
    bool passes(const char* record) const;

    // Where in a record the conditions look, added to `spans`.
    void addSpans(QList<MappedFile::Span>* spans) const;
    // The same filter on short records made of the given runs of a record's bytes side by side
    // (as MappedFile::gather() copies them); every span the conditions look at is in a run.
    CompiledFilter onRuns(const QList<MappedFile::Span>& runs) const;

private:
    struct Test {
        // Where the field's bytes are in the record compared, and how many.
        int offset = 0;
        int width = 0;
        enum class Kind { Number, DateNumber, TextPrefix, TextEquals } kind = Kind::TextEquals;
        double number = 0;
        QByteArray text; // upper-case Windows-1251
    };

    Filter m_filter;
    QString m_error; // why the expression last set cannot be used
    QList<Test> m_tests;
    bool m_on = false;
};

} // namespace dbf
