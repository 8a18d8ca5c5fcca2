// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Module.h"
#include "platform/dbf/TableLayer.h"

class AppState;

// The layout of the mail account table "mailcfg.dbf": a missing one is made with it.
const dbf::TableLayout& MailConfigTableLayout();

// E-mail: the accounts, reading and sending, under "Связь". The account table is among those
// the main password protects.
class MailModule : public Module {
public:
    explicit MailModule(AppState& app);
    ~MailModule() override;

    QList<ModulePage> createPages(QWidget* window) override;
    QList<SequenceStep> startupSteps() override;

    // Position of the current mail account in mailcfg.dbf.
    int MailCfgPosition() const { return m_mailCfgPosition; }

private:
    AppState& m_app;
    int m_mailCfgPosition = 0;
};
