// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <utility>
#include <vector>

class QDBusServiceWatcher;

// Desktop notifications through the freedesktop Notifications service on the session bus, so
// that a reminder is seen even where no sound can be played. Posting does not wait for the
// service; nothing is posted when there is no session bus.
//
// Notices with buttons on the desktop (a caller ringing through), through the same service: the
// button the user clicks comes back as the service's ActionInvoked signal, routed to the
// notice's callback on this object's thread; a notice closed on the desktop calls nothing. The
// service's number for a notice comes in its reply, which nothing waits for: a notice has an
// id of ours at once, and one withdrawn before the reply is closed when the reply comes. A
// service that says it has no buttons ("actions" missing from its capabilities, asked once and
// again when another program takes the service over) gets the notice without them, as a plain
// one: some such services would show a notice with buttons as a box of their own. Notices
// posted while the question is out are sent once it is answered.
class DesktopNotices : public QObject {
    Q_OBJECT
public:
    // `imageFolder`: where a notice's image is kept while it is up (the user's own folder).
    DesktopNotices(QDBusConnection bus, QString imageFolder, QObject* parent = nullptr);
    ~DesktopNotices() override;

    using Chosen = std::function<void(const QString& action)>;
    // How a notice looks on the desktop: a call ringing is urgent and stays up until withdrawn;
    // a notice of something that happened (a message, a fax) is shown as the desktop shows its
    // notices, and leaves by the desktop's own time. The action "default" is a click on the
    // notice itself.
    enum class Look { Ringing, Notice };
    // Notices of something that happened kept for their clicks at most (once the service has
    // shown them): on a desktop that keeps every notice and never says it is closed, the oldest
    // are forgotten (their clicks then do nothing), so that weeks alone do not pile them up. A
    // notice without actions is forgotten once it is shown.
    static constexpr int kKeptNotices = 100;
    // 0 when there is no bus to post to. `actions` are (id, label) pairs; `chosen` may be empty
    // for a notice without them.
    quint32 post(const QString& summary, const QString& body, const QByteArray& image,
                 const std::vector<std::pair<QString, QString>>& actions, Chosen chosen,
                 Look look = Look::Ringing);
    void withdraw(quint32 id);
    // The notices up now (posted, not yet closed or withdrawn).
    int shown() const { return int(m_notices.size()); }

    // Whether the service shows buttons, as far as it has said (true until it says otherwise).
    bool buttonsShown() const { return m_buttons; }

private slots:
    void actionInvoked(uint serverId, const QString& action);
    void notificationClosed(uint serverId, uint reason);

private:
    struct Notice {
        uint serverId = 0; // 0 until the service has answered
        bool withdrawn = false;
        Look look = Look::Ringing;
        QString imagePath;
        Chosen chosen;
        QList<QVariant> notify; // the arguments of Notify, until it is sent
    };
    void askCapabilities();
    void send(quint32 id);
    void replied(quint32 id, uint serverId);
    void close(uint serverId);
    void forget(quint32 id);
    quint32 ourId(uint serverId) const;
    // Forgets the oldest notices of Look::Notice beyond kKeptNotices.
    void forgetOldNotices();

    QDBusConnection m_bus;
    QString m_imageFolder;
    QHash<quint32, Notice> m_notices;
    quint32 m_next = 1;
    bool m_buttons = true;
    bool m_asking = false;    // the capabilities are asked
    QList<quint32> m_waiting; // posted while they are, in order
    QDBusServiceWatcher* m_service = nullptr;
};
