// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/engine/MailReader.h"

#include <algorithm>

namespace {

const QString kNotConnected = QStringLiteral("Not connected");
const QString kStopped = QStringLiteral("Прервано");

// How often the listing shows its progress: more often than the eye follows is wasted work.
constexpr int kProgressIntervalMs = 40;

} // namespace

MailReader::MailReader(QObject* parent)
    : QObject(parent)
    , m_status(kNotConnected)
{}

void MailReader::setStatus(const QString& text)
{
    m_status = text;
    emit statusChanged(text);
}

// Tracks what the page is told, not the socket itself: reportFailure and the ends of purge and
// disconnectFromServer bring it back in line with the session.
void MailReader::setConnected(bool connected)
{
    m_connected = connected;
    emit connectedChanged(connected);
}

// The busy flag admits one command at a time: user commands return at once while it is set. Each
// command clears it as its last step, so whoever hears commandEnded finds status and connection
// settled and can start the next one.
void MailReader::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    emit busyChanged(busy);
    if (!busy)
        emit commandEnded();
}

void MailReader::abortConnection()
{
    // Set before the abort, so that a marking reply still to come ends the run in markNext instead
    // of sending another command.
    m_stopMarking = true;
    m_session.abort();
}

void MailReader::stopCommand()
{
    if (!m_busy)
        return;
    // Marking is stopped between messages: the command under way gets its answer and the
    // connection stays open. Other commands are stopped through the session.
    if (m_marking)
        m_stopMarking = true;
    else
        m_session.stop();
}

// Callers set their own status first, since this may replace it with the stopped or not connected
// text. It does not clear the busy flag; that remains the caller's step.
void MailReader::reportFailure()
{
    // What the server said is told; a connection the user stopped needs no word.
    const bool stopped = m_session.stopped();
    if (stopped)
        setStatus(kStopped);
    else
        emit failed(m_session.errorString());
    if (!m_session.isOpen()) {
        setConnected(false);
        if (!stopped)
            setStatus(kNotConnected);
    }
}

void MailReader::connectToServer()
{
    if (m_busy)
        return;
    setBusy(true);
    startConnecting();
}

// Has no busy check of its own because purge calls it while still busy, to connect again within
// the same command. The address is asked for anew each time.
void MailReader::startConnecting()
{
    setStatus(QStringLiteral("Connecting...."));
    m_headers.clear();
    m_session.open(m_address ? m_address() : MailboxAddress(), [this](bool ok) { connected(ok); });
}

void MailReader::connected(bool ok)
{
    if (!ok) {
        setStatus(kNotConnected);
        reportFailure();
        setBusy(false);
        return;
    }
    setConnected(true);
    setStatus(QStringLiteral("Connected"));
    m_session.count([this](int count) { counted(count); });
}

void MailReader::counted(int count)
{
    if (count < 0) {
        reportFailure();
        // reportFailure clears m_connected only when the session has closed, so this tells a lost
        // connection from a refused command, after which the size is still asked for.
        if (!m_connected) {
            setBusy(false);
            return;
        }
    }
    m_session.size([this, count](qint64 size) {
        if (m_session.stopped()) {
            reportFailure();
            setBusy(false);
            return;
        }
        setStatus(
            QStringLiteral("Mail takes up %1K on the server").arg(size < 0 ? 0 : size / 1024));
        if (count <= 0) {
            setStatus(QStringLiteral("No messages on server"));
            setBusy(false);
            return;
        }
        loadHeaders(count);
    });
}

