// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

class DirectorySettings;
class QNetworkAccessManager;
class QNetworkReply;

// A small picture as a station's icon: PNG, JPEG, GIF, BMP, ICO or WebP (never SVG, which is a
// program rather than a picture), of at most kMaxBytes and kMaxSide pixels a side, decoded with
// a limit on what it may take and scaled to kSide pixels. Anything else gives a null image.
QImage DecodeStationIcon(const QByteArray& bytes);

// The stations' icons of the search window: fetched when a row first wants one, a few at a
// time, each address once a run; kept in memory and, as PNG of the shown size, in the cache
// folder, so that the window shows them offline too.
class StationIcons : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMaxBytes = 256 * 1024;
    static constexpr int kMaxSide = 1024;
    static constexpr int kSide = 32;
    static constexpr int kAtOnce = 4;

    StationIcons(QNetworkAccessManager& network, const DirectorySettings& settings,
                 const QString& folder, QObject* parent = nullptr);
    ~StationIcons() override;

    // The icon at the address, when it is already here; otherwise null, and iconReady follows
    // once it has come (never when it cannot).
    QImage icon(const QString& address);
    // How many icons were fetched from the network (tests).
    int fetched() const { return m_fetched; }

signals:
    void iconReady(const QString& address);

private:
    void startNext();
    void done(QNetworkReply* reply, const QString& address, bool tooBig);
    QString filePath(const QString& address) const;

    QNetworkAccessManager& m_network;
    const DirectorySettings& m_settings;
    QString m_folder;
    QHash<QString, QImage> m_icons;
    QSet<QString> m_tried;
    QStringList m_queue;
    QSet<QNetworkReply*> m_running;
    int m_fetched = 0;
};
