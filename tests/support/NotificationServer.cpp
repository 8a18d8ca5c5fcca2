// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/NotificationServer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>

#include <utility>

namespace {

const QString kConnection = QStringLiteral("notification-server");
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

} // namespace

NotificationServer::~NotificationServer()
{
    stop();
}

bool NotificationServer::start()
{
    m_bus.start(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--session"), QStringLiteral("--nofork"),
                 QStringLiteral("--print-address")});
    if (!m_bus.waitForStarted()) {
        qWarning("dbus-daemon cannot be started");
        return false;
    }
    m_started = true;
    const QDeadlineTimer deadline(10000);
    while (!m_bus.canReadLine() && !deadline.hasExpired())
        m_bus.waitForReadyRead(100);
    const QByteArray address = m_bus.readLine().trimmed();
    if (address.isEmpty()) {
        qWarning("dbus-daemon gave no address");
        return false;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    QDBusConnection server = QDBusConnection::connectToBus(QString::fromUtf8(address), kConnection);
    if (!server.isConnected() ||
        !server.registerObject(kPath, this, QDBusConnection::ExportAllSlots) ||
        !server.registerService(kService)) {
        qWarning("the notification server cannot be put on the bus");
        return false;
    }
    return true;
}

void NotificationServer::stop()
{
    if (!std::exchange(m_started, false))
        return;
    QDBusConnection::disconnectFromBus(kConnection);
    m_bus.terminate();
    m_bus.waitForFinished();
}

void NotificationServer::click(uint id, const QString& action)
{
    QDBusMessage signal =
        QDBusMessage::createSignal(kPath, kService, QStringLiteral("ActionInvoked"));
    signal << id << action;
    QDBusConnection(kConnection).send(signal);
}

uint NotificationServer::lastWith(const QString& summary) const
{
    for (qsizetype i = shown.size() - 1; i >= 0; --i) {
        if (shown.at(i).summary == summary)
            return uint(i + 1);
    }
    return 0;
}

uint NotificationServer::Notify(const QString& application, uint replaces, const QString& icon,
                                const QString& summary, const QString& body,
                                const QStringList& actions, const QVariantMap& hints, int timeout)
{
    Q_UNUSED(replaces);
    shown.append({application, icon, summary, body, actions, hints, timeout});
    return uint(shown.size());
}

void NotificationServer::CloseNotification(uint id)
{
    closed << id;
}

QStringList NotificationServer::GetCapabilities() const
{
    QStringList capabilities{QStringLiteral("body")};
    if (buttons)
        capabilities << QStringLiteral("actions");
    return capabilities;
}
