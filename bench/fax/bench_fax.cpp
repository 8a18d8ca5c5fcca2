// SPDX-License-Identifier: GPL-3.0-or-later
// Converting a 50-page text document into a fax file, in pairs with libtiff writing the same
// pages from ready bitmaps, in the same run (target: median ratio <= 3).
#include "fax/engine/FaxConverter.h"

#include "../BenchSupport.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <tiffio.h>

namespace {

constexpr int kPages = 50;
constexpr int kLinesPerPage = 60;

QString Document()
{
    QString text;
    for (int page = 0; page < kPages; ++page) {
        for (int line = 0; line < kLinesPerPage; ++line)
            text += QStringLiteral("%1.%2  Съешь же ещё этих мягких французских булок, да "
                                   "выпей чаю.\n")
                        .arg(page + 1)
                        .arg(line + 1);
        text += u'\f';
    }
    return text;
}

// libtiff alone: the pages, already black and white, written as G3 TIFF.
void WriteWithLibtiff(const QString& path, const QList<FaxPageImage>& pages)
{
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tiff)
        FailRun(QStringLiteral("libtiff cannot write %1").arg(path));
    for (const FaxPageImage& page : pages) {
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, page.image.width());
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, page.image.height());
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, page.image.height());
        for (int y = 0; y < page.image.height(); ++y)
            TIFFWriteScanline(tiff, const_cast<uchar*>(page.image.constScanLine(y)), y, 0);
        TIFFWriteDirectory(tiff);
    }
    TIFFClose(tiff);
}

void TextToFax(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString document = dir.filePath(QStringLiteral("letter.txt"));
    {
        QFile file(document);
        file.open(QIODevice::WriteOnly);
        file.write(Document().toUtf8());
    }
    const QList<FaxPageImage> ready = FaxPagesOfText(Document(), {}, false);
    Pairs pairs;
    for (auto _ : state) {
        pairs = TimeInPairs(
            [&] {
                QString error;
                bool aborted = false;
                if (!ConvertToFaxFile(document, FaxDocument::Text,
                                      dir.filePath(QStringLiteral("a.tif")), {}, {}, &error,
                                      &aborted))
                    FailRun(QStringLiteral("the conversion failed: %1").arg(error));
            },
            [&] { WriteWithLibtiff(dir.filePath(QStringLiteral("b.tif")), ready); });
    }
    ReportPairs(state, pairs, 3.0);
    state.counters["pages"] = double(ready.size());
}

} // namespace

BENCHMARK(TextToFax)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return RunBenchmarks<QGuiApplication>(argc, argv);
}
