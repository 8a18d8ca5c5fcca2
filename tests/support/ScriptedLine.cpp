// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ScriptedLine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace {

bool Fail(QString* why, const QString& text)
{
    if (why)
        *why = text;
    return false;
}

} // namespace

ScriptedLine::ScriptedLine()
{
    EnableVoice = true;
}

bool ScriptedLine::readyForVoice(QString* why) const
{
    if (!m_connected)
        return Fail(why, u"На линии нет разговора."_s);
    if (m_playingNow)
        return Fail(why, u"Линия занята проигрыванием."_s);
    if (m_recordingNow)
        return Fail(why, u"Линия занята записью."_s);
    return true;
}

void ScriptedLine::ring(const QString& number, const QString& name)
{
    // The line takes one call at a time: a second caller hears busy.
    if (m_inCall)
        return;
    m_inCall = true;
    m_incoming = true;
    m_connected = false;
    ++m_call;
    callArrived(number, name);
    if (m_answers && !ringsThrough)
        answer();
}

void ScriptedLine::answer()
{
    if (!m_inCall || m_connected || (m_incoming && !m_answers))
        return;
    m_connected = true;
    callConnected();
}

void ScriptedLine::connectedCallOnLine()
{
    m_inCall = true;
    m_incoming = true;
    m_connected = true;
    ++m_call;
    callArrived(QString(), QString());
    callConnected();
}

void ScriptedLine::press(const QString& keys)
{
    for (const QChar key : keys) {
        if (!m_connected || m_faxMode)
            return;
        if (m_playingNow) {
            m_playingNow = false;
            waveNotified(WaveNotify::PlayClosed);
        }
        keyHeard(key);
    }
}

void ScriptedLine::finishPlaying()
{
    if (!m_playingNow)
        return;
    m_playingNow = false;
    waveNotified(WaveNotify::PlayDone);
    waveNotified(WaveNotify::PlayClosed);
}

void ScriptedLine::finishRecording()
{
    if (!m_recordingNow)
        return;
    m_recordingNow = false;
    waveNotified(WaveNotify::RecordDataReady);
    waveNotified(WaveNotify::RecordClosed);
}

void ScriptedLine::hangUpFar()
{
    if (m_inCall)
        endCall();
}

void ScriptedLine::stopAll()
{
    // What the line ends by itself is not what the program told it.
    if (m_playingNow) {
        m_playingNow = false;
        waveNotified(WaveNotify::PlayClosed);
    }
    if (m_recordingNow) {
        m_recordingNow = false;
        waveNotified(WaveNotify::RecordDataReady);
        waveNotified(WaveNotify::RecordClosed);
    }
}

void ScriptedLine::endCall()
{
    m_inCall = false;
    m_connected = false;
    m_incoming = false;
    m_faxMode = false;
    stopAll();
    callClosed();
}

