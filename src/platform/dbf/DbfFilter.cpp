// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dbf/DbfFilter.h"

#include "platform/dbf/RecordCodec.h"
#include "platform/text/TextCodec.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cmath>

namespace dbf {

namespace {

bool fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

bool isNameChar(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c.isDigit() || c == u'_';
}

// Letter case is ignored when filters compare text (Cyrillic too): the user looks for "дом"
// and expects "Дом". Built once from the code page's own letters.
const std::array<unsigned char, 256>& upperCaseTable()
{
    static const std::array<unsigned char, 256> table = [] {
        std::array<unsigned char, 256> t{};
        QByteArray all(256, Qt::Uninitialized);
        for (int i = 0; i < 256; ++i)
            all[i] = char(i);
        const QString text = FromCp1251(all);
        for (int i = 0; i < 256; ++i) {
            const QChar upper = text.at(i).toUpper();
            const QByteArray back = ToCp1251(QStringView(&upper, 1));
            t[size_t(i)] = (upper == text.at(i) || back.isEmpty())
                               ? static_cast<unsigned char>(i)
                               : static_cast<unsigned char>(back[0]);
        }
        return t;
    }();
    return table;
}

QByteArray toUpperBytes(QByteArray bytes)
{
    const auto& upper = upperCaseTable();
    for (char& c : bytes)
        c = char(upper[static_cast<unsigned char>(c)]);
    return bytes;
}

bool sameNumber(double a, double b)
{
    return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b));
}

// Whether the stored bytes begin with the upper-case text, letter case ignored.
bool beginsWithUpper(QByteArrayView stored, const QByteArray& upperText,
                     const std::array<unsigned char, 256>& upper)
{
    if (stored.size() < upperText.size())
        return false;
    for (qsizetype i = 0; i < upperText.size(); ++i) {
        if (upper[static_cast<unsigned char>(stored[i])] !=
            static_cast<unsigned char>(upperText[i]))
            return false;
    }
    return true;
}

} // namespace

bool ParseFilterNumber(const QString& text, double* value)
{
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+(\\.[0-9]+)?$"));
    if (!number.match(text).hasMatch())
        return false;
    bool ok = false;
    *value = text.toDouble(&ok);
    return ok;
}

QString Filter::expression() const
{
    QStringList parts;
    for (const Condition& c : all) {
        switch (c.kind) {
        case Condition::Kind::NumberEquals:
            parts << c.field + u'=' + QString::number(c.number, 'g', 17);
            break;
        case Condition::Kind::TextBeginsWith:
            parts << c.field + QStringLiteral("=\"") + c.text + QStringLiteral("*\"");
            break;
        case Condition::Kind::TextEquals:
            parts << c.field + QStringLiteral("=\"") + c.text + u'"';
            break;
        }
    }
    return parts.join(QStringLiteral(" AND "));
}

bool ParseFilter(const QString& expression, Filter* filter, QString* error)
{
    Filter parsed;
    const QString bad = QStringLiteral("неверное условие отбора «%1»: %2");
    qsizetype at = 0;
    const qsizetype end = expression.size();
    auto skipBlanks = [&] {
        while (at < end && expression.at(at).isSpace())
            ++at;
    };

    skipBlanks();
    if (at == end)
        return fail(error, bad.arg(expression, QStringLiteral("оно пустое")));
    for (;;) {
        skipBlanks();
        const qsizetype nameStart = at;
        while (at < end && isNameChar(expression.at(at)))
            ++at;
        if (at == nameStart)
            return fail(
                error,
                bad.arg(expression, QStringLiteral("в позиции %1 ожидается имя поля").arg(at + 1)));
        Condition condition;
        condition.field = expression.mid(nameStart, at - nameStart).toUpper();
        skipBlanks();
        if (at >= end || expression.at(at) != u'=')
            return fail(error, bad.arg(expression,
                                       QStringLiteral("в позиции %1 ожидается «=»").arg(at + 1)));
        ++at;
        skipBlanks();
        if (at < end && expression.at(at) == u'"') {
            const qsizetype close = expression.indexOf(u'"', at + 1);
            if (close < 0)
                return fail(error, bad.arg(expression, QStringLiteral("не закрыта кавычка")));
            QString text = expression.mid(at + 1, close - at - 1);
            at = close + 1;
            if (text.endsWith(u'*')) {
                text.chop(1);
                if (text.contains(u'*'))
                    return fail(error,
                                bad.arg(expression,
                                        QStringLiteral("«*» может стоять только в конце текста")));
                condition.kind = Condition::Kind::TextBeginsWith;
            } else {
                if (text.contains(u'*'))
                    return fail(error,
                                bad.arg(expression,
                                        QStringLiteral("«*» может стоять только в конце текста")));
                // A quoted number compared with a numeric field means numeric equality; the
                // table decides when it sees the field's type.
                condition.kind = Condition::Kind::TextEquals;
            }
            condition.text = text;
        } else {
            const qsizetype valueStart = at;
            while (at < end && !expression.at(at).isSpace())
                ++at;
            const QString value = expression.mid(valueStart, at - valueStart);
            if (!ParseFilterNumber(value, &condition.number))
                return fail(error, bad.arg(expression, QStringLiteral("«%1» не число").arg(value)));
            condition.kind = Condition::Kind::NumberEquals;
        }
        parsed.all.append(condition);
        skipBlanks();
        if (at == end)
            break;
        if (expression.mid(at, 3).compare(QStringLiteral("AND"), Qt::CaseInsensitive) != 0 ||
            at + 3 >= end || !expression.at(at + 3).isSpace())
            return fail(error, bad.arg(expression,
                                       QStringLiteral("в позиции %1 ожидается «AND»").arg(at + 1)));
        at += 3;
    }
    *filter = parsed;
    return true;
}

