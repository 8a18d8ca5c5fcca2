// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the messenger's protocol reader: any bytes as a TCP stream of FLAP frames,
// each frame's data as a SNAC, and each SNAC's data as TLVs and as the directory's fields.
#include "messenger/oscar/OscarWire.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace oscar;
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
            Reader directory(tlvs.value(1));
            directory.u16le();
            directory.u32le();
            directory.string16le();
        }
    }
    return 0;
}
