// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Line.h"

namespace {

// Shares one telephone line among its users by numbered leases. A LineLease asks the backend,
// through the do... operations, only while its number is the one in m_lease; saving a recording is
// the exception. The backend's events come back through callArrived, callConnected, waveNotified
// and callClosed, which update the call's state and then tell the holder. Holders may release,
// play or dial from inside these callbacks, so state is changed before a callback runs and the
// lease is checked again after it.
const QString kNoLine = QStringLiteral("Линия не настроена.");

// Returns false whatever happens, so that a refusal is one return statement; `why` may be null.
bool Fail(QString* why, const QString& text)
{
    if (why)
        *why = text;
    return false;
}

// "Линия занята: автоответчик": why a holder's line is not to be had.
QString BusyWith(LineHolder holder)
{
    return QStringLiteral("Линия занята: ") + LineHolderName(holder);
}

} // namespace

QString LineHolderName(LineHolder holder)
{
    switch (holder) {
    case LineHolder::None:
        return QStringLiteral("никто");
    case LineHolder::Answering:
        return QStringLiteral("автоответчик");
    case LineHolder::Dialer:
        return QStringLiteral("набор номера");
    case LineHolder::Fax:
        return QStringLiteral("факс");
    case LineHolder::Computer:
        return QStringLiteral("разговор на компьютере");
    }
    return QString();
}

// The lease.

LineLease::LineLease(LineService& line, quint64 id)
    : m_line(&line)
    , m_id(id)
{}

// Letting go of the object gives the line back, and hangs up a call of its own. After release() or
// the call's end this does nothing, as the number is no longer held.
LineLease::~LineLease()
{
    release();
}

// m_line turns null when the service is destroyed. Numbers are not handed out again, so an old
// lease stays unheld when someone else takes the line.
bool LineLease::held() const
{
    return m_line && m_line->held(m_id);
}

bool LineLease::refused(QString* why) const
{
    if (held())
        return false;
    // Fail returns false, and the negation turns it into "yes, refused".
    return !Fail(why, QStringLiteral("Линия уже не у этого звонка."));
}

bool LineLease::inCall() const
{
    return m_line && m_line->callOf(m_id);
}

bool LineLease::connected() const
{
    // The backend may have lost the call before it has told its end.
    return inCall() && m_line->m_callConnected && !m_line->doLineIdle();
}

bool LineLease::play(const QString& wave, std::function<void(bool)> done, QString* why)
{
    if (refused(why))
        return false;
    if (m_line->m_playing)
        return Fail(why, QStringLiteral("Линия занята проигрыванием."));
    if (!m_line->doPlay(wave, why))
        return false;
    // Noted only once the backend has accepted the wave, so a refused play leaves nothing pending.
    // An end told from inside doPlay would find no entry here and be lost.
    m_line->m_playing.reset(new LineService::Playing{m_id, std::move(done), false});
    return true;
}

void LineLease::stopPlaying()
{
    // The end comes back as PlayClosed, so `done` may run before this returns.
    if (held() && playing())
        m_line->doStopPlaying();
}

bool LineLease::playing() const
{
    return held() && m_line->m_playing && m_line->m_playing->lease == m_id;
}

bool LineLease::record(const RecordRequest& request, std::function<void(const RecordResult&)> done,
                       QString* why)
{
    if (refused(why))
        return false;
    if (m_line->m_recording)
        return Fail(why, QStringLiteral("Линия занята записью."));
    if (!m_line->doRecord(request, why))
        return false;
    // Kept apart from m_playing, so a lease can play and record at the same time.
    m_line->m_recording.reset(new LineService::Recording{m_id, std::move(done)});
    return true;
}

void LineLease::stopRecording()
{
    if (held() && recording())
        m_line->doStopRecording();
}

bool LineLease::recording() const
{
    return held() && m_line->m_recording && m_line->m_recording->lease == m_id;
}

