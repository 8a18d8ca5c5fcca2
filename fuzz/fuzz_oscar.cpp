// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the messenger's protocol: any bytes as a TCP stream of FLAP frames, each
// frame's data as a SNAC, and each SNAC's data as TLVs and as the directory's fields; then the
// same bytes as what a login server and a session's server send to the ICQ client, whose handlers
// read them (rate classes, contact lists, messages, directory replies, sign-offs, errors).
#include "messenger/engine/IcqClient.h"
#include "messenger/engine/IcqDirectoryCodec.h"
#include "messenger/engine/OscarRates.h"
#include "messenger/engine/OscarWire.h"

#include "FuzzSupport.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace oscar;
    FuzzCoreApplication();
    QuietQtMessages();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    FlapReader stream;
    // In two pieces, as a socket may hand them over.
    stream.append(bytes.left(bytes.size() / 2));
    stream.append(bytes.mid(bytes.size() / 2));
    while (auto flap = stream.next()) {
        Reader frame(flap->data);
        TlvList::Read(frame);
        if (auto snac = Snac::Parse(flap->data)) {
            Reader fields(snac->data);
            fields.string8();
            fields.u16();
            const TlvList tlvs = TlvList::Read(fields, fields.u16());
            tlvs.u32(6);
            RateTable::Parse(snac->data);
            if (const auto reply = icqdir::ParseReply(tlvs.value(1))) {
                icqdir::ParseFoundUser(reply->command, reply->body);
                icqdir::ParseGeneralInfo({}, reply->body);
                icqdir::ParseWorkInfo({}, reply->body);
                icqdir::ParseBackground(reply->body);
                icqdir::ParseOfflineMessage(reply->body);
            }
        }
    }
    for (const bool login : {true, false}) {
        IcqClient client;
        client.setAccount(1234, QStringLiteral("secret"));
        client.setContacts({QStringLiteral("111"), QStringLiteral("222")});
        client.receive(bytes.left(bytes.size() / 3), login);
        client.receive(bytes.mid(bytes.size() / 3), login);
        QCoreApplication::processEvents();
    }
    return 0;
}
