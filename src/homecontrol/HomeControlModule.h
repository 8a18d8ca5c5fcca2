// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Module.h"
#include "core/Services.h"

#include <QPointer>

class AppState;
class CameraPage;
class PadPage;

// Home control: the control pad and the web camera under "Управление". It offers the pad's
// outputs to the other subsystems.
class HomeControlModule : public Module, public ControlPadService {
public:
    HomeControlModule(AppState& app, Services& services);
    ~HomeControlModule() override;

    QList<ModulePage> createPages(QWidget* window, const PageHosts& hosts = {}) override;
    QList<SequenceStep> startupSteps() override;

    bool TogglePad(int n, QString* why) override;
    void InvertKeyLook(const QString& key) override;
    QString PadLabel(int n) override;
    bool PadOutputOn(int n) override;

private:
    AppState& m_app;
    Services& m_services;
    QPointer<PadPage> m_padPage;
    QPointer<CameraPage> m_cameraPage;
};
