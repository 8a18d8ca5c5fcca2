// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the PCX and DCX reader: any bytes are read as both.
#include "fax/engine/PcxImage.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QImage image;
    QList<QImage> pages;
    QString error;
    DecodePcx(bytes, &image, &error);
    DecodeDcx(bytes, &pages, &error);
    return 0;
}