void ScriptedLine::deliverQueued()
{
    QCoreApplication::sendPostedEvents(this);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

bool ScriptedLine::doArm(QString* why)
{
    done << u"arm"_s;
    if (armFailures-- > 0)
        return Fail(why, u"Линия не открыта."_s);
    m_answers = true;
    return true;
}

void ScriptedLine::doDisarm()
{
    done << u"disarm"_s;
    m_answers = false;
}

bool ScriptedLine::doHangUp(QString* why)
{
    done << u"hangup"_s;
    m_answers = false;
    if (m_playingNow) {
        m_playingNow = false;
        waveNotified(WaveNotify::PlayClosed);
    }
    if (hangUpFails)
        return Fail(why, u"Линия не отвечает."_s);
    // The SIP line lets go of a call at its next round.
    if (m_inCall && endsWhenHungUp) {
        const quint64 call = m_call;
        QMetaObject::invokeMethod(
            this,
            [this, call] {
                if (m_inCall && m_call == call)
                    endCall();
            },
            Qt::QueuedConnection);
    }
    return true;
}

bool ScriptedLine::doDial(const QString& number, QString* why)
{
    done << u"dial "_s + number;
    if (dialFails)
        return Fail(why, u"Вызов не удался."_s);
    if (m_inCall)
        return Fail(why, u"Линия занята."_s);
    m_inCall = true;
    m_incoming = false;
    m_connected = false;
    ++m_call;
    return true;
}

bool ScriptedLine::doOpenForFax(FaxAudio fax, QString* why)
{
    Q_UNUSED(why);
    done << u"fax"_s;
    doStopPlaying();
    audio = std::move(fax);
    m_faxMode = true;
    QMetaObject::invokeMethod(
        this, [this] { portOpened(); }, Qt::QueuedConnection);
    return true;
}

bool ScriptedLine::doOpenForTalk(FaxAudio talk, QString* why)
{
    Q_UNUSED(why);
    done << u"talk"_s;
    doStopPlaying();
    audio = std::move(talk);
    return true;
}

bool ScriptedLine::ringingCallDoes(const QString& what, void (ScriptedLine::*then)(), QString* why)
{
    if (!m_inCall || m_connected || !m_incoming)
        return Fail(why, u"Звонок уже не звонит."_s);
    done << what;
    // The SIP line does it at its next round, to the call that rang.
    const quint64 call = m_call;
    QMetaObject::invokeMethod(
        this,
        [this, call, then] {
            if (m_inCall && m_call == call && !m_connected)
                (this->*then)();
        },
        Qt::QueuedConnection);
    return true;
}

void ScriptedLine::connectRinging()
{
    m_connected = true;
    callConnected();
}

bool ScriptedLine::doAnswerNow(QString* why)
{
    return ringingCallDoes(u"answer now"_s, &ScriptedLine::connectRinging, why);
}

bool ScriptedLine::doRefuseBusy(QString* why)
{
    return ringingCallDoes(u"busy"_s, &ScriptedLine::endCall, why);
}

void ScriptedLine::doReleaseFaxAudio()
{
    done << u"release fax"_s;
    audio = nullptr;
}

bool ScriptedLine::doPlay(const QString& wave, QString* why)
{
    if (!readyForVoice(why))
        return false;
    done << u"play "_s + wave;
    if (wave == missing)
        return Fail(why, u"Нет звукового файла."_s);
    m_playingNow = true;
    return true;
}

void ScriptedLine::doStopPlaying()
{
    if (!m_playingNow)
        return;
    done << u"stop playing"_s;
    m_playingNow = false;
    waveNotified(WaveNotify::PlayClosed);
}

bool ScriptedLine::doRecord(const RecordRequest& request, QString* why)
{
    if (!readyForVoice(why))
        return false;
    done << u"record %1"_s.arg(request.maxSeconds) +
                (request.monitorOnSoundCard ? u" monitored"_s : QString());
    if (!request.journalPath.isEmpty())
        journals << request.journalPath;
    m_recordingNow = true;
    return true;
}

void ScriptedLine::doStopRecording()
{
    if (!m_recordingNow)
        return;
    done << u"stop recording"_s;
    m_recordingNow = false;
    waveNotified(WaveNotify::RecordDataReady);
    waveNotified(WaveNotify::RecordClosed);
}

bool ScriptedLine::saveAs(const QString& wave, bool overwrite, QString* why)
{
    done << u"save "_s + wave + (overwrite ? u" over"_s : QString());
    if (!unwritable.isEmpty() && wave.startsWith(unwritable))
        return Fail(why, u"Папка не принимает файлов."_s);
    if (wave.startsWith(u"/data/"_s))
        return true;
    // A real folder gets a real file, as the line writes it.
    QFile file(wave);
    if (file.open(QIODevice::WriteOnly) && file.write("RIFF") == 4)
        return true;
    return Fail(why, file.errorString());
}

void ScriptedLine::doSaveRecording(const SaveRequest& request, LineLease::SaveDone saved)
{
    // At once, as a line whose disk is never slow.
    SaveResult result;
    if (!request.wave.isEmpty() && saveAs(request.wave, request.overwrite, &result.why))
        result.wave = request.wave;
    QString unused;
    if (result.wave.isEmpty() && !request.fallback.isEmpty() &&
        QDir().mkpath(QFileInfo(request.fallback).path()) &&
        saveAs(request.fallback, request.overwrite, &unused))
        result.wave = request.fallback;
    if (!result.wave.isEmpty() && request.beside)
        result.besideError = request.beside(result.wave);
    saved(result);
}
