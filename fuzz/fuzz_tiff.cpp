// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the TIFF reading of the fax engine: any bytes as a received fax file (its
// pages for the viewer) and as a TIFF document to convert into a fax.
#include "fax/engine/FaxConverter.h"
#include "fax/engine/FaxImages.h"

#include "FuzzSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzGuiApplication();
    QuietQtMessages();
    static QTemporaryDir folder;
    const QString input = folder.filePath(QStringLiteral("input.tif"));
    const QString output = folder.filePath(QStringLiteral("output.tif"));
    {
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    QList<FaxPageImage> pages;
    QString error;
    ReadFaxFile(input, &pages, &error);
    FaxPageCount(input);
    bool aborted = false;
    ConvertToFaxFile(input, FaxDocument::Tiff, output, FaxConvertOptions(), {}, &error, &aborted);
    QFile::remove(output);
    return 0;
}