void LineLease::saveRecording(const SaveRequest& request, SaveDone done)
{
    // What was recorded stays the lease's to keep after its call has ended.
    if (!m_line) {
        done({{}, kNoLine, {}});
        return;
    }
    m_line->doSaveRecording(request, std::move(done));
}

bool LineLease::hangUp(QString* why)
{
    if (refused(why))
        return false;
    // Incoming calls are no longer expected after a hang-up. The call's own state stays until
    // callClosed, so inCall() can still be true when this returns.
    m_line->m_armed = false;
    return m_line->doHangUp(why);
}

bool LineLease::dial(const QString& number, QString* why)
{
    if (refused(why))
        return false;
    // Any call on the line blocks dialling, also one that rings and belongs to nobody.
    if (m_line->m_callOnLine)
        return Fail(why, QStringLiteral("Линия занята."));
    if (!m_line->doDial(number, why))
        return false;
    // Ownership is noted before callDialled is told, so that a slot already sees the call as this
    // lease's. As it is not incoming, callRinging() stays false and answerNow refuses it.
    m_line->m_callOnLine = true;
    m_line->m_callConnected = false;
    m_line->m_incomingCall = false;
    m_line->m_callOwner = m_id;
    emit m_line->callDialled(number);
    return true;
}

bool LineLease::answerNextCall(QString* why)
{
    if (refused(why))
        return false;
    if (!m_line->doArm(why))
        return false;
    m_line->m_armed = true;
    // Makes callArrived give the next call to this lease before it considers the answerer.
    m_line->m_lease.waiting = true;
    return true;
}

bool LineLease::answerNow(QString* why)
{
    return ringing(why) && m_line->doAnswerNow(why);
}

bool LineLease::refuseBusy(QString* why)
{
    return ringing(why) && m_line->doRefuseBusy(why);
}

bool LineLease::ringing(QString* why) const
{
    if (refused(why))
        return false;
    if (!inCall() || !m_line->callRinging())
        return Fail(why, QStringLiteral("Звонок уже не звонит."));
    return true;
}

bool LineLease::openForTalk(FaxAudio audio, QString* why)
{
    return openAudio(&LineService::doOpenForTalk, std::move(audio), why);
}

bool LineLease::openForFax(FaxAudio audio, QString* why)
{
    return openAudio(&LineService::doOpenForFax, std::move(audio), why);
}

bool LineLease::openAudio(bool (LineService::*open)(FaxAudio, QString*), FaxAudio audio,
                          QString* why)
{
    if (refused(why))
        return false;
    if (!(m_line->*open)(std::move(audio), why))
        return false;
    // Set for a talk as well as for a fax: it lets portOpened through and has endLease release the
    // audio.
    m_line->m_lease.faxOpen = true;
    return true;
}

void LineLease::releaseFaxAudio()
{
    if (held() && m_line->m_lease.faxOpen) {
        // Cleared first, so that endLease does not release the audio a second time.
        m_line->m_lease.faxOpen = false;
        m_line->doReleaseFaxAudio();
    }
}

// The lease keeps its number, so the call, a running play or recording and their `done` callbacks
// go on unchanged; only the receiver of the events is replaced.
void LineLease::handOver(LineUser& next, LineHolder who)
{
    if (!held())
        return;
    m_line->m_lease.user = &next;
    if (m_line->m_lease.who != who) {
        m_line->m_lease.who = who;
        emit m_line->holderChanged(who);
    }
}

void LineLease::release()
{
    if (m_line)
        m_line->release(m_id);
}

// The line.

std::unique_ptr<LineLease> LineService::newLease(LineUser* user, LineHolder who)
{
    // Numbers start at 1, since 0 stands for "no lease". The fresh Lease also clears `waiting` and
    // `faxOpen` of the one before.
    m_lease = Lease{m_nextLease++, user, who};
    return std::unique_ptr<LineLease>(new LineLease(*this, m_lease.id));
}

