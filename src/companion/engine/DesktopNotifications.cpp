// SPDX-License-Identifier: GPL-3.0-or-later
#include "companion/engine/DesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

bool PostDesktopNotification(const QString& summary, const QString& body)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage notify = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    notify << QStringLiteral("MyDvorlin") << 0u << QStringLiteral("appointment-soon") << summary
           << body << QStringList() << QVariantMap() << -1;
    // The reply (the notification's number) is of no use: the call is not waited for.
    return bus.send(notify);
}
