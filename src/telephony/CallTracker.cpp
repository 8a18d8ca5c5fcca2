// SPDX-License-Identifier: GPL-3.0-or-later
#include "telephony/CallTracker.h"

#include "platform/clock/Clock.h"

#include <QFileInfo>

// Turns the line's signals into one record a call and hands it to the callback. start() opens the
// record on arrival or dialling, the connection sets the time of the answer, holderChanged tells
// who answered, and the end of the call completes it. A call the machine answered without a
// message yet waits in m_pending until messageSaved, the timer, the next call or the destructor
// sends it on.
CallTracker::CallTracker(LineService& line,
                         std::function<std::optional<QString>(const QString&)> contactName,
                         std::function<void(const CallRecord&)> done, QObject* parent)
    : QObject(parent)
    , m_line(line)
    , m_contactName(std::move(contactName))
    , m_done(std::move(done))
{
    m_pendingWait.setSingleShot(true);
    m_pendingWait.setInterval(3000);
    connect(&m_pendingWait, &QTimer::timeout, this, &CallTracker::flushPending);
    connect(&line, &LineService::callArrivedOnLine, this,
            [this](const QString& number, const QString& name) {
                start(number, name, CallOutcome::Missed);
                // Set after start(), which clears it.
                m_incoming = true;
            });
    connect(&line, &LineService::callDialled, this,
            [this](const QString& number) { start(number, QString(), CallOutcome::Dialled); });
    connect(&line, &LineService::callConnectedOnLine, this, [this] {
        if (!m_active)
            return;
        m_answeredAt = Clock::current().now();
        // The holder may have been announced before the connection, when holderChanged ignores it,
        // so it is asked for again.
        holderChanged(m_line.holder());
    });
    connect(&line, &LineService::holderChanged, this, &CallTracker::holderChanged);
    connect(&line, &LineService::callEndedOnLine, this, [this] {
        if (!m_active)
            return;
        m_active = false;
        // The time runs from the answer, not from the first ring, and is 0 if the clock was set
        // back meanwhile. A refusal counts only for a call that was not answered.
        if (m_answeredAt.isValid())
            m_record.seconds =
                int(std::max<qint64>(0, m_answeredAt.secsTo(Clock::current().now())));
        else if (m_refused)
            m_record.outcome = CallOutcome::Refused;
        if (m_record.outcome == CallOutcome::ByMachine && m_record.message.isEmpty()) {
            m_pending = m_record;
            m_pendingWait.start();
            return;
        }
        m_done(m_record);
    });
}

CallTracker::~CallTracker()
{
    flushPending();
}

void CallTracker::flushPending()
{
    m_pendingWait.stop();
    if (!m_pending)
        return;
    // Copied and cleared first, so that a flush from within the callback finds nothing and the
    // call is listed once.
    const CallRecord record = *m_pending;
    m_pending.reset();
    m_done(record);
}

QString CallTracker::nameOf(const QString& number, const QString& name) const
{
    // A contact's name goes before the one the line gave; a call without a number is not looked
    // up.
    const QString trimmed = number.trimmed();
    if (!trimmed.isEmpty())
        if (const std::optional<QString> contact = m_contactName(trimmed))
            return *contact;
    return name.trimmed();
}

void CallTracker::start(const QString& number, const QString& name, CallOutcome outcome)
{
    // m_pending has room for one call, and the earlier call is to be listed first.
    flushPending();
    m_record = CallRecord();
    m_record.time = Clock::current().now();
    m_record.number = number.trimmed();
    m_record.name = nameOf(number, name);
    m_record.outcome = outcome;
    m_active = true;
    m_incoming = false;
    m_refused = false;
    m_answeredAt = QDateTime();
}

void CallTracker::holderChanged(LineHolder holder)
{
    // Who has an incoming call once it is answered tells who answered it; the owner taking over
    // a call the machine answered has answered it too.
    if (!m_active || !m_incoming || !m_answeredAt.isValid())
        return;
    switch (holder) {
    case LineHolder::Computer:
        m_record.outcome = CallOutcome::ByYou;
        break;
    case LineHolder::Answering:
    case LineHolder::Fax:
        // Once the owner has had the call it stays his, even if the machine or the fax holds the
        // line afterwards.
        if (m_record.outcome != CallOutcome::ByYou)
            m_record.outcome = CallOutcome::ByMachine;
        break;
    case LineHolder::Dialer:
    case LineHolder::None:
        break;
    }
}

void CallTracker::blocked(const QString& number, const QString& name)
{
    // A record of its own, so a call in progress or waiting is left as it is.
    CallRecord record;
    record.time = Clock::current().now();
    record.number = number.trimmed();
    record.name = nameOf(number, name);
    record.outcome = CallOutcome::Blocked;
    m_done(record);
}

void CallTracker::refused()
{
    if (m_active)
        m_refused = true;
}

void CallTracker::messageSaved(const QString& path)
{
    if (m_active) {
        m_record.message = QFileInfo(path).fileName();
    } else if (m_pending) {
        m_pending->message = QFileInfo(path).fileName();
        flushPending();
    }
}
