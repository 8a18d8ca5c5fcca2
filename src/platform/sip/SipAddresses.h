// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// How the telephone line turns what the program dials into a SIP address, and a caller's SIP
// identity into the caller ID the answering machine shows.

// The address to call for what the program passes to the line: the dial prefix followed by
// the number. A leading modem dial command ("ATDT", "ATDP", "ATD", any letter case) is taken
// off; a full "sip:" or "sips:" address is called as it stands; "user@host" gets "sip:" put
// before it; a telephone number loses its blanks, dashes, dots and brackets and is called on
// the account's domain (with no domain, a direct call needs a host: the result is empty).
QString SipDialTarget(const QString& dialled, const QString& domain);

// A caller as the line reports it: the number (the user part of the address) and the name
// (the display name, without its quotes).
struct SipCallerId {
    QString number;
    QString name;
};

// The caller ID of an incoming call from its From address ("Anna" <sip:201@pbx>), or from the
// P-Asserted-Identity when the call carries one. Text that is no address gives nothing; a name
// or number longer than 128 characters is cut there.
SipCallerId ParseSipCallerId(const QString& from, const QString& assertedIdentity = QString());

// Whether the UDP port can be had for SIP. The SIP stack binds its port shared, so that it would
// share a port another program holds instead of failing; an unshared bind tells.
bool SipUdpPortFree(int port);

// What a SIP status code of a failed call means, in a few Russian words for the user ("нет
// ответа: адрес недоступен"); a code with no words of its own is told by its class.
QString SipStatusText(int code);
