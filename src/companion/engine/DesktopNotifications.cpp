// SPDX-License-Identifier: GPL-3.0-or-later
#include "companion/engine/DesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <algorithm>
#include <utility>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

} // namespace

DesktopNotices::DesktopNotices(QDBusConnection bus, QString imageFolder, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_imageFolder(std::move(imageFolder))
{
    if (!m_bus.isConnected())
        return;
    m_bus.connect(QString(), kPath, kService, QStringLiteral("ActionInvoked"), this,
                  SLOT(actionInvoked(uint, QString)));
    m_bus.connect(QString(), kPath, kService, QStringLiteral("NotificationClosed"), this,
                  SLOT(notificationClosed(uint, uint)));
    // Another notification service (the desktop restarted, another one taken) may show buttons
    // or not.
    m_service =
        new QDBusServiceWatcher(kService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_service, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) {
                if (!owner.isEmpty())
                    askCapabilities();
            });
    askCapabilities();
}

void DesktopNotices::askCapabilities()
{
    // Asked for a short while only: the notices wait for the answer.
    constexpr int kAnswerMs = 2000;
    m_asking = true;
    auto* watcher = new QDBusPendingCallWatcher(
        m_bus.asyncCall(QDBusMessage::createMethodCall(kService, kPath, kService,
                                                       QStringLiteral("GetCapabilities")),
                        kAnswerMs),
        this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QDBusPendingReply<QStringList> reply = *watcher;
        // A service that does not answer is taken to show buttons, as the protocol's services
        // mostly do.
        m_buttons = reply.isError() || reply.value().contains(QStringLiteral("actions"));
        m_asking = false;
        for (const quint32 id : std::exchange(m_waiting, {}))
            send(id);
    });
}

DesktopNotices::~DesktopNotices()
{
    // What is still up offers buttons nobody would hear of any more.
    const QList<quint32> ids = m_notices.keys();
    for (const quint32 id : ids)
        withdraw(id);
}

quint32 DesktopNotices::post(const QString& summary, const QString& body, const QByteArray& image,
                             const std::vector<std::pair<QString, QString>>& actions, Chosen chosen,
                             Look look)
{
    if (!m_bus.isConnected())
        return 0;
    const quint32 id = m_next++;
    Notice notice;
    notice.chosen = std::move(chosen);
    notice.look = look;
    const bool ringing = look == Look::Ringing;
    QVariantMap hints;
    if (ringing) {
        hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(2));
        hints.insert(QStringLiteral("category"), QStringLiteral("call.incoming"));
    }
    if (!image.isEmpty() && QDir().mkpath(m_imageFolder)) {
        QFile file(QDir(m_imageFolder).filePath(QStringLiteral("notice-%1.img").arg(id)));
        if (file.open(QIODevice::WriteOnly) && file.write(image) == image.size()) {
            file.close();
            notice.imagePath = file.fileName();
            hints.insert(QStringLiteral("image-path"),
                         QUrl::fromLocalFile(notice.imagePath).toString());
        }
    }
    QStringList pairs;
    for (const auto& [action, label] : actions)
        pairs << action << label;
    // A ringing call is up until withdrawn: it ends on its own time. Other notices look and
    // leave as those of PostDesktopNotification.
    notice.notify = {QStringLiteral("MyDvorlin"),
                     0u,
                     ringing ? QStringLiteral("call-start") : QStringLiteral("appointment-soon"),
                     summary,
                     body,
                     pairs,
                     hints,
                     ringing ? 0 : -1};
    m_notices.insert(id, std::move(notice));
    if (m_asking)
        m_waiting << id;
    else
        send(id);
    return id;
}

void DesktopNotices::send(quint32 id)
{
    auto notice = m_notices.find(id);
    if (notice == m_notices.end())
        return;
    if (notice->withdrawn) {
        forget(id);
        return;
    }
    QList<QVariant> arguments = std::exchange(notice->notify, {});
    // The actions are the sixth argument.
    if (!m_buttons)
        arguments[5] = QStringList();
    QDBusMessage notify =
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    notify.setArguments(arguments);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(notify), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, id, watcher] {
        watcher->deleteLater();
        const QDBusPendingReply<uint> reply = *watcher;
        if (reply.isError()) {
            forget(id);
            return;
        }
        replied(id, reply.value());
    });
}

void DesktopNotices::forgetOldNotices()
{
    QList<quint32> kept;
    for (auto notice = m_notices.cbegin(); notice != m_notices.cend(); ++notice)
        if (notice->look == Look::Notice && !notice->withdrawn && notice->serverId != 0)
            kept << notice.key();
    if (kept.size() <= kKeptNotices)
        return;
    std::sort(kept.begin(), kept.end());
    for (qsizetype i = 0; i < kept.size() - kKeptNotices; ++i)
        forget(kept.at(i));
}

void DesktopNotices::replied(quint32 id, uint serverId)
{
    auto notice = m_notices.find(id);
    if (notice == m_notices.end()) {
        close(serverId);
        return;
    }
    notice->serverId = serverId;
    if (notice->withdrawn) {
        close(serverId);
        forget(id);
    } else if (notice->look == Look::Notice) {
        // A notice that leads nowhere has nothing more to hear of.
        if (!notice->chosen)
            forget(id);
        else
            forgetOldNotices();
    }
}

void DesktopNotices::withdraw(quint32 id)
{
    auto notice = m_notices.find(id);
    if (notice == m_notices.end())
        return;
    notice->chosen = nullptr;
    if (notice->serverId == 0) {
        // Closed once the service has said which notice it is.
        notice->withdrawn = true;
        return;
    }
    close(notice->serverId);
    forget(id);
}

void DesktopNotices::close(uint serverId)
{
    m_bus.asyncCall(QDBusMessage::createMethodCall(kService, kPath, kService,
                                                   QStringLiteral("CloseNotification"))
                    << serverId);
}

void DesktopNotices::forget(quint32 id)
{
    const auto notice = m_notices.find(id);
    if (notice == m_notices.end())
        return;
    if (!notice->imagePath.isEmpty())
        QFile::remove(notice->imagePath);
    m_notices.erase(notice);
}

quint32 DesktopNotices::ourId(uint serverId) const
{
    for (auto notice = m_notices.cbegin(); notice != m_notices.cend(); ++notice)
        if (notice->serverId == serverId && serverId != 0)
            return notice.key();
    return 0;
}

void DesktopNotices::actionInvoked(uint serverId, const QString& action)
{
    const quint32 id = ourId(serverId);
    if (id == 0)
        return;
    // Once: the notice is done with as it is answered.
    Chosen chosen = std::move(m_notices[id].chosen);
    close(serverId);
    forget(id);
    if (chosen)
        chosen(action);
}

void DesktopNotices::notificationClosed(uint serverId, uint reason)
{
    Q_UNUSED(reason);
    if (const quint32 id = ourId(serverId))
        forget(id);
}
