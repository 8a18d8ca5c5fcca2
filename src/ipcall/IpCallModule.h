// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Module.h"

#include <QPointer>

#include <memory>

class AppState;
class TTune_VoIP;
class VoipCalls;
class VoipPage;
class VoipSettings;

// Calls over IP, under "Связь": the "VoIP" page, its settings dialog and the IP phone, a SIP user
// agent of its own on the port of the settings' [VOIP] SipPort (5062 unless set).
class IpCallModule : public Module {
public:
    explicit IpCallModule(AppState& app);
    ~IpCallModule() override;

    QList<ModulePage> createPages(QWidget* window, const PageHosts& hosts = {}) override;
    QList<SequenceStep> startupSteps() override;
    QList<SequenceStep> closingSteps() override;
    void windowReady() override;

private:
    AppState& m_app;
    QWidget* m_window = nullptr;
    QPointer<VoipPage> m_page;
    std::unique_ptr<VoipSettings> m_settings;
    QPointer<TTune_VoIP> m_dialog;
    std::unique_ptr<VoipCalls> m_calls;
};
