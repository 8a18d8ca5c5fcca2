// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the stations' icons of the radio's station search: any bytes as the
// picture a station's icon address gave, decoded as the search window decodes it. It is a small
// picture of the shown size, or none (abort() for anything larger).
#include "media/engine/StationIcons.h"

#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QuietQtMessages();
    FuzzGuiApplication();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QImage icon = DecodeStationIcon(bytes);
    if (!icon.isNull() &&
        (icon.width() > StationIcons::kSide || icon.height() > StationIcons::kSide)) {
        std::fprintf(stderr, "an icon of %d x %d\n", icon.width(), icon.height());
        std::abort();
    }
    return 0;
}
