// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Module.h"

#include <QPointer>

#include <memory>

class AppState;
class IcqPage;
class IcqSession;
class IcqSettings;
class Services;
class TTune_ICQ;

// The ICQ messenger, under "Связь": its page, its settings dialog and the session with the
// service. The contact list is kept in "dvorlin.icq" between runs.
class MessengerModule : public Module {
public:
    MessengerModule(AppState& app, Services& services);
    ~MessengerModule() override;

    QList<ModulePage> createPages(QWidget* window, const PageHosts& hosts = {}) override;
    QList<SequenceStep> startupSteps() override;
    QList<SequenceStep> closingSteps() override;
    void windowShown() override;

private:
    AppState& m_app;
    Services& m_services;
    QWidget* m_window = nullptr;
    QPointer<IcqPage> m_page;
    std::unique_ptr<IcqSettings> m_settings;
    QPointer<TTune_ICQ> m_dialog;
    std::unique_ptr<IcqSession> m_session;
    bool m_contactsLoaded = false;
};