std::unique_ptr<LineLease> LineService::take(LineUser& user, LineHolder who, QString* why)
{
    if (m_lease.id != 0) {
        Fail(why, BusyWith(m_lease.who));
        return nullptr;
    }
    std::unique_ptr<LineLease> lease = newLease(&user, who);
    // Only a connected call without an owner comes with the line. One that still rings stays
    // nobody's, and the backend then stays armed.
    if (m_callOnLine && m_callOwner == 0 && m_callConnected)
        m_callOwner = m_lease.id;
    else if (m_armed && !m_callOnLine) {
        // The answerer gives way: no call is answered for it while the line is held.
        doDisarm();
        // m_answererArmed is left as it was. callArrived wants both flags, so the answerer gets
        // arriving calls again only after the line is armed anew.
        m_armed = false;
    }
    emit holderChanged(who);
    return lease;
}

std::unique_ptr<LineLease> LineService::takeRinging(LineUser& user, LineHolder who, QString* why)
{
    if (m_lease.id != 0) {
        Fail(why, BusyWith(m_lease.who));
        return nullptr;
    }
    // An owner other than 0 means that the ringing call was already given to a lease.
    if (!callRinging() || m_callOwner != 0) {
        Fail(why, QStringLiteral("Звонок уже не звонит."));
        return nullptr;
    }
    std::unique_ptr<LineLease> lease = newLease(&user, who);
    m_callOwner = m_lease.id;
    emit holderChanged(who);
    return lease;
}

LineHolder LineService::holder() const
{
    return m_lease.id != 0 ? m_lease.who : LineHolder::None;
}

void LineService::setAnswerer(LineAnswerer* answerer)
{
    m_answerer = answerer;
    // A new answerer has to be armed on its own account; it does not inherit the state of the one
    // before.
    m_answererArmed = false;
}

void LineService::withdrawAnswerer(LineAnswerer& answerer)
{
    if (m_answerer == &answerer)
        setAnswerer(nullptr);
}

// False does not mean that nothing was noted: while the line is held the wish is kept, and
// endLease then leaves an armed backend waiting. A call that still rings unowned is not handed
// over here but in callConnected.
bool LineService::armAnswerer(QString* why)
{
    if (!m_answerer)
        return Fail(why, kNoLine);
    if (m_lease.id != 0) {
        // It answers once the line is free again.
        m_answererArmed = true;
        return Fail(why, BusyWith(m_lease.who));
    }
    if (!doArm(why))
        return false;
    m_answererArmed = true;
    m_armed = true;
    // A call that rang before is answered now: it is the answerer's.
    if (m_callOnLine && m_callOwner == 0 && m_callConnected)
        giveToAnswerer();
    return true;
}

void LineService::disarmAnswerer()
{
    m_answererArmed = false;
    // With a lease in force only the wish is dropped; endLease disarms the backend when that lease
    // is over.
    if (m_lease.id != 0)
        return;
    doHangUp(nullptr);
    m_armed = false;
}

void LineService::endUse()
{
    if (m_lease.id == 0)
        return;
    // Copied because lineCallEnded may release the lease, or even let another be taken. endLease
    // then finds the old number not held and leaves the new holder alone.
    const quint64 lease = m_lease.id;
    if (callOf(lease)) {
        // The lease stays until the backend reports the end through callClosed, which tells the
        // user and ends it.
        doHangUp(nullptr);
        return;
    }
    if (LineUser* user = m_lease.user)
        user->lineCallEnded();
    endLease(lease);
}

// Discards the callbacks without calling them. A PlayClosed or RecordClosed that comes later finds
// no entry and is ignored.
void LineService::dropPending(quint64 lease)
{
    if (m_playing && m_playing->lease == lease)
        m_playing.reset();
    if (m_recording && m_recording->lease == lease)
        m_recording.reset();
}

