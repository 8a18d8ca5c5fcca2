// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// What two spellings of one telephone number share: its digits, without a "sip:" or "tel:"
// scheme and a "@host", cut to the last ten (the national significant number) when there are at
// least ten. So "+7 (495) 123-45-67", "8 495 123-45-67", "4951234567" and
// "sip:+74951234567@host" have one key, and a short internal number keeps all its digits (and
// never meets a long one). Empty when the text has no digits.
QString PhoneNumberKey(QStringView number);

// A number as written, without a "sip:" or "tel:" scheme, a "@host" and parameters.
QStringView PhoneNumberUser(QStringView number);

// The digits of a number as written, without a "sip:" or "tel:" scheme and a "@host".
QString PhoneNumberDigits(QStringView number);
