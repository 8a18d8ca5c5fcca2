// SPDX-License-Identifier: GPL-3.0-or-later
#include "fax/engine/PcxImage.h"

#include <cstdint>

namespace {

constexpr int kHeaderSize = 128;
constexpr uint32_t kDcxMagic = 987654321;
constexpr int kLongestDcx = 1023;   // pages a DCX directory holds
constexpr int kLargestSide = 20000; // no scanned page is larger

uint16_t Word(const QByteArray& data, int at)
{
    return uint16_t(uint8_t(data[at]) | (uint8_t(data[at + 1]) << 8));
}

uint32_t Long(const QByteArray& data, qsizetype at)
{
    return uint32_t(uint8_t(data[at])) | (uint32_t(uint8_t(data[at + 1])) << 8) |
           (uint32_t(uint8_t(data[at + 2])) << 16) | (uint32_t(uint8_t(data[at + 3])) << 24);
}

// The picture's run-length coded bytes, one scan line (all planes) after another.
bool Unpack(const QByteArray& data, qsizetype from, qsizetype count, QByteArray* out)
{
    out->resize(count);
    char* to = out->data();
    qsizetype written = 0;
    qsizetype at = from;
    while (written < count) {
        if (at >= data.size())
            return false;
        const uint8_t byte = uint8_t(data[at++]);
        if ((byte & 0xC0) == 0xC0) {
            const int run = byte & 0x3F;
            if (at >= data.size())
                return false;
            const char value = data[at++];
            // A run may cross the end of a line, but never the end of the picture.
            const qsizetype n = std::min<qsizetype>(run, count - written);
            std::fill(to + written, to + written + n, value);
            written += n;
        } else {
            to[written++] = char(byte);
        }
    }
    return true;
}

} // namespace

bool DecodePcx(const QByteArray& data, QImage* image, QString* error)
{
    if (data.size() < kHeaderSize || uint8_t(data[0]) != 0x0A) {
        *error = QStringLiteral("это не рисунок PCX");
        return false;
    }
    const int encoding = uint8_t(data[2]);
    const int bits = uint8_t(data[3]);
    const int xMin = Word(data, 4), yMin = Word(data, 6);
    const int xMax = Word(data, 8), yMax = Word(data, 10);
    const int planes = uint8_t(data[65]);
    const int bytesPerLine = Word(data, 66);
    const int width = xMax - xMin + 1;
    const int height = yMax - yMin + 1;
    if (encoding != 1 || width <= 0 || height <= 0 || width > kLargestSide ||
        height > kLargestSide) {
        *error = QStringLiteral("размеры рисунка PCX неверны");
        return false;
    }
    if (qint64(width) * height > kLargestPagePixels) {
        *error = QStringLiteral("рисунок PCX %1 × %2 больше, чем бывает страница")
                     .arg(width)
                     .arg(height);
        return false;
    }
    const bool known = (bits == 1 && (planes == 1 || planes == 3 || planes == 4)) ||
                       (bits == 2 && planes == 1) || (bits == 4 && planes == 1) ||
                       (bits == 8 && (planes == 1 || planes == 3));
    if (!known || qint64(bytesPerLine) * 8 < qint64(width) * bits || bytesPerLine > 65534) {
        *error = QStringLiteral("такой вид рисунка PCX не поддерживается");
        return false;
    }
    const qsizetype lineBytes = qsizetype(bytesPerLine) * planes;
    // Two coded bytes give at most 63 picture bytes: a header that promises more than the file
    // can hold is cut short, found before anything is set aside for the picture.
    const qsizetype picture = lineBytes * height;
    QByteArray pixels;
    if (picture > (data.size() - kHeaderSize) * 32 ||
        !Unpack(data, kHeaderSize, picture, &pixels)) {
        *error = QStringLiteral("рисунок PCX обрывается");
        return false;
    }

    // The colours: 16 in the header, 256 at the end of the file after a 12, or grey levels.
    QList<QRgb> palette;
    if (bits == 8 && planes == 1) {
        const qsizetype at = data.size() - 769;
        const bool tail = at >= kHeaderSize && uint8_t(data[at]) == 12;
        for (int i = 0; i < 256; ++i)
            palette << (tail ? qRgb(uint8_t(data[at + 1 + 3 * i]), uint8_t(data[at + 2 + 3 * i]),
                                    uint8_t(data[at + 3 + 3 * i]))
                             : qRgb(i, i, i));
    } else if (bits * planes <= 4 && !(bits == 1 && planes == 1)) {
        for (int i = 0; i < 16; ++i)
            palette << qRgb(uint8_t(data[16 + 3 * i]), uint8_t(data[17 + 3 * i]),
                            uint8_t(data[18 + 3 * i]));
    }

    QImage out(width, height, QImage::Format_RGB32);
    if (out.isNull()) {
        *error = QStringLiteral("для рисунка PCX %1 × %2 не хватает памяти").arg(width).arg(height);
        return false;
    }
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const uint8_t*>(pixels.constData() + y * lineBytes);
        auto* target = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < width; ++x) {
            if (bits == 8 && planes == 3) {
                target[x] = qRgb(line[x], line[bytesPerLine + x], line[2 * bytesPerLine + x]);
            } else if (bits == 8) {
                target[x] = palette.at(line[x]);
            } else if (bits == 1 && planes == 1) {
                const bool set = line[x >> 3] & (0x80 >> (x & 7));
                target[x] = set ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
            } else if (bits == 1) {
                int index = 0;
                for (int p = 0; p < planes; ++p)
                    index |= ((line[p * bytesPerLine + (x >> 3)] >> (7 - (x & 7))) & 1) << p;
                target[x] = palette.at(index);
            } else {
                const int perByte = 8 / bits;
                const int shift = (perByte - 1 - x % perByte) * bits;
                const int index = (line[x / perByte] >> shift) & ((1 << bits) - 1);
                target[x] = palette.at(index);
            }
        }
    }
    *image = out;
    return true;
}