void LineService::endLease(quint64 lease)
{
    if (!held(lease))
        return;
    dropPending(lease);
    // Read before m_lease is cleared. The line already counts as free while the audio is released.
    const bool faxOpen = m_lease.faxOpen;
    m_lease = Lease();
    if (faxOpen)
        doReleaseFaxAudio();
    // A line left waiting for a call nobody here would take stops answering.
    if (m_armed && !m_answererArmed) {
        doDisarm();
        m_armed = false;
    }
    // Told last, when the line is free, so that a slot may take it at once.
    emit holderChanged(LineHolder::None);
}

void LineService::release(quint64 lease)
{
    if (!held(lease))
        return;
    const bool withCall = callOf(lease);
    // What the lease waited for is no longer told: its holder is going.
    dropPending(lease);
    // doHangUp may run callClosed before it returns, and the departing user must not be called
    // from there. In that case callClosed ends the lease itself and the endLease below does
    // nothing.
    m_lease.user = nullptr;
    if (withCall) {
        doHangUp(nullptr);
        m_armed = false;
    }
    endLease(lease);
}

void LineService::giveToAnswerer()
{
    // The user is not known until takeCall returns, so the lease starts without one and events
    // told meanwhile reach nobody.
    std::unique_ptr<LineLease> lease = newLease(nullptr, LineHolder::Answering);
    const quint64 id = m_lease.id;
    m_callOwner = id;
    LineUser& user = m_answerer->takeCall(std::move(lease));
    // takeCall may already have let the lease go; the user it returned is then not stored or
    // called.
    if (!held(id))
        return;
    m_lease.user = &user;
    emit holderChanged(LineHolder::Answering);
    // Checked again, since a slot of holderChanged may have ended the lease.
    if (held(id))
        user.lineCallerId(m_callerNumber, m_callerName);
}

void LineService::callArrived(const QString& number, const QString& name)
{
    m_callOnLine = true;
    m_callConnected = false;
    m_incomingCall = true;
    // Nobody's at first. A waiting lease gets the call, else the armed answerer if the line is
    // free; otherwise it stays at 0 and the answerer is only told who calls.
    m_callOwner = 0;
    m_callerNumber = number;
    m_callerName = name;
    emit callArrivedOnLine(number, name);
    if (m_lease.id != 0 && m_lease.waiting) {
        // One answerNextCall is good for one call.
        m_lease.waiting = false;
        m_callOwner = m_lease.id;
        if (LineUser* user = m_lease.user)
            user->lineCallerId(number, name);
        return;
    }
    if (m_lease.id == 0 && m_answerer && m_answererArmed && m_armed) {
        giveToAnswerer();
        return;
    }
    if (m_answerer)
        m_answerer->callerSeen(number, name);
}

void LineService::callConnected()
{
    m_callConnected = true;
    emit callConnectedOnLine();
    // A call whose lease has ended meanwhile keeps its old number as owner, so it is not offered
    // to the answerer and the event is dropped.
    if (m_callOwner != 0) {
        if (callOf(m_callOwner) && m_lease.user)
            m_lease.user->lineConnected();
        return;
    }
    // The call rang without an owner and is given away only now. giveToAnswerer tells the caller
    // ID first, so the check below delivers the connect after it, in the usual order.
    if (m_lease.id == 0 && m_answerer && m_answererArmed)
        giveToAnswerer();
    if (m_callOwner != 0 && callOf(m_callOwner) && m_lease.user)
        m_lease.user->lineConnected();
}

void LineService::keyHeard(QChar key)
{
    if (m_callOwner != 0 && callOf(m_callOwner) && m_lease.user)
        m_lease.user->lineKey(key);
}

