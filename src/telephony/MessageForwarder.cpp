// SPDX-License-Identifier: GPL-3.0-or-later
#include "telephony/MessageForwarder.h"

#include "core/Forwarding.h"
#include "core/Services.h"
#include "telephony/engine/VoiceEncoder.h"
#include "telephony/engine/WaveFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>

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

MessageForwarder::MessageForwarder(Services& services, QString workFolder,
                                   std::function<void(const QString&)> report, QObject* parent)
    : QObject(parent)
    , m_services(services)
    , m_workFolder(std::move(workFolder))
    , m_report(std::move(report))
{
    m_encoders.setMaxThreadCount(1);
}

MessageForwarder::~MessageForwarder()
{
    m_encoders.waitForDone();
}

void MessageForwarder::waitForDone()
{
    m_encoders.waitForDone();
    QCoreApplication::sendPostedEvents(this);
}

void MessageForwarder::forward(const QString& wave, const QString& number, const QString& name,
                               const QDateTime& when, const ForwardingSettings& settings)
{
    const double seconds = WaveSeconds(wave);
    const QString title = ForwardedMessageTitle(number, name, when, seconds);
    QDir().mkpath(m_workFolder);
    const QString ogg =
        QDir(m_workFolder).filePath(QFileInfo(wave).completeBaseName() + QStringLiteral(".ogg"));
    const QString to = settings.address;
    // Without a chosen mailbox, the first of the mail settings.
    const QString account =
        settings.account.isEmpty()
            ? m_services.get<MailOutboxService>().MailAccountAddresses().value(0)
            : settings.account;
    m_encoders.start([this, wave, ogg, title, to, account] {
        QString why;
        const bool small = EncodeVoiceAsOpus(wave, ogg, &why);
        QMetaObject::invokeMethod(
            this,
            [this, wave, ogg, title, to, account, small, why] {
                MailToSend mail;
                mail.account = account;
                mail.to = to;
                mail.subject = title;
                mail.body = title + QStringLiteral("\n");
                // Without an encoder the recording goes as it was saved.
                mail.attachments = {small ? ogg : wave};
                if (!small)
                    mail.body += QStringLiteral("\nЗапись приложена без сжатия: %1\n").arg(why);
                QString error;
                if (!m_services.get<MailOutboxService>().QueueMail(mail, &error))
                    m_report(QStringLiteral("Сообщение не переслано на почту: ") + error);
                if (small)
                    QFile::remove(ogg);
            },
            Qt::QueuedConnection);
    });
}
