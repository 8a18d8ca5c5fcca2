// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class Services;
struct ForwardingSettings;

// "Сообщение от Иван Петров (+7 495 123-45-67), 16.12.2026 07:06, 0:11": the subject and the
// body of a forwarded message.
QString ForwardedMessageTitle(const QString& number, const QString& name, const QDateTime& when,
                              double seconds);

// Mails each new message to the owner: the recordings are made small (Opus in Ogg) one after
// the other on the program's thread pool, and each mail goes into the outbox, in the order the
// messages came, which delivers it whenever the server takes it. The message itself stays where
// it is. Messages still waiting when the forwarder goes are not encoded (the one being encoded
// then finishes on its own and is dropped); nothing waits for them.
class MessageForwarder : public QObject {
    Q_OBJECT
public:
    MessageForwarder(Services& services, QString workFolder,
                     std::function<void(const QString&)> report, QObject* parent = nullptr);
    ~MessageForwarder() override;

    void forward(const QString& wave, const QString& number, const QString& name,
                 const QDateTime& when, const ForwardingSettings& settings);

private:
    struct Encode;
    struct Queue;
    // On the pool: encodes what waits until nothing does, or the forwarder has gone.
    static void encodeAll(const std::shared_ptr<Queue>& queue);
    void queueMail(const Encode& encode);

    Services& m_services;
    QString m_workFolder;
    std::function<void(const QString&)> m_report;
    std::shared_ptr<Queue> m_queue;
};
