// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/engine/MailboxSession.h"

// Turns mailbox steps into Pop3Client commands and parses the raw headers and messages that come
// back. A command begins by clearing the stop flag and the last reason, so both describe the
// latest command alone. When the client reports a failure, its error text is copied here before
// the caller's callback runs, so that callback can read the reason. Listed rows collect in a
// pending list and go out in timed batches.
void MailboxSession::start()
{
    m_stopped = false;
    m_error.clear();
}

void MailboxSession::open(const MailboxAddress& address, std::function<void(bool)> done)
{
    start();
    if (m_pop.isConnected())
        m_pop.abort();
    const std::optional<quint16> port = ParseMailPort(address.port, &m_error);
    if (!port) {
        // Queued rather than called directly, so the caller hears of a bad port after open() has
        // returned, just as with a failure from the server.
        QMetaObject::invokeMethod(
            &m_pop, [done] { done(false); }, Qt::QueuedConnection);
        return;
    }
    m_pop.connection().setLongestMessage(address.longestMessage);
    m_pop.connectAndLogin(address.host.trimmed(), *port, address.security, address.user.trimmed(),
                          address.password, [this, done](bool ok) {
                              if (!ok)
                                  m_error = m_pop.errorString();
                              done(ok);
                          });
}

void MailboxSession::count(std::function<void(int)> done)
{
    start();
    m_pop.stat([this, done](int count) {
        if (count < 0)
            m_error = m_pop.errorString();
        done(count);
    });
}

void MailboxSession::size(std::function<void(qint64)> done)
{
    start();
    m_pop.mailboxSize(std::move(done));
}

void MailboxSession::list(int count, std::function<void(const QList<ListedMessage>&)> batch,
                          std::function<void(int, int)> progress, std::function<void(bool)> done,
                          int batchMs)
{
    start();
    m_pending.clear();
    m_shown.start();
    progress(1, count);
    const auto flush = [this, batch] {
        if (m_pending.isEmpty())
            return;
        const QList<ListedMessage> rows = std::move(m_pending);
        // The pending list is emptied before the receiver runs, so rows are not handed over twice.
        m_pending.clear();
        batch(rows);
    };
    m_pop.listHeaders(
        count,
        [this, count, batchMs, flush, progress](int n, const QByteArray& header, qint64 size) {
            m_pending << ListedMessage{n, ParseMailHeaders(header), size};
            // Rows and progress go out in batches: the window repaints a few dozen times a
            // second instead of once per message.
            if (m_shown.elapsed() >= batchMs) {
                flush();
                // After the last message there is no next one to announce: with a count of 10, row
                // 9 may announce 10, and row 10 announces nothing.
                if (n < count)
                    progress(n + 1, count);
                m_shown.start();
            }
        },
        [this, flush, done](bool ok) {
            // Rows that came since the last timed batch are still pending here, and they are
            // delivered before the end is told, on failure too.
            flush();
            if (!ok)
                m_error = m_pop.errorString();
            done(ok);
        });
}

void MailboxSession::fetch(int n, std::function<void(bool, const QList<MailPart>&)> done)
{
    start();
    m_pop.retrieve(n, [this, done](bool ok, const QByteArray& message) {
        if (!ok) {
            m_error = m_pop.errorString();
            done(false, {});
            return;
        }
        done(true, ParseMailMessage(message));
    });
}

void MailboxSession::markForDeletion(int n, std::function<void(bool)> done)
{
    start();
    m_pop.markForDeletion(n, [this, done](bool ok) {
        if (!ok)
            m_error = m_pop.errorString();
        done(ok);
    });
}

void MailboxSession::endKeepingAll(std::function<void(bool)> done)
{
    start();
    // QUIT follows whether or not RSET was accepted; the callback gets the answer to RSET, not to
    // QUIT.
    m_pop.reset([this, done](bool reset) { m_pop.quit([done, reset] { done(reset); }); });
}

void MailboxSession::endDeletingMarked(std::function<void()> done)
{
    start();
    m_pop.quit(std::move(done));
}

void MailboxSession::stop()
{
    // Set before the client is told, so the flag is already up when the command's callback runs.
    m_stopped = true;
    if (m_pop.isListing())
        m_pop.stopListing();
    else
        m_pop.abort();
}
