// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Services.h"

#include <QFile>
#include <QList>
#include <QStringList>

#include <functional>
#include <vector>

// Services that only note what they were asked, for tests that look at one subsystem's use of
// another's.
struct RecordingNotifications : NotificationService {
    QStringList announced;
    QStringList starts;
    QList<std::function<void()>> reminderOpens; // what a click on each reminder's notice does
    int settingsShown = 0;
    void AnnounceReminder(const QString& subject, const QString& start,
                          std::function<void()> open) override
    {
        announced << subject;
        starts << start;
        reminderOpens << std::move(open);
    }
    bool ShowNotificationSettings() override
    {
        ++settingsShown;
        return true;
    }
    QStringList notices; // "summary: body"
    void PostNotice(const QString& summary, const QString& body) override
    {
        notices << summary + QStringLiteral(": ") + body;
    }
    // Notices with buttons: "summary [id id ...]", with what was given, and those withdrawn.
    struct ActionNotice {
        QString summary;
        QByteArray image;
        QStringList actions;
        std::function<void(const QString&)> chosen;
    };
    QList<ActionNotice> actionNotices;
    QList<quint32> withdrawn;
    quint32 PostActionNotice(const QString& summary, const QString& body, const QByteArray& image,
                             const std::vector<NoticeAction>& actions,
                             std::function<void(const QString& id)> chosen) override
    {
        Q_UNUSED(body);
        ActionNotice notice{summary, image, {}, std::move(chosen)};
        for (const NoticeAction& action : actions)
            notice.actions << action.id;
        actionNotices << notice;
        return quint32(actionNotices.size());
    }
    void WithdrawNotice(quint32 id) override { withdrawn << id; }
    // Notices that lead somewhere are among `notices` too; here with what their clicks do.
    struct OpenableNotice {
        QString summary;
        QString body;
        std::function<void()> open;
        std::vector<NoticeButton> buttons;
    };
    QList<OpenableNotice> openable;
    void PostOpenableNotice(const QString& summary, const QString& body, std::function<void()> open,
                            std::vector<NoticeButton> buttons) override
    {
        PostNotice(summary, body);
        openable << OpenableNotice{summary, body, std::move(open), std::move(buttons)};
    }
    // The user clicks a button of the last notice, while it is up.
    bool choose(const QString& action)
    {
        const quint32 id = quint32(actionNotices.size());
        if (id == 0 || withdrawn.contains(id) || !actionNotices.last().chosen)
            return false;
        const auto chosen = std::move(actionNotices.last().chosen);
        actionNotices.last().chosen = nullptr;
        chosen(action);
        return true;
    }
};

struct RecordingWarningSound : WarningSoundService {
    int played = 0;
    int messageSounds = 0;
    QStringList files;
    bool filesPlay = true; // whether a file can be played
    void PlayWarningSound() override { ++played; }
    void PlayMessageSound() override { ++messageSounds; }
    bool PlaySoundFile(const QString& path) override
    {
        files << path;
        return filesPlay;
    }
};

struct RecordingSpeech : SpeechService {
    bool available = true;
    QStringList spoken;
    bool SpeechAvailable() override { return available; }
    void Speak(const QString& text) override { spoken << text; }
};

// An outbox that keeps what it was given, with the attachments' bytes as they were then.
struct RecordingOutbox : MailOutboxService {
    struct Kept {
        MailToSend mail;
        QList<QByteArray> attachments;
    };
    QList<Kept> kept;
    QStringList MailAccountAddresses() override { return {QStringLiteral("owner@test")}; }
    bool QueueMail(const MailToSend& mail, QString*) override
    {
        Kept one{mail, {}};
        for (const QString& path : mail.attachments) {
            QFile file(path);
            one.attachments << (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
        }
        kept << one;
        return true;
    }
};

// The tray as far as a test looks at it: what it was last told, and how often.
struct RecordingTray : TrayService {
    QList<AnsweringLight> lights;
    QList<int> messageCounts; // the number of new messages at each telling
    QList<int> faxCounts;
    std::vector<WaitingItem> messages; // as last told
    std::vector<WaitingItem> faxes;
    void ShowAnswering(AnsweringLight light) override { lights << light; }
    void ShowWaiting(WaitingKind kind, std::vector<WaitingItem> items) override
    {
        (kind == WaitingKind::Messages ? messageCounts : faxCounts) << int(items.size());
        (kind == WaitingKind::Messages ? messages : faxes) = std::move(items);
    }
    QStringList titles(WaitingKind kind) const
    {
        QStringList shown;
        for (const WaitingItem& item : kind == WaitingKind::Messages ? messages : faxes)
            shown << item.title;
        return shown;
    }
};
