// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The desktop's notification server, as far as a test needs it, on a session bus of the test's
// own (a dbus-daemon it starts): it notes what it is shown and says what the user clicked.
class NotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Shown {
        QString application;
        QString icon;
        QString summary;
        QString body;
        QStringList actions; // id, label, id, label, ...
        QVariantMap hints;
        int timeout = 0;
    };
    QList<Shown> shown; // a notice's number is its place here, from 1
    QList<uint> closed;
    // Whether the server shows buttons on notices (says "actions" among its capabilities).
    bool buttons = true;

    ~NotificationServer() override;

    // Starts the bus and puts the server on it; the bus becomes the session bus of the process
    // (call it before anything asks for the session bus). False, with a warning, when it cannot.
    bool start();
    void stop();

    // What the desktop says when the user clicks a button of a notice ("default": the notice
    // itself).
    void click(uint id, const QString& action);
    // The number of the last notice shown with the summary; 0 when there is none.
    uint lastWith(const QString& summary) const;

public slots:
    uint Notify(const QString& application, uint replaces, const QString& icon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int timeout);
    void CloseNotification(uint id);
    QStringList GetCapabilities() const;

private:
    QProcess m_bus;
    bool m_started = false;
};
