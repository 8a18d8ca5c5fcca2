// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/engine/MailboxSession.h"

#include <QElapsedTimer>

bool MailboxSession::open(const MailboxAddress& address)
{
    m_stopped = false;
    m_error.clear();
    if (m_pop.isConnected())
        m_pop.quit();
    const std::optional<quint16> port = ParseMailPort(address.port, &m_error);
    if (!port)
        return false;
    m_pop.connection().setLongestMessage(address.longestMessage);
    if (!m_pop.connectAndLogin(address.host.trimmed(), *port, address.security,
                               address.user.trimmed(), address.password)) {
        m_error = m_pop.errorString();
        return false;
    }
    return true;
}

int MailboxSession::count()
{
    const int count = m_pop.stat();
    if (count < 0)
        m_error = m_pop.errorString();
    return count;
}

qint64 MailboxSession::size()
{
    return m_pop.mailboxSize();
}

bool MailboxSession::list(int count, const std::function<void(const QList<ListedMessage>&)>& batch,
                          const std::function<void(int, int)>& progress,
                          const std::function<void()>& serve, int batchMs, int serveMs)
{
    m_stopped = false;
    QList<ListedMessage> pending;
    const auto flush = [&] {
        if (!pending.isEmpty())
            batch(pending);
        pending.clear();
    };
    m_pop.expectTops(1, count);
    QElapsedTimer shown;
    QElapsedTimer served;
    served.start();
    for (int i = 1; i <= count; ++i) {
        if (i == 1 || shown.elapsed() >= batchMs) {
            flush();
            progress(i, count);
            shown.start();
        }
        if (served.elapsed() >= serveMs) {
            serve();
            served.start();
        }
        QByteArray header;
        if (m_stopped || !m_pop.top(i, &header)) {
            flush();
            m_error = m_pop.errorString();
            m_pop.finishTops();
            return false;
        }
        pending << ListedMessage{i, ParseMailHeaders(header), m_pop.messageSize(i)};
    }
    m_pop.finishTops();
    flush();
    return true;
}

bool MailboxSession::fetch(int n, QList<MailPart>* parts)
{
    m_stopped = false;
    QByteArray fetched;
    if (!m_pop.retrieve(n, &fetched)) {
        m_error = m_pop.errorString();
        return false;
    }
    *parts = ParseMailMessage(fetched);
    return true;
}

bool MailboxSession::markForDeletion(int n)
{
    m_pop.markForDeletion(n);
    if (!m_pop.isConnected()) {
        m_error = m_pop.errorString();
        return false;
    }
    return true;
}

bool MailboxSession::endKeepingAll()
{
    const bool reset = m_pop.reset();
    m_pop.quit();
    return reset;
}

void MailboxSession::endDeletingMarked()
{
    m_pop.quit();
}

void MailboxSession::stop()
{
    m_stopped = true;
    m_pop.connection().abort();
}
