// SPDX-License-Identifier: GPL-3.0-or-later
#include "telephony/ComputerCall.h"

#include "platform/audio/SoundCard.h"

#include <algorithm>

// The sound card's two ends, shared with the line's sound thread while the call is talked on.
struct ComputerCall::Sound {
    SoundStream speakers;
    SoundCapture microphone;
    // Closed at once: what the caller said last is not played out while the window waits.
    ~Sound() { speakers.close(); }
};

ComputerCall::ComputerCall(LineService& line, std::function<void(const QString&)> report,
                           QObject* parent)
    : QObject(parent)
    , m_line(line)
    , m_report(std::move(report))
{}

ComputerCall::~ComputerCall()
{
    stopTalking();
}

bool ComputerCall::take(std::unique_ptr<LineLease> lease, bool answering, QString* why)
{
    if (!lease || !lease->held()) {
        if (why)
            *why = QStringLiteral("Звонок уже не звонит.");
        return false;
    }
    stopTalking();
    m_lease = std::move(lease);
    m_lease->handOver(*this, LineHolder::Computer);
    emit callStateChanged(true);
    if (!answering) {
        if (!m_lease->refuseBusy(why)) {
            m_lease.reset();
            emit callStateChanged(false);
            return false;
        }
        return true;
    }
    // Answered by the machine a moment ago: the owner takes over the call as it is.
    if (m_lease->connected()) {
        m_lease->stopPlaying();
        m_lease->stopRecording();
        startTalking();
        return true;
    }
    if (!m_lease->answerNow(why)) {
        m_lease.reset();
        emit callStateChanged(false);
        return false;
    }
    return true;
}

bool ComputerCall::answer(std::unique_ptr<LineLease> lease, QString* why)
{
    return take(std::move(lease), true, why);
}

bool ComputerCall::refuse(std::unique_ptr<LineLease> lease, QString* why)
{
    return take(std::move(lease), false, why);
}

bool ComputerCall::answerFromLine(QString* why)
{
    return take(m_line.takeRinging(*this, LineHolder::Computer, why), true, why);
}

bool ComputerCall::refuseFromLine(QString* why)
{
    return take(m_line.takeRinging(*this, LineHolder::Computer, why), false, why);
}

void ComputerCall::lineConnected()
{
    startTalking();
}

void ComputerCall::startTalking()
{
    if (m_sound || !m_lease)
        return;
    auto sound = std::make_shared<Sound>();
    QString error;
    // A computer without speakers or microphone still talks with what it has.
    if (!sound->speakers.start(&error))
        m_report(error);
    if (!sound->microphone.start(&error))
        m_report(error);
    const std::weak_ptr<Sound> weak = sound;
    const bool opened = m_lease->openForTalk(
        [weak](const int16_t* heard, size_t count, std::vector<int16_t>* toSend) {
            const std::shared_ptr<Sound> sound = weak.lock();
            if (!sound)
                return;
            sound->speakers.write(heard, count);
            // What the microphone has not delivered yet is silence.
            const size_t at = toSend->size();
            toSend->resize(at + count, 0);
            sound->microphone.read(toSend->data() + at, count);
        },
        &error);
    if (!opened) {
        m_report(error);
        return;
    }
    m_sound = std::move(sound);
}

void ComputerCall::stopTalking()
{
    if (m_lease)
        m_lease->releaseFaxAudio();
    // The line's sound thread no longer calls the audio: the card can go.
    m_sound.reset();
}

void ComputerCall::lineCallEnded()
{
    stopTalking();
    // The lease ends with the call once this returns.
    m_lease.reset();
    emit callStateChanged(false);
}
