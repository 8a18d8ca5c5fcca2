// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/text/PhoneNumbers.h"

namespace {

constexpr qsizetype kNationalDigits = 10;

} // namespace

QStringView PhoneNumberUser(QStringView number)
{
    QStringView text = number.trimmed();
    for (const QStringView scheme : {u"sips:", u"sip:", u"tel:"}) {
        if (text.startsWith(scheme, Qt::CaseInsensitive)) {
            text = text.mid(scheme.size());
            break;
        }
    }
    if (const qsizetype at = text.indexOf(u'@'); at >= 0)
        text = text.left(at);
    // A SIP address may carry parameters after ';'.
    if (const qsizetype at = text.indexOf(u';'); at >= 0)
        text = text.left(at);
    return text.trimmed();
}

QString PhoneNumberDigits(QStringView number)
{
    const QStringView text = PhoneNumberUser(number);
    QString digits;
    digits.reserve(text.size());
    for (const QChar c : text)
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    return digits;
}

QString PhoneNumberKey(QStringView number)
{
    const QString digits = PhoneNumberDigits(number);
    if (digits.size() >= kNationalDigits)
        return digits.right(kNationalDigits);
    return digits;
}
