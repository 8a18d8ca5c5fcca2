// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dbf/DbfFilter.h"

#include <QRegularExpression>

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
            return fail(error,
                        bad.arg(expression, QStringLiteral("\"=\" is expected at %1").arg(at + 1)));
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
                                bad.arg(expression, QStringLiteral("\"*\" may only end a text")));
                condition.kind = Condition::Kind::TextBeginsWith;
            } else {
                if (text.contains(u'*'))
                    return fail(error,
                                bad.arg(expression, QStringLiteral("\"*\" may only end a text")));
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
                return fail(error, bad.arg(expression,
                                           QStringLiteral("\"%1\" is not a number").arg(value)));
            condition.kind = Condition::Kind::NumberEquals;
        }
        parsed.all.append(condition);
        skipBlanks();
        if (at == end)
            break;
        if (expression.mid(at, 3).compare(QStringLiteral("AND"), Qt::CaseInsensitive) != 0 ||
            at + 3 >= end || !expression.at(at + 3).isSpace())
            return fail(error, bad.arg(expression,
                                       QStringLiteral("\"AND\" is expected at %1").arg(at + 1)));
        at += 3;
    }
    *filter = parsed;
    return true;
}

} // namespace dbf
