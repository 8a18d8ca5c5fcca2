// SPDX-License-Identifier: GPL-3.0-or-later
#include "organizer/engine/Photo.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

namespace {

constexpr int kHeaderSize = 8;
constexpr std::uint16_t kCount = 1;
constexpr std::uint16_t kType = 0x0100;

bool fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

// libjpeg reports fatal errors through a callback that must not return: it jumps back to
// DecodeJpeg, which then gives up cleanly. Nothing with a destructor lives between the two.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void onJpegError(j_common_ptr info)
{
    auto* error = reinterpret_cast<JpegError*>(info->err);
    (*info->err->format_message)(info, error->message);
    std::longjmp(error->jump, 1);
}

void onJpegWarning(j_common_ptr, int)
{
    // Damaged but readable data is shown as far as it goes.
}

// Decodes into rows the caller owns; returns an empty string or the reason of the failure.
bool decode(const QByteArray& jpeg, QImage* out, char* reason)
{
    jpeg_decompress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = onJpegError;
    error.manager.emit_message = onJpegWarning;
    error.message[0] = '\0';
    QImage* image = out;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        std::snprintf(reason, JMSG_LENGTH_MAX, "%s", error.message);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpeg.constData()),
                 static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    if (info.output_components != 3 || info.output_width == 0 || info.output_height == 0 ||
        info.output_width > 20000 || info.output_height > 20000) {
        jpeg_destroy_decompress(&info);
        std::snprintf(reason, JMSG_LENGTH_MAX, "unsupported picture size or colours");
        return false;
    }
    *image = QImage(int(info.output_width), int(info.output_height), QImage::Format_RGB888);
    if (image->isNull()) {
        jpeg_destroy_decompress(&info);
        std::snprintf(reason, JMSG_LENGTH_MAX, "not enough memory for the picture");
        return false;
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image->scanLine(int(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

} // namespace

bool DecodeJpeg(const QByteArray& jpeg, QImage* image, QString* error)
{
    if (jpeg.size() < 4 || static_cast<unsigned char>(jpeg[0]) != 0xFF ||
        static_cast<unsigned char>(jpeg[1]) != 0xD8)
        return fail(error, QStringLiteral("Файл не является рисунком JPEG."));
    QImage decoded;
    char reason[JMSG_LENGTH_MAX] = {};
    if (!decode(jpeg, &decoded, reason))
        return fail(
            error,
            QStringLiteral("Рисунок JPEG не читается: %1").arg(QString::fromLocal8Bit(reason)));
    *image = decoded;
    return true;
}

QImage ScaledToLongSide(const QImage& image, int longSide)
{
    if (longSide <= 0 || std::max(image.width(), image.height()) <= longSide)
        return image;
    return image.width() >= image.height()
               ? image.scaledToWidth(longSide, Qt::SmoothTransformation)
               : image.scaledToHeight(longSide, Qt::SmoothTransformation);
}

QByteArray EncodePhotoField(const QImage& image)
{
    if (image.isNull())
        return {};
    QByteArray bitmap;
    QBuffer buffer(&bitmap);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "BMP");
    if (!writer.write(image.convertToFormat(QImage::Format_RGB888)))
        return {};
    QByteArray stored(kHeaderSize, '\0');
    char* h = stored.data();
    h[0] = char(kCount & 0xFF);
    h[1] = char(kCount >> 8);
    h[2] = char(kType & 0xFF);
    h[3] = char(kType >> 8);
    const auto size = std::uint32_t(bitmap.size());
    for (int i = 0; i < 4; ++i)
        h[4 + i] = char((size >> (8 * i)) & 0xFF);
    return stored + bitmap;
}

bool DecodePhotoField(const QByteArray& stored, QImage* image, QString* error)
{
    if (stored.isEmpty()) {
        *image = QImage();
        return true;
    }
    const QString damaged = QStringLiteral("Сохранённое фото повреждено.");
    if (stored.size() <= kHeaderSize)
        return fail(error, damaged);
    const auto* h = reinterpret_cast<const unsigned char*>(stored.constData());
    const std::uint16_t count = std::uint16_t(h[0] | (h[1] << 8));
    const std::uint16_t type = std::uint16_t(h[2] | (h[3] << 8));
    const std::uint32_t size = std::uint32_t(h[4]) | (std::uint32_t(h[5]) << 8) |
                               (std::uint32_t(h[6]) << 16) | (std::uint32_t(h[7]) << 24);
    if (count != kCount || type != kType || size != std::uint32_t(stored.size() - kHeaderSize))
        return fail(error, damaged);
    QByteArray bitmap = stored.mid(kHeaderSize);
    QBuffer buffer(&bitmap);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "BMP");
    QImage read;
    if (!reader.read(&read))
        return fail(error, damaged);
    *image = read;
    return true;
}
