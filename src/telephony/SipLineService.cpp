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
    connect(&m_line, &SipLine::OnTapiConnect, this, &LineService::OnTapiConnect);
    connect(&m_line, &SipLine::OnTapiDTMF, this, &LineService::OnTapiDTMF);
    connect(&m_line, &SipLine::OnTapiCallerID, this, &LineService::OnTapiCallerID);
    connect(&m_line, &SipLine::OnTapiWaveNotify, this, &LineService::OnTapiWaveNotify);
    connect(&m_line, &SipLine::OnTapiPortOpen, this, &LineService::OnTapiPortOpen);
    connect(&m_line, &SipLine::OnTapiPortClose, this, &LineService::OnTapiPortClose);
    connect(&m_line, &SipLine::callClosed, this, &LineService::CallClosed);
    connect(&m_line, &SipLine::registrationChanged, this, [this] { announceState(); });
    m_line.setVoice(EnableVoice);
    // A recording is heard on the sound card while it runs, when the Phone dialog says so.
    m_line.setRecordingListener(
        [this](const int16_t* heard, size_t count) { m_monitor.write(heard, count); });
    connect(&m_line, &SipLine::OnTapiWaveNotify, this, [this](WaveNotify what) {
        if (what == WaveNotify::RecordClosed)
            m_monitor.stop();
    });
    // A wave played on the sound card ends as one played on the line does.
    connect(&m_soundCard, &WavePlayer::finished, this, [this] {
        emit OnTapiWaveNotify(WaveNotify::PlayDone);
        emit OnTapiWaveNotify(WaveNotify::PlayClosed);
    });
    connect(&m_soundCard, &WavePlayer::failed, this, [this](const QString& error) {
        m_error = error;
        emit OnTapiWaveNotify(WaveNotify::PlayClosed);
    });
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

bool SipLineService::result(bool ok)
{
    m_error = ok ? QString() : m_line.error();
    return ok;
}

bool SipLineService::fail(const QString& text)
{
    m_error = text;
    return false;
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

bool SipLineService::ArmAutoAnswer()
{
    openIfPending();
    if (!m_line.isOpen())
        return fail(LineState());
    return result(m_line.ArmAutoAnswer(AnswerOnRing));
}

bool SipLineService::HangUp()
{
    openIfPending();
    return result(m_line.HangUp());
}

bool SipLineService::DialLine(const QString& number)
{
    openIfPending();
    return result(m_line.DialLine(number));
}

bool SipLineService::OpenLineForFax(FaxAudio audio)
{
    openIfPending();
    return result(m_line.OpenLineForFax(std::move(audio)));
}

bool SipLineService::PlayOnLine(const QString& wave)
{
    openIfPending();
    if (PlayThroughSoundCard) {
        QString error;
        return m_soundCard.play(wave, &error) ? result(true) : fail(error);
    }
    return result(m_line.PlayOnLine(wave));
}

void SipLineService::SetRecordingJournal(const QString& path)
{
    m_line.setRecordingJournal(path);
}

bool SipLineService::RecordFromLine()
{
    openIfPending();
    // The monitor is ready before the line's sound thread hands it the first of the recording.
    // A computer without a sound card still records the message: only the listening is lost.
    QString unheard;
    if (MonitorThroughSoundCard)
        m_monitor.start(&unheard);
    if (!m_line.RecordFromLine(MaxMessageSeconds)) {
        m_monitor.stop();
        return result(false);
    }
    return result(true);
}

bool SipLineService::SaveRecording(const QString& wave, bool overwrite)
{
    return result(m_line.SaveRecording(wave, overwrite));
}
