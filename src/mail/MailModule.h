// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Module.h"
#include "core/Services.h"
#include "mail/engine/Outbox.h"
#include "platform/dbf/TableLayer.h"

#include <QTimer>

#include <memory>

class AppState;
class MailPage;
class MailSettings;
class SmtpClient;
class TEmailEditor;
class TTune_Email;
class QWidget;

// The layout of the mail account table "mailcfg.dbf": a missing one is made with it.
const dbf::TableLayout& MailConfigTableLayout();

// E-mail: the accounts, reading and sending, under "Связь", and the outbox through which the
// rest of the program sends mail. The account table is among those the main password protects.
class MailModule : public Module, public MailOutboxService {
public:
    MailModule(AppState& app, Services& services);
    ~MailModule() override;

    QList<ModulePage> createPages(QWidget* window, const PageHosts& hosts = {}) override;
    QList<SequenceStep> startupSteps() override;
    QList<SequenceStep> closingSteps() override;

    // Position of the current mail account in mailcfg.dbf.
    int MailCfgPosition() const { return m_mailCfgPosition; }
    // The mail settings in force, and their dialog (made at start, step 9).
    MailSettings& settings() const { return *m_settings; }
    TTune_Email* settingsDialog() const { return m_settingsDialog; }
    TEmailEditor* editor() const { return m_editor; }

    QStringList MailAccountAddresses() override;
    bool QueueMail(const MailToSend& mail, QString* why) override;
    // The outbox's timer (every minute): sends what is due, one mail after another, without
    // waiting; the round ends when the server has answered for the last. Public for tests.
    void sendOutbox();
    Outbox& outbox() { return *m_outbox; }

private:
    void sendNextOfRound();
    void outboxAttemptFailed(const Outbox::Entry& entry, const QString& error);
    void makeMailWindows();
    TEmailEditor& editor();
    void reply();

    AppState& m_app;
    Services& m_services;
    std::unique_ptr<Outbox> m_outbox;
    QTimer m_outboxTimer;
    bool m_sending = false;
    bool m_sendAgain = false;
    QList<Outbox::Entry> m_round; // what is still to go in the round under way
    QDateTime m_roundTime;        // when the round began
    int m_mailCfgPosition = 0;
    std::unique_ptr<MailSettings> m_settings;
    std::unique_ptr<SmtpClient> m_smtp; // the outbox's
    QWidget* m_window = nullptr;
    MailPage* m_page = nullptr;
    TTune_Email* m_settingsDialog = nullptr;
    TEmailEditor* m_editor = nullptr;
};