void MailReader::loadHeaders(int count)
{
    // The mailbox size text is kept here and put back after the listing, whose own progress texts
    // overwrite it.
    const QString remembered = m_status;
    m_headers.clear();
    emit progressStarted(count);
    // Rows and progress come in batches: the window repaints a few dozen times a second
    // instead of once per message, and stays free to scroll and take commands meanwhile.
    m_session.list(
        count,
        [this](const QList<ListedMessage>& messages) {
            m_headers.append(messages);
            emit progressMade(m_headers.rowCount());
        },
        [this](int next, int all) {
            setStatus(QStringLiteral("Messsage %1 of %2").arg(next).arg(all));
        },
        [this, remembered](bool listed) {
            emit progressEnded();
            if (listed)
                setStatus(remembered);
            else
                reportFailure();
            setBusy(false);
        },
        kProgressIntervalMs);
}

void MailReader::openMessage(int row)
{
    if (row < 0 || !m_connected || m_busy)
        return;
    const QString remembered = m_status;
    setBusy(true);
    m_message.clear();
    emit messageCleared();
    setStatus(QStringLiteral("Retrieving message \"%1\"").arg(m_headers.text(row, ColUidl)));
    // POP3 numbers messages from 1 and rows start at 0, so row 0 is message 1. Rows must therefore
    // stay in the server's order.
    m_session.fetch(row + 1, [this, remembered](bool ok, const QList<MailPart>& parts) {
        fetched(ok, parts, remembered);
    });
}

void MailReader::fetched(bool ok, const QList<MailPart>& parts, const QString& remembered)
{
    if (!ok) {
        // The old status comes back first, so that a stop or a lost connection reported next
        // remains in view.
        setStatus(remembered);
        reportFailure();
        setBusy(false);
        return;
    }
    m_message = parts;
    setStatus(QStringLiteral("Decoding attachments (%1)").arg(m_message.size()));
    emit messageFetched(m_message);
    setStatus(remembered);
    setBusy(false);
}

void MailReader::markForDeletion(QList<int> rows)
{
    if (!m_connected || m_busy || rows.isEmpty())
        return;
    std::sort(rows.begin(), rows.end());
    setBusy(true);
    m_marking = true;
    // An earlier stop or abort may have left this set, which would end the new run before its
    // first message.
    m_stopMarking = false;
    emit progressStarted(int(rows.size()));
    markNext(rows, 0);
}

// Handles one row and calls itself from the reply, so commands go out one after another. Rows 4
// and 1, sorted by the caller, are sent as messages 2 and 5.
void MailReader::markNext(const QList<int>& rows, int done)
{
    if (done >= rows.size() || m_stopMarking) {
        m_marking = false;
        emit progressEnded();
        setBusy(false);
        return;
    }
    emit progressMade(done + 1);
    const int row = rows.at(done);
    // The list and position are captured by value, because the caller's variables may be gone when
    // the reply arrives.
    m_session.markForDeletion(row + 1, [this, rows, done, row](bool ok) {
        if (!ok) {
            m_marking = false;
            emit progressEnded();
            reportFailure();
            setBusy(false);
            return;
        }
        // The icon changes only after the server agrees, so rows marked before a failure or stop
        // keep theirs.
        m_headers.setIcon(row, MarkedForDeletion);
        markNext(rows, done + 1);
    });
}

// A POP3 server removes marked messages when the session ends, and the rest are numbered afresh in
// the next one. Hence the new connection and listing, with the busy flag held throughout.
void MailReader::purge()
{
    if (!m_connected || m_busy)
        return;
    setBusy(true);
    m_session.endDeletingMarked([this] {
        setConnected(false);
        if (m_session.stopped()) {
            setStatus(kStopped);
            setBusy(false);
            return;
        }
        startConnecting();
    });
}

void MailReader::disconnectFromServer()
{
    if (!m_connected || m_busy)
        return;
    setBusy(true);
    m_session.endKeepingAll([this](bool reset) {
        setConnected(false);
        if (m_session.stopped())
            setStatus(kStopped);
        // A refused reset stays in view: the marks may not have been forgotten.
        else if (!reset)
            setStatus(QStringLiteral("Your POP server doesn't have Reset feature"));
        else
            setStatus(kNotConnected);
        setBusy(false);
    });
}
