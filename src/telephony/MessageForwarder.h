// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <functional>

class Services;
struct ForwardingSettings;

// "Сообщение от Иван Петров (+7 495 123-45-67), 16.12.2026 07:06, 0:11": the subject and the
// body of a forwarded message.
QString ForwardedMessageTitle(const QString& number, const QString& name, const QDateTime& when,
                              double seconds);

// Mails each new message to the owner: the recording is made small (Opus in Ogg) on a thread
// of its own and the mail goes into the outbox, which delivers it whenever the server takes it.
// The message itself stays where it is.
class MessageForwarder : public QObject {
    Q_OBJECT
public:
    MessageForwarder(Services& services, QString workFolder,
                     std::function<void(const QString&)> report, QObject* parent = nullptr);
    ~MessageForwarder() override;

    void forward(const QString& wave, const QString& number, const QString& name,
                 const QDateTime& when, const ForwardingSettings& settings);
    // Waits until every message handed over is in the outbox (tests, closing).
    void waitForDone();

private:
    Services& m_services;
    QString m_workFolder;
    std::function<void(const QString&)> m_report;
    QThreadPool m_encoders;
};
