// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Services.h"
#include "platform/audio/SoundCard.h"
#include "telephony/engine/SipLine.h"

class AppState;
class QWidget;

// The telephone line as the program uses it, on the SIP line: the device named in the Modem
// dialog is one of the SIP accounts of the settings file or "Direct IP", and the line opens on
// it as soon as it is named. The SIP line's events go to the holder of the line.
class SipLineService : public LineService {
    Q_OBJECT
public:
    explicit SipLineService(AppState& app);
    ~SipLineService() override;

    // The window the device selection dialog belongs to.
    void setDialogParent(QWidget* parent) { m_dialogParent = parent; }
    SipLine& line()
    {
        openIfPending();
        return m_line;
    }
    // The line as it is, a device still waiting to open left waiting (to connect to it).
    SipLine& lineAsItIs() { return m_line; }

    // At start-up the device is named before the window is up, and a SIP core takes a while to
    // start: from holdOpening() on, a device named is only noted, and the line opens at
    // openIfPending(), called once the window is up, or at the first use of the line before that.
    void holdOpening() { m_holdOpening = true; }
    void openIfPending();

    void SetSelectedDevice(const QString& name) override;
    bool SetEnableVoice(bool on) override;
    bool ChooseLineDevice() override;
    int LineComPortNumber() override { return 0; } // no serial port behind a SIP line
    QString LineState() override;
    // The line can take calls: a device is named, its line is open and, with a registrar, the
    // registration has not failed. Changes come with LineStateChanged.
    bool lineAvailable() const;

protected:
    bool doArm(QString* why) override;
    void doDisarm() override;
    bool doHangUp(QString* why) override;
    bool doDial(const QString& number, QString* why) override;
    bool doOpenForFax(FaxAudio audio, QString* why) override;
    bool doOpenForTalk(FaxAudio audio, QString* why) override;
    bool doAnswerNow(QString* why) override;
    bool doRefuseBusy(QString* why) override;
    void doReleaseFaxAudio() override { m_line.releaseFaxAudio(); }
    bool doPlay(const QString& wave, QString* why) override;
    void doStopPlaying() override { m_line.stopPlaying(); }
    bool doRecord(const RecordRequest& request, QString* why) override;
    void doStopRecording() override { m_line.stopRecording(); }
    void doSaveRecording(const SaveRequest& request, LineLease::SaveDone done) override;
    bool doLineIdle() const override { return m_line.LineIdle(); }

private:
    // The line's answer, with its reason when it refused.
    bool result(bool ok, QString* why);
    void openSelected();
    void announceState();

    AppState& m_app;
    SipLine m_line;
    SoundStream m_monitor; // a recording heard on the computer
    QWidget* m_dialogParent = nullptr;
    QString m_openError; // why the selected device is not open
    QString m_announced; // the state last told
    bool m_holdOpening = false;
    bool m_openPending = false;
};
