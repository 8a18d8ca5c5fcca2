// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the RTF reader: any bytes are read into a document, which is then
// written and read once more.
#include "organizer/engine/Rtf.h"

#include "FuzzSupport.h"

#include <QTextDocument>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Documents measure text with fonts, which need the application object.
    FuzzGuiApplication();
    QTextDocument document;
    rtf::Read(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)), &document);
    QTextDocument again;
    rtf::Read(rtf::Write(document), &again);
    return 0;
}
