// SPDX-License-Identifier: GPL-3.0-or-later
#include "homecontrol/engine/GuardPictures.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStorageInfo>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <vector>

namespace {

const QString kTimeFormat = QStringLiteral("yyyy-MM-dd_HH-mm-ss");

const QRegularExpression& PictureNamePattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2})_([1-9]\d{0,5})\.jpg$)"));
    return pattern;
}

// libjpeg reports a fatal error through a callback that must not return: it jumps back to the
// encoder, which gives up cleanly. Nothing with a destructor lives between the two.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void OnJpegError(j_common_ptr info)
{
    auto* error = reinterpret_cast<JpegError*>(info->err);
    (*info->err->format_message)(info, error->message);
    std::longjmp(error->jump, 1);
}

// The rows are ready before libjpeg starts; `rows` points into `pixels`.
bool Compress(const uint8_t* pixels, int width, int height, int stride, int quality,
              unsigned char** out, unsigned long* size, char* reason)
{
    jpeg_compress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = OnJpegError;
    error.message[0] = '\0';
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        std::snprintf(reason, JMSG_LENGTH_MAX, "%s", error.message);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, out, size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        auto* row = const_cast<JSAMPROW>(pixels + size_t(info.next_scanline) * size_t(stride));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

} // namespace

QString GuardPictureName(const QDateTime& event, int index)
{
    return event.toString(kTimeFormat) + QStringLiteral("_%1.jpg").arg(index);
}

QDateTime GuardPictureTime(const QString& fileName)
{
    const QRegularExpressionMatch match = PictureNamePattern().match(fileName);
    if (!match.hasMatch())
        return {};
    return QDateTime::fromString(match.captured(1), kTimeFormat);
}

bool EncodeJpeg(const QImage& image, int quality, QByteArray* jpeg, QString* error)
{
    if (image.isNull()) {
        *error = QStringLiteral("нет изображения");
        return false;
    }
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    char reason[JMSG_LENGTH_MAX] = {};
    const bool ok = Compress(rgb.constBits(), rgb.width(), rgb.height(), int(rgb.bytesPerLine()),
                             std::clamp(quality, 1, 100), &out, &size, reason);
    if (ok)
        *jpeg = QByteArray(reinterpret_cast<const char*>(out), qsizetype(size));
    else
        *error = QStringLiteral("JPEG не записывается: %1").arg(QString::fromLocal8Bit(reason));
    std::free(out);
    return ok;
}

bool WritePicture(const QString& path, const QByteArray& bytes, qint64 keepFree, QString* error)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("не создаётся папка «%1»").arg(folder);
        return false;
    }
    const QStorageInfo disk(folder);
    if (disk.isValid() && disk.bytesAvailable() >= 0 &&
        disk.bytesAvailable() - bytes.size() < keepFree) {
        *error = QStringLiteral("на диске осталось %1 МБ, а свободными оставляются %2 МБ")
                     .arg(disk.bytesAvailable() / (1024 * 1024))
                     .arg(keepFree / (1024 * 1024));
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *error = QStringLiteral("«%1» не записывается: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

PictureCleanUp CleanPictures(const QString& folder, const QDateTime& now, int days, qint64 maxBytes)
{
    struct Picture {
        QString path;
        QDateTime taken;
        int index;
        qint64 size;
    };
    std::vector<Picture> pictures;
    const QDir dir(folder);
    for (const QFileInfo& info :
         dir.entryInfoList({QStringLiteral("*.jpg")}, QDir::Files | QDir::NoSymLinks)) {
        const QRegularExpressionMatch match = PictureNamePattern().match(info.fileName());
        if (!match.hasMatch())
            continue;
        const QDateTime taken = QDateTime::fromString(match.captured(1), kTimeFormat);
        if (taken.isValid())
            pictures.push_back({info.filePath(), taken, match.captured(2).toInt(), info.size()});
    }
    std::sort(pictures.begin(), pictures.end(), [](const Picture& a, const Picture& b) {
        return a.taken != b.taken ? a.taken < b.taken : a.index < b.index;
    });
    PictureCleanUp done;
    const QDateTime oldest = now.addDays(-days);
    qint64 total = 0;
    for (const Picture& picture : pictures)
        total += picture.size;
    for (const Picture& picture : pictures) {
        if (picture.taken >= oldest && total <= maxBytes)
            break;
        if (QFile::remove(picture.path)) {
            ++done.removed;
            total -= picture.size;
        }
    }
    done.bytesKept = total;
    return done;
}
