// SPDX-License-Identifier: GPL-3.0-or-later
#include "telephony/MessageForwarder.h"

#include "core/Forwarding.h"
#include "core/Services.h"
#include "telephony/engine/VoiceEncoder.h"
#include "telephony/engine/WaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <cmath>
#include <deque>
#include <mutex>

QString ForwardedMessageTitle(const QString& number, const QString& name, const QDateTime& when,
                              double seconds)
{
    const QString shownName = name.trimmed();
    const QString shownNumber = number.trimmed();
    QString caller;
    if (!shownName.isEmpty() && !shownNumber.isEmpty())
        caller = QStringLiteral("%1 (%2)").arg(shownName, shownNumber);
    else if (!shownName.isEmpty() || !shownNumber.isEmpty())
        caller = shownName.isEmpty() ? shownNumber : shownName;
    else
        caller = QStringLiteral("неизвестного абонента");
    const int whole = int(std::lround(std::max(seconds, 0.0)));
    return QStringLiteral("Сообщение от %1, %2, %3:%4")
        .arg(caller, when.toString(QStringLiteral("dd.MM.yyyy HH:mm")))
        .arg(whole / 60)
        .arg(whole % 60, 2, 10, QChar(u'0'));
}

// One message to mail, and what its encoding made of it.
struct MessageForwarder::Encode {
    QString wave, ogg, title, to, account;
    bool small = false;
    QString why;
};

// What the forwarder and the pool share. `owner` is cleared, under the lock, when the forwarder
// goes: what is posted to it before then is dropped with it, and nothing is posted after.
struct MessageForwarder::Queue {
    std::mutex lock;
    std::deque<Encode> waiting;
    bool encoding = false; // a task of the pool is at the queue
    MessageForwarder* owner = nullptr;
};

MessageForwarder::MessageForwarder(Services& services, QString workFolder,
                                   std::function<void(const QString&)> report, QObject* parent)
    : QObject(parent)
    , m_services(services)
    , m_workFolder(std::move(workFolder))
    , m_report(std::move(report))
    , m_queue(std::make_shared<Queue>())
{
    m_queue->owner = this;
}

MessageForwarder::~MessageForwarder()
{
    const std::lock_guard guard(m_queue->lock);
    m_queue->owner = nullptr;
    m_queue->waiting.clear();
}

void MessageForwarder::encodeAll(const std::shared_ptr<Queue>& queue)
{
    std::unique_lock guard(queue->lock);
    while (queue->owner && !queue->waiting.empty()) {
        Encode encode = std::move(queue->waiting.front());
        queue->waiting.pop_front();
        guard.unlock();
        encode.small = EncodeVoiceAsOpus(encode.wave, encode.ogg, &encode.why);
        guard.lock();
        if (MessageForwarder* owner = queue->owner)
            QMetaObject::invokeMethod(
                owner, [owner, encode] { owner->queueMail(encode); }, Qt::QueuedConnection);
        else if (encode.small)
            QFile::remove(encode.ogg);
    }
    queue->encoding = false;
}

void MessageForwarder::forward(const QString& wave, const QString& number, const QString& name,
                               const QDateTime& when, const ForwardingSettings& settings)
{
    Encode encode;
    encode.wave = wave;
    encode.title = ForwardedMessageTitle(number, name, when, WaveSeconds(wave));
    QDir().mkpath(m_workFolder);
    encode.ogg =
        QDir(m_workFolder).filePath(QFileInfo(wave).completeBaseName() + QStringLiteral(".ogg"));
    encode.to = settings.address;
    // Without a chosen mailbox, the first of the mail settings.
    encode.account = settings.account.isEmpty()
                         ? m_services.get<MailOutboxService>().MailAccountAddresses().value(0)
                         : settings.account;
    const std::lock_guard guard(m_queue->lock);
    m_queue->waiting.push_back(std::move(encode));
    if (m_queue->encoding)
        return;
    m_queue->encoding = true;
    QThreadPool::globalInstance()->start([queue = m_queue] { encodeAll(queue); });
}

void MessageForwarder::queueMail(const Encode& encode)
{
    MailToSend mail;
    mail.account = encode.account;
    mail.to = encode.to;
    mail.subject = encode.title;
    mail.body = encode.title + QStringLiteral("\n");
    // Without an encoder the recording goes as it was saved.
    mail.attachments = {encode.small ? encode.ogg : encode.wave};
    if (!encode.small)
        mail.body += QStringLiteral("\nЗапись приложена без сжатия: %1\n").arg(encode.why);
    QString error;
    if (!m_services.get<MailOutboxService>().QueueMail(mail, &error))
        m_report(QStringLiteral("Сообщение не переслано на почту: ") + error);
    if (encode.small)
        QFile::remove(encode.ogg);
}
