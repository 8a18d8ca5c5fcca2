// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/engine/StationIcons.h"

#include "media/engine/DirectorySettings.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>

namespace {

bool IsPictureFormat(const QByteArray& format)
{
    static const QByteArrayList kFormats = {"png", "jpeg", "jpg", "gif", "bmp", "ico", "webp"};
    return kFormats.contains(format.toLower());
}

} // namespace

QImage DecodeStationIcon(const QByteArray& bytes)
{
    if (bytes.isEmpty() || bytes.size() > StationIcons::kMaxBytes)
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // The format from what the bytes are, never from what the server called them.
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    if (!IsPictureFormat(reader.format()))
        return {};
    // The size the picture claims, before a pixel of it is decoded: a few bytes may claim
    // gigapixels.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > StationIcons::kMaxSide ||
        size.height() > StationIcons::kMaxSide)
        return {};
    const QImage image = reader.read();
    if (image.isNull() || image.width() > StationIcons::kMaxSide ||
        image.height() > StationIcons::kMaxSide)
        return {};
    return image.scaled(StationIcons::kSide, StationIcons::kSide, Qt::KeepAspectRatio,
                        Qt::SmoothTransformation);
}

StationIcons::StationIcons(QNetworkAccessManager& network, const DirectorySettings& settings,
                           const QString& folder, QObject* parent)
    : QObject(parent)
    , m_network(network)
    , m_settings(settings)
    , m_folder(folder)
{}

StationIcons::~StationIcons()
{
    for (QNetworkReply* reply : std::as_const(m_running)) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

QString StationIcons::filePath(const QString& address) const
{
    return m_folder +
           QString::fromLatin1(
               QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha1).toHex()) +
           QStringLiteral(".png");
}

QImage StationIcons::icon(const QString& address)
{
    if (address.isEmpty())
        return {};
    const auto known = m_icons.constFind(address);
    if (known != m_icons.constEnd())
        return *known;
    if (m_tried.contains(address))
        return {};
    m_tried.insert(address);
    QFile file(filePath(address));
    if (file.open(QIODevice::ReadOnly)) {
        const QImage image = DecodeStationIcon(file.read(kMaxBytes + 1));
        if (!image.isNull()) {
            m_icons.insert(address, image);
            return image;
        }
    }
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
        return {};
    m_queue.append(address);
    startNext();
    return {};
}

void StationIcons::startNext()
{
    while (m_running.size() < kAtOnce && !m_queue.isEmpty()) {
        const QString address = m_queue.takeFirst();
        QNetworkRequest request{QUrl(address, QUrl::StrictMode)};
        request.setHeader(QNetworkRequest::UserAgentHeader, m_settings.userAgent());
        request.setMaximumRedirectsAllowed(5);
        request.setTransferTimeout(m_settings.values().timeoutMs);
        QNetworkReply* reply = m_network.get(request);
        m_running.insert(reply);
        auto tooBig = std::make_shared<bool>(false);
        const auto check = [reply, tooBig] {
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            if ((length.isValid() && length.toLongLong() > kMaxBytes) ||
                reply->bytesAvailable() > kMaxBytes) {
                *tooBig = true;
                reply->abort();
            }
        };
        connect(reply, &QNetworkReply::metaDataChanged, this, check);
        connect(reply, &QNetworkReply::readyRead, this, check);
        connect(reply, &QNetworkReply::finished, this,
                [this, reply, address, tooBig] { done(reply, address, *tooBig); });
        // A server that trickles stays within the transfer time-out: the whole fetch has one too.
        QTimer::singleShot(m_settings.values().timeoutMs, reply, [reply] {
            if (reply->isRunning())
                reply->abort();
        });
    }
}

void StationIcons::done(QNetworkReply* reply, const QString& address, bool tooBig)
{
    m_running.remove(reply);
    reply->deleteLater();
    if (!tooBig && reply->error() == QNetworkReply::NoError) {
        ++m_fetched;
        const QImage image = DecodeStationIcon(reply->read(kMaxBytes + 1));
        if (!image.isNull()) {
            m_icons.insert(address, image);
            if (QDir().mkpath(m_folder)) {
                QSaveFile file(filePath(address));
                if (file.open(QIODevice::WriteOnly) && image.save(&file, "PNG"))
                    file.commit();
            }
            emit iconReady(address);
        }
    }
    startNext();
}
