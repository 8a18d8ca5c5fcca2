// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Module.h"
#include "core/Services.h"

#include <QPointer>

class AppState;
class CameraPage;
class PadPage;
struct GuardEvent;

// Home control: the control pad and the web camera under "Управление". It offers the pad's
// outputs and the camera's guard to the other subsystems, and tells the owner of what the guard
// sees: a line of its log, a desktop notice that leads to the camera, a mail with the pictures.
class HomeControlModule : public Module, public ControlPadService, public GuardService {
public:
    HomeControlModule(AppState& app, Services& services);
    ~HomeControlModule() override;

    QList<ModulePage> createPages(QWidget* window, const PageHosts& hosts = {}) override;
    QList<SequenceStep> startupSteps() override;
    // The outputs on the network connect to their broker; the guard that was on comes back on.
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

    bool GuardAvailable() override;
    bool GuardOn() override;
    void SwitchGuard(bool on, const QString& who) override;
    QString GuardStateText() override;

    // What the guard saw or what stands in its way: a line of its log ("events.log" beside its
    // pictures), and a desktop notice when `notice`.
    void ReportGuardEvent(const QString& text, bool notice);
    QString guardLogFile() const;

private:
    void attachGuard();
    void noticeGuardEvent(const GuardEvent& event);
    void mailGuardEvents(const QList<GuardEvent>& events);

    AppState& m_app;
    Services& m_services;
    QPointer<PadPage> m_padPage;
    QPointer<CameraPage> m_cameraPage;
};