bool DecodeDcx(const QByteArray& data, QList<QImage>* pages, QString* error)
{
    pages->clear();
    if (data.size() < 8 || Long(data, 0) != kDcxMagic) {
        *error = QStringLiteral("это не файл DCX");
        return false;
    }
    QList<uint32_t> offsets;
    for (int i = 0; i < kLongestDcx; ++i) {
        const qsizetype at = 4 + qsizetype(i) * 4;
        if (at + 4 > data.size())
            break;
        const uint32_t offset = Long(data, at);
        if (offset == 0)
            break;
        // Each page is read once: a directory that names a page again would have it decoded
        // a thousand times over.
        if (offsets.contains(offset)) {
            *error = QStringLiteral("в файле DCX страница %1 повторяет страницу %2")
                         .arg(i + 1)
                         .arg(offsets.indexOf(offset) + 1);
            return false;
        }
        offsets << offset;
    }
    if (offsets.isEmpty()) {
        *error = QStringLiteral("в файле DCX нет страниц");
        return false;
    }
    QList<QImage> read;
    qint64 pixels = 0;
    for (int i = 0; i < offsets.size(); ++i) {
        const uint32_t from = offsets.at(i);
        // A page ends where the next begins, or at the end of the file.
        uint32_t to = uint32_t(data.size());
        for (const uint32_t other : std::as_const(offsets))
            if (other > from && other < to)
                to = other;
        if (from >= uint32_t(data.size())) {
            *error = QStringLiteral("страница %1 файла DCX за его концом").arg(i + 1);
            return false;
        }
        QImage page;
        QString why;
        if (!DecodePcx(data.mid(from, to - from), &page, &why)) {
            *error = QStringLiteral("страница %1 файла DCX: %2").arg(i + 1).arg(why);
            return false;
        }
        pixels += qint64(page.width()) * page.height();
        if (pixels > kLargestDocumentPixels) {
            *error = QStringLiteral("в файле DCX больше рисунков, чем бывает в документе");
            return false;
        }
        read << page;
    }
    *pages = read;
    return true;
}
