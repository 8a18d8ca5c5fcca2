// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Services.h"
#include "platform/audio/SoundCard.h"
#include "telephony/engine/SipLine.h"

class AppState;
class QWidget;

// The telephone line as the program uses it, on the SIP line: the device named in the Modem
// dialog is one of the SIP accounts of the settings file or "Direct IP", and the line opens on
// it as soon as it is named.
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

    // At start-up the device is named before the window is up, and a SIP core takes a while to
    // start: from holdOpening() on, a device named is only noted, and the line opens at
    // openIfPending(), called once the window is up, or at the first use of the line before that.
    void holdOpening() { m_holdOpening = true; }
    void openIfPending();

    void SetSelectedDevice(const QString& name) override;
    bool SetEnableVoice(bool on) override;
    bool ChooseLineDevice() override;
    int LineComPortNumber() override { return 0; } // no serial port behind a SIP line
    bool ArmAutoAnswer() override;
    bool HangUp() override;
    bool DialLine(const QString& number) override;
    bool OpenLineForFax(FaxAudio audio) override;
    void ReleaseFaxAudio() override { m_line.releaseFaxAudio(); }
    bool PlayOnLine(const QString& wave) override;
    void SetRecordingJournal(const QString& path) override;
    bool RecordFromLine() override;
    bool SaveRecording(const QString& wave, bool overwrite) override;
    bool LineIdle() override { return m_line.LineIdle(); }
    QString LineError() override { return m_error; }
    QString LineState() override;

private:
    bool result(bool ok);
    void openSelected();
    bool fail(const QString& text);
    void announceState();

    AppState& m_app;
    SipLine m_line;
    WavePlayer m_soundCard; // messages played on the computer
    SoundStream m_monitor;  // a recording heard on the computer
    QWidget* m_dialogParent = nullptr;
    QString m_error;
    QString m_openError; // why the selected device is not open
    QString m_announced; // the state last told
    bool m_holdOpening = false;
    bool m_openPending = false;
};
