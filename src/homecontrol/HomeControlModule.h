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
    // The outputs on the network connect to their broker.
    void windowReady() override;

    bool TogglePad(int n, QString* why) override;
    void InvertKeyLook(const QString& key) override;
    QString PadLabel(int n) override;
    bool PadOutputOn(int n) override;
    void SwitchPad(int n, PadSwitchDone done) override;
    PadOutputState PadOutput(int n) override;

    // A change of the outputs' state, while nobody may be at the computer: a line of the pad's
    // log ("pult.log" in the program's folder), and a desktop notice when it is bad news.
    void ReportPadEvent(const QString& text, bool trouble);
    QString eventLogFile() const;

private:
    AppState& m_app;
    Services& m_services;
    QPointer<PadPage> m_padPage;
    QPointer<CameraPage> m_cameraPage;
};
