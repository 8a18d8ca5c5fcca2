// SPDX-License-Identifier: GPL-3.0-or-later
#include "telephony/LineDialer.h"

LineDialer::LineDialer(LineService& line, std::function<void(const QString&)> showError,
                       QObject* parent)
    : QObject(parent)
    , m_line(line)
    , m_showError(std::move(showError))
{}

LineDialer::~LineDialer() = default;

bool LineDialer::dial(const QString& number)
{
    m_lease = m_line.take(*this, LineHolder::Dialer);
    if (!m_lease)
        return false;
    emit callStateChanged(true);
    QString why;
    if (!m_lease->dial(number, &why)) {
        // A call that cannot be placed does not keep the line.
        m_lease.reset();
        emit callStateChanged(false);
        m_showError(why);
    }
    return true;
}

void LineDialer::hangUp()
{
    // The dialer's own call is hung up as its lease goes; another use is told its call ended.
    if (m_lease)
        m_lease.reset();
    else
        m_line.endUse();
    emit callStateChanged(false);
}

void LineDialer::CallPhone(const QString& prefix, const QString& number)
{
    // A call in progress (the dialer's, the one talked on at the computer, ...) is hung up
    // whatever the number box holds.
    if (m_line.inUse()) {
        emit statusChanged(QStringLiteral("Wave Device Idle..."));
        hangUp();
        return;
    }
    if (number.trimmed().isEmpty())
        return;
    emit statusChanged(QStringLiteral("Call Phone Number"));
    dial(prefix.trimmed() + number);
}

bool LineDialer::DialPadCall(const QString& number)
{
    if (number.trimmed().isEmpty() || m_line.inUse())
        return false;
    return dial(number);
}

void LineDialer::DialPadHangUp()
{
    hangUp();
}

void LineDialer::lineCallEnded()
{
    // The other side hung up (or the call never came about): the button shows it. The lease
    // ends with its call once this returns.
    m_lease.reset();
    emit callStateChanged(false);
    emit statusChanged(QStringLiteral("Wave Device Idle..."));
}
