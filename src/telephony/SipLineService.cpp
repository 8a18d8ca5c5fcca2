// SPDX-License-Identifier: GPL-3.0-or-later
#include "telephony/SipLineService.h"

#include "core/AppState.h"
#include "telephony/DeviceSelection.h"
#include "ui/prompts/Prompter.h"

#include <QDir>

SipLineService::SipLineService(AppState& app)
    : m_app(app)
    , m_line(QDir(app.paths.TempFolder).filePath(QStringLiteral("line")))
{
    // The line's events, in its order, go to the holder of the line.
    connect(&m_line, &SipLine::OnTapiCallerID, this, &SipLineService::callArrived);
    connect(&m_line, &SipLine::OnTapiConnect, this, &SipLineService::callConnected);
    connect(&m_line, &SipLine::OnTapiDTMF, this, &SipLineService::keyHeard);
    connect(&m_line, &SipLine::OnTapiWaveNotify, this, [this](WaveNotify what) {
        if (what == WaveNotify::RecordClosed)
            m_monitor.stop();
        waveNotified(what);
    });
    connect(&m_line, &SipLine::OnTapiPortOpen, this, &SipLineService::portOpened);
    connect(&m_line, &SipLine::callClosed, this, &SipLineService::callClosed);
    connect(&m_line, &SipLine::registrationChanged, this, [this] { announceState(); });
    m_line.setVoice(EnableVoice);
    // A recording is heard on the sound card while it runs, when the Phone dialog says so.
    m_line.setRecordingListener(
        [this](const int16_t* heard, size_t count) { m_monitor.write(heard, count); });
}

SipLineService::~SipLineService()
{
    // The monitor goes before the line: the line's sound thread lets go of it first.
    m_line.setRecordingListener({});
}

void SipLineService::announceState()
{
    const QString state = LineState();
    if (state == m_announced)
        return;
    m_announced = state;
    emit LineStateChanged(state);
}

bool SipLineService::result(bool ok, QString* why)
{
    if (!ok && why)
        *why = m_line.error();
    return ok;
}

void SipLineService::SetSelectedDevice(const QString& name)
{
    SelectedDevice = name;
    m_openError.clear();
    if (m_holdOpening) {
        m_openPending = true;
        announceState();
        return;
    }
    openSelected();
}

void SipLineService::openIfPending()
{
    m_holdOpening = false;
    if (!m_openPending)
        return;
    m_openPending = false;
    openSelected();
}

void SipLineService::openSelected()
{
    const QString device = SelectedDevice.trimmed();
    if (device.isEmpty()) {
        m_line.close();
        announceState();
        return;
    }
    SipAccount account;
    bool found = false;
    if (device == kDirectIpDevice) {
        account = LoadDirectIpDevice(m_app.paths.IniFile);
        found = true;
    } else {
        QList<SipAccount> accounts;
        QString unreadable;
        LoadSipAccounts(m_app.paths.IniFile, m_app.secrets, &accounts, &unreadable);
        for (const SipAccount& candidate : accounts) {
            if (candidate.name == device) {
                account = candidate;
                found = true;
            }
        }
    }
    if (!found) {
        m_line.close();
        m_openError = QStringLiteral("устройства «%1» нет среди учётных записей SIP").arg(device);
    } else if (!m_line.open(account)) {
        m_openError = m_line.error();
    }
    announceState();
}

QString SipLineService::LineState()
{
    if (SelectedDevice.trimmed().isEmpty())
        return QStringLiteral("не выбрана");
    if (m_openPending)
        return QStringLiteral("%1: открывается…").arg(SelectedDevice);
    if (!m_openError.isEmpty())
        return QStringLiteral("%1: %2").arg(SelectedDevice, m_openError);
    return QStringLiteral("%1: %2").arg(SelectedDevice, m_line.registrationText());
}

bool SipLineService::lineAvailable() const
{
    return !SelectedDevice.trimmed().isEmpty() && !m_openPending && m_openError.isEmpty() &&
           m_line.isOpen() && m_line.registration() != LineRegistration::Failed;
}

bool SipLineService::SetEnableVoice(bool on)
{
    EnableVoice = on;
    m_line.setVoice(on);
    return true;
}

bool SipLineService::ChooseLineDevice()
{
    openIfPending();
    DeviceSelection dialog(m_app.paths.IniFile, m_app.secrets, SelectedDevice, LineState(),
                           m_dialogParent);
    connect(this, &LineService::LineStateChanged, &dialog, &DeviceSelection::showLineState);
    if (Prompter::current().execDialog(dialog) != QDialog::Accepted)
        return false;
    SetSelectedDevice(dialog.chosenDevice());
    return true;
}

bool SipLineService::doArm(QString* why)
{
    openIfPending();
    if (!m_line.isOpen()) {
        if (why)
            *why = LineState();
        return false;
    }
    return result(m_line.ArmAutoAnswer(AnswerOnRing), why);
}

void SipLineService::doDisarm()
{
    // The SIP line stops waiting for calls as it hangs up; without a call that is all it does.
    if (m_line.LineIdle())
        m_line.HangUp();
}

bool SipLineService::doHangUp(QString* why)
{
    openIfPending();
    return result(m_line.HangUp(), why);
}

bool SipLineService::doDial(const QString& number, QString* why)
{
    openIfPending();
    return result(m_line.DialLine(number), why);
}

bool SipLineService::doOpenForFax(FaxAudio audio, QString* why)
{
    openIfPending();
    return result(m_line.OpenLineForFax(std::move(audio)), why);
}

bool SipLineService::doOpenForTalk(FaxAudio audio, QString* why)
{
    return result(m_line.OpenLineForTalk(std::move(audio)), why);
}

bool SipLineService::doAnswerNow(QString* why)
{
    return result(m_line.AnswerNow(), why);
}

bool SipLineService::doRefuseBusy(QString* why)
{
    return result(m_line.RefuseBusy(), why);
}

bool SipLineService::doPlay(const QString& wave, QString* why)
{
    openIfPending();
    return result(m_line.PlayOnLine(wave), why);
}

bool SipLineService::doRecord(const RecordRequest& request, QString* why)
{
    openIfPending();
    m_line.setRecordingJournal(request.journalPath);
    // The monitor is ready before the line's sound thread hands it the first of the recording.
    // A computer without a sound card still records the message: only the listening is lost.
    QString unheard;
    if (request.monitorOnSoundCard)
        m_monitor.start(&unheard);
    if (!m_line.RecordFromLine(request.maxSeconds)) {
        m_monitor.stop();
        return result(false, why);
    }
    return true;
}

void SipLineService::doSaveRecording(const SaveRequest& request, LineLease::SaveDone done)
{
    m_line.SaveRecording(request, std::move(done));
}