void CompiledFilter::set(const Filter& filter)
{
    m_filter = filter;
    m_error.clear();
    switchOff();
}

void CompiledFilter::setUnreadable(const QString& reason)
{
    m_filter = Filter();
    m_error = reason;
}

void CompiledFilter::switchOff()
{
    m_on = false;
    m_tests.clear();
}

void CompiledFilter::clear()
{
    m_filter = Filter();
    m_error.clear();
    switchOff();
}

bool CompiledFilter::switchOn(const QList<Field>& fields,
                              const std::function<int(const QString&)>& fieldIndex, QString* error)
{
    m_on = false;
    if (!m_error.isEmpty())
        return fail(error, m_error);
    QList<Test> compiled;
    for (const Condition& condition : m_filter.all) {
        Test c;
        const int index = fieldIndex(condition.field);
        if (index < 0)
            return fail(error, QStringLiteral("неверное условие отбора «%1»: нет поля %2")
                                   .arg(m_filter.expression(), condition.field));
        const Field& field = fields.at(index);
        c.offset = field.offset;
        c.width = field.width;
        const bool numeric = field.type == 'N' || field.type == 'F';
        if (IsMemoType(field.type))
            return fail(
                error,
                QStringLiteral("неверное условие отбора «%1»: поле примечаний %2 нельзя сравнивать")
                    .arg(m_filter.expression(), field.name));
        switch (condition.kind) {
        case Condition::Kind::NumberEquals:
            if (!numeric && field.type != 'D')
                return fail(error,
                            QStringLiteral("неверное условие отбора «%1»: поле %2 не числовое")
                                .arg(m_filter.expression(), field.name));
            c.kind = numeric ? Test::Kind::Number : Test::Kind::DateNumber;
            c.number = condition.number;
            break;
        case Condition::Kind::TextEquals:
            if (numeric) {
                // ID="17" on a numeric field means the number 17.
                if (!ParseFilterNumber(condition.text.trimmed(), &c.number))
                    return fail(error, QStringLiteral("неверное условие отбора «%1»: «%2» не число")
                                           .arg(m_filter.expression(), condition.text));
                c.kind = Test::Kind::Number;
                break;
            }
            c.kind = Test::Kind::TextEquals;
            c.text =
                toUpperBytes(RecordCodec::trimmedRight(ToCp1251(condition.text)).toByteArray());
            break;
        case Condition::Kind::TextBeginsWith:
            if (numeric)
                return fail(error, QStringLiteral("неверное условие отбора «%1»: поле %2 числовое")
                                       .arg(m_filter.expression(), field.name));
            c.kind = Test::Kind::TextPrefix;
            c.text = toUpperBytes(ToCp1251(condition.text));
            break;
        }
        compiled.append(c);
    }
    m_tests = compiled;
    m_on = !m_tests.isEmpty();
    return true;
}

bool CompiledFilter::passes(const char* record) const
{
    const auto& upper = upperCaseTable();
    for (const Test& c : m_tests) {
        const QByteArrayView value(record + c.offset, c.width);
        switch (c.kind) {
        case Test::Kind::Number:
        case Test::Kind::DateNumber: {
            double stored = 0;
            if (!RecordCodec::parseStoredNumber(value, &stored) || !sameNumber(stored, c.number))
                return false;
            break;
        }
        case Test::Kind::TextPrefix:
            if (!beginsWithUpper(value, c.text, upper))
                return false;
            break;
        case Test::Kind::TextEquals: {
            const QByteArrayView stored = RecordCodec::trimmedRight(value);
            if (stored.size() != c.text.size() || !beginsWithUpper(stored, c.text, upper))
                return false;
            break;
        }
        }
    }
    return true;
}

void CompiledFilter::addSpans(QList<MappedFile::Span>* spans) const
{
    for (const Test& c : m_tests)
        spans->append({c.offset, c.width});
}

CompiledFilter CompiledFilter::onRuns(const QList<MappedFile::Span>& runs) const
{
    CompiledFilter narrow;
    narrow.m_on = m_on;
    narrow.m_tests = m_tests;
    for (Test& c : narrow.m_tests) {
        int at = 0;
        for (const MappedFile::Span& run : runs) {
            if (c.offset >= run.from && c.offset < run.from + run.length) {
                c.offset = at + (c.offset - run.from);
                break;
            }
            at += run.length;
        }
    }
    return narrow;
}

} // namespace dbf
