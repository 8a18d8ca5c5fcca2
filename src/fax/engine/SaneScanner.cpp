// SPDX-License-Identifier: GPL-3.0-or-later
#include "fax/engine/SaneScanner.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <cstring>

namespace {

QString StatusText(SANE_Status status)
{
    return QString::fromLocal8Bit(sane_strstatus(status));
}

// One frame of a page as SANE hands it over, made into a picture.
bool ReadFrame(SANE_Handle handle, QImage* page, QString* error, const std::atomic_bool* cancel)
{
    SANE_Parameters parameters;
    SANE_Status status = sane_get_parameters(handle, &parameters);
    if (status != SANE_STATUS_GOOD) {
        *error = StatusText(status);
        return false;
    }
    const bool grey = parameters.format == SANE_FRAME_GRAY;
    if ((!grey && parameters.format != SANE_FRAME_RGB) ||
        (parameters.depth != 1 && parameters.depth != 8 && parameters.depth != 16) ||
        parameters.pixels_per_line <= 0 || parameters.pixels_per_line > 20000 ||
        parameters.bytes_per_line <= 0) {
        *error = QStringLiteral("сканер отдаёт изображение в непривычном виде");
        return false;
    }
    QByteArray data;
    SANE_Byte buffer[64 * 1024];
    constexpr qsizetype kLargest = 1024LL * 1024 * 1024;
    bool cancelled = false;
    for (;;) {
        // The scanner stops the page and says so at the next read.
        if (cancel && *cancel && !cancelled) {
            cancelled = true;
            sane_cancel(handle);
        }
        SANE_Int got = 0;
        status = sane_read(handle, buffer, sizeof buffer, &got);
        if (status == SANE_STATUS_EOF)
            break;
        if (status != SANE_STATUS_GOOD) {
            *error = StatusText(status);
            return false;
        }
        data.append(reinterpret_cast<const char*>(buffer), got);
        if (data.size() > kLargest) {
            *error = QStringLiteral("страница слишком велика");
            return false;
        }
    }
    const int width = parameters.pixels_per_line;
    const int lines = int(data.size() / parameters.bytes_per_line);
    if (lines <= 0) {
        *error = QStringLiteral("сканер не передал ни одной строки");
        return false;
    }
    QImage image(width, lines, QImage::Format_RGB32);
    const int channels = grey ? 1 : 3;
    for (int y = 0; y < lines; ++y) {
        const auto* line = reinterpret_cast<const uchar*>(data.constData()) +
                           qsizetype(y) * parameters.bytes_per_line;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            int value[3] = {0, 0, 0};
            for (int c = 0; c < channels; ++c) {
                const int sample = x * channels + c;
                if (parameters.depth == 1)
                    // In line art, a set bit is black.
                    value[c] = (line[sample >> 3] & (0x80 >> (sample & 7))) ? 0 : 255;
                else if (parameters.depth == 8)
                    value[c] = line[sample];
                else {
                    quint16 wide;
                    std::memcpy(&wide, line + 2 * sample, 2);
                    value[c] = wide >> 8;
                }
            }
            out[x] = grey ? qRgb(value[0], value[0], value[0]) : qRgb(value[0], value[1], value[2]);
        }
    }
    *page = image;
    return true;
}

// Whether the scanner takes its sheets from a document feeder (its "source" option says so).
bool FromFeeder(SANE_Handle handle)
{
    for (SANE_Int option = 1;; ++option) {
        const SANE_Option_Descriptor* descriptor = sane_get_option_descriptor(handle, option);
        if (!descriptor)
            return false;
        if (!descriptor->name || std::strcmp(descriptor->name, SANE_NAME_SCAN_SOURCE) != 0 ||
            descriptor->type != SANE_TYPE_STRING || descriptor->size <= 0 ||
            descriptor->size > 4096)
            continue;
        QByteArray value(descriptor->size, '\0');
        if (sane_control_option(handle, option, SANE_ACTION_GET_VALUE, value.data(), nullptr) !=
            SANE_STATUS_GOOD)
            return false;
        const QString text = QString::fromLocal8Bit(value.constData());
        return text.contains(QStringLiteral("ADF"), Qt::CaseInsensitive) ||
               text.contains(QStringLiteral("Feeder"), Qt::CaseInsensitive);
    }
}

} // namespace

SaneScanner::SaneScanner()
{
    SANE_Int version = 0;
    m_ready = sane_init(&version, nullptr) == SANE_STATUS_GOOD;
}

SaneScanner::~SaneScanner()
{
    if (m_ready)
        sane_exit();
}

bool SaneScanner::sources(QList<ScanSource>* found, QString* error)
{
    found->clear();
    if (!m_ready) {
        *error = QStringLiteral("служба сканеров SANE не запускается");
        return false;
    }
    const SANE_Device** devices = nullptr;
    const SANE_Status status = sane_get_devices(&devices, SANE_FALSE);
    if (status != SANE_STATUS_GOOD) {
        *error = StatusText(status);
        return false;
    }
    for (int i = 0; devices && devices[i]; ++i)
        found->append({QString::fromLocal8Bit(devices[i]->name),
                       QStringLiteral("%1 %2 (%3)")
                           .arg(QString::fromLocal8Bit(devices[i]->vendor),
                                QString::fromLocal8Bit(devices[i]->model),
                                QString::fromLocal8Bit(devices[i]->type))});
    return true;
}

bool SaneScanner::acquire(const QString& source, const std::function<void(int page)>& delivered,
                          QList<QImage>* pages, QString* error, const std::atomic_bool* cancel)
{
    pages->clear();
    if (!m_ready) {
        *error = QStringLiteral("служба сканеров SANE не запускается");
        return false;
    }
    SANE_Handle handle = nullptr;
    SANE_Status status = sane_open(source.toLocal8Bit().constData(), &handle);
    if (status != SANE_STATUS_GOOD) {
        *error = QStringLiteral("сканер «%1» не открывается: %2").arg(source, StatusText(status));
        return false;
    }
    // A feeder gives sheets until it is empty; a flatbed would give the same page again.
    const bool feeder = FromFeeder(handle);
    for (;;) {
        if (cancel && *cancel) {
            pages->clear();
            *error = StatusText(SANE_STATUS_CANCELLED);
            break;
        }
        status = sane_start(handle);
        if (status == SANE_STATUS_NO_DOCS && !pages->isEmpty())
            break;
        if (status != SANE_STATUS_GOOD) {
            *error = StatusText(status);
            break;
        }
        QImage page;
        if (!ReadFrame(handle, &page, error, cancel))
            break;
        pages->append(page);
        if (delivered)
            delivered(int(pages->size()));
        SANE_Parameters parameters;
        if (!feeder || sane_get_parameters(handle, &parameters) != SANE_STATUS_GOOD ||
            !parameters.last_frame || pages->size() >= 1000)
            break;
    }
    sane_cancel(handle);
    sane_close(handle);
    return !pages->isEmpty();
}