void LineService::waveNotified(WaveNotify what)
{
    switch (what) {
    case WaveNotify::PlayDone:
        // Only a mark; the report waits for PlayClosed. PlayDone and then PlayClosed gives
        // done(true), PlayClosed alone gives done(false).
        if (m_playing)
            m_playing->whole = true;
        break;
    case WaveNotify::PlayClosed:
        if (m_playing) {
            // Taken out first: the callback may play the next wave.
            const std::unique_ptr<Playing> ended = std::move(m_playing);
            if (held(ended->lease) && ended->done)
                ended->done(ended->whole);
        }
        break;
    case WaveNotify::RecordDataReady:
        break;
    case WaveNotify::RecordClosed:
        if (m_recording) {
            // Taken out first here too, so that the callback may start the next recording.
            const std::unique_ptr<Recording> ended = std::move(m_recording);
            RecordResult result;
            // The backend is asked rather than m_callOnLine, as it may know of the hang-up before
            // callClosed.
            result.callEnded = doLineIdle();
            if (held(ended->lease) && ended->done)
                ended->done(result);
        }
        break;
    }
}

void LineService::portOpened()
{
    if (m_lease.id != 0 && m_lease.faxOpen && m_lease.user)
        m_lease.user->linePortOpen();
}

void LineService::callClosed()
{
    // Kept in locals and cleared before anyone is told, so that the callbacks below find no call
    // on the line.
    const quint64 owner = m_callOwner;
    const bool wasOnLine = m_callOnLine;
    m_callOnLine = false;
    m_callConnected = false;
    m_incomingCall = false;
    m_callOwner = 0;
    // Told last, once the holder has heard of the end and let go.
    struct Told {
        // A destructor tells it because the function has two ways out. `tell` is false when no
        // call was on the line, and the signal is then left out.
        LineService* line;
        bool tell;
        ~Told()
        {
            if (tell)
                emit line->callEndedOnLine();
        }
    } told{this, wasOnLine};
    // A line that ends a call tells the end of its wave and its recording first; should one
    // still wait, it ends with the call.
    if (m_playing && m_playing->lease == owner)
        waveNotified(WaveNotify::PlayClosed);
    if (m_recording && m_recording->lease == owner)
        waveNotified(WaveNotify::RecordClosed);
    if (owner == 0 || !held(owner))
        return;
    if (LineUser* user = m_lease.user)
        user->lineCallEnded();
    // Does nothing if the user released the lease inside lineCallEnded.
    endLease(owner);
}

// The stand-in's line: there is none.

bool LineService::doArm(QString* why)
{
    // armAnswerer sets its flags only after success on a free line, so this failure leaves them as
    // they were.
    return Fail(why, kNoLine);
}

bool LineService::doHangUp(QString* why)
{
    // release and endUse ignore this result, so a lease without a call still ends normally here.
    return Fail(why, kNoLine);
}

bool LineService::doDial(const QString& number, QString* why)
{
    Q_UNUSED(number);
    // dial marks a call only after success, so the line stays without one.
    return Fail(why, kNoLine);
}

bool LineService::doOpenForFax(FaxAudio audio, QString* why)
{
    Q_UNUSED(audio);
    return Fail(why, kNoLine);
}

bool LineService::doOpenForTalk(FaxAudio audio, QString* why)
{
    Q_UNUSED(audio);
    return Fail(why, kNoLine);
}

bool LineService::doAnswerNow(QString* why)
{
    return Fail(why, kNoLine);
}

bool LineService::doRefuseBusy(QString* why)
{
    return Fail(why, kNoLine);
}

bool LineService::doPlay(const QString& wave, QString* why)
{
    Q_UNUSED(wave);
    // play makes its entry after success only: `done` is dropped uncalled and the caller learns of
    // the failure from the return value.
    return Fail(why, kNoLine);
}

bool LineService::doRecord(const RecordRequest& request, QString* why)
{
    Q_UNUSED(request);
    return Fail(why, kNoLine);
}

void LineService::doSaveRecording(const SaveRequest& request, LineLease::SaveDone done)
{
    Q_UNUSED(request);
    // Unlike play and record, a save has no return value, so the failure must go through `done`:
    // no file, the reason in `why`, nothing from `beside`.
    done({{}, kNoLine, {}});
}
