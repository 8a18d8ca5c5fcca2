// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the TIFF reading of the fax engine: any bytes as a received fax file (its
// pages for the viewer) and as a TIFF document to convert into a fax.
#include "fax/engine/FaxConverter.h"
#include "fax/engine/FaxImages.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

void Quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

struct Files {
    Files()
    {
        static int argc = 1;
        static char name[] = "fuzz_tiff";
        static char* argv[] = {name, nullptr};
        qputenv("QT_QPA_PLATFORM", "offscreen");
        application = new QGuiApplication(argc, argv);
        qInstallMessageHandler(Quiet);
    }
    QGuiApplication* application;
    QTemporaryDir folder;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Files files;
    const QString input = files.folder.filePath(QStringLiteral("input.tif"));
    const QString output = files.folder.filePath(QStringLiteral("output.tif"));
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
