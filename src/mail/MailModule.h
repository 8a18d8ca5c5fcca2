// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Module.h"
#include "platform/dbf/TableLayer.h"

#include <memory>

class AppState;
class MailAccounts;
class MailPage;
class TEmailEditor;
class TTune_Email;
class QWidget;

// The layout of the mail account table "mailcfg.dbf": a missing one is made with it.
const dbf::TableLayout& MailConfigTableLayout();

// E-mail: the accounts, reading and sending, under "Связь". The account table is among those
// the main password protects.
class MailModule : public Module {
public:
    explicit MailModule(AppState& app);
    ~MailModule() override;

    QList<ModulePage> createPages(QWidget* window, const PageHosts& hosts = {}) override;
    QList<SequenceStep> startupSteps() override;
    QList<SequenceStep> closingSteps() override;

    // Position of the current mail account in mailcfg.dbf.
    int MailCfgPosition() const { return m_mailCfgPosition; }
    TTune_Email* settings() const { return m_settings; }
    TEmailEditor* editor() const { return m_editor; }

private:
    void makeMailWindows();
    TEmailEditor& editor();
    void reply();

    AppState& m_app;
    int m_mailCfgPosition = 0;
    std::unique_ptr<MailAccounts> m_accounts;
    QWidget* m_window = nullptr;
    MailPage* m_page = nullptr;
    TTune_Email* m_settings = nullptr;
    TEmailEditor* m_editor = nullptr;
};
