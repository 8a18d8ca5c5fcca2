// SPDX-License-Identifier: GPL-3.0-or-later
#include "telephony/LineDialer.h"

#include "core/Services.h"

LineDialer::LineDialer(LineService& line, TelephonyState& state,
                       std::function<void(const QString&)> showError, QObject* parent)
    : QObject(parent)
    , m_line(line)
    , m_state(state)
    , m_showError(std::move(showError))
{}

void LineDialer::CallPhone(const QString& prefix, const QString& number)
{
    if (number.trimmed().isEmpty())
        return;
    if (m_state.LineInUse) {
        m_state.LineInUse = false;
        m_dialled = false;
        emit callStateChanged(false);
        emit statusChanged(QStringLiteral("Wave Device Idle..."));
        emit hungUp();
        m_line.HangUp();
        return;
    }
    m_state.LineInUse = true;
    m_dialled = true;
    emit callStateChanged(true);
    emit statusChanged(QStringLiteral("Call Phone Number"));
    if (!m_line.DialLine(prefix.trimmed() + number))
        m_showError(m_line.LineError());
}

bool LineDialer::DialPadCall(const QString& number, bool handedOver)
{
    if (number.trimmed().isEmpty() || (m_state.LineInUse && !handedOver))
        return false;
    m_state.LineInUse = true;
    m_dialled = true;
    emit callStateChanged(true);
    if (!m_line.DialLine(number))
        m_showError(m_line.LineError());
    return true;
}

void LineDialer::DialPadHangUp()
{
    emit hungUp();
    m_dialled = false;
    m_line.HangUp();
    m_state.LineInUse = false;
    emit callStateChanged(false);
}

void LineDialer::onCallClosed()
{
    if (!m_dialled)
        return;
    // The other side hung up (or the call never came about): the button shows it.
    m_dialled = false;
    if (m_state.FaxMode)
        return;
    m_state.LineInUse = false;
    emit callStateChanged(false);
    emit statusChanged(QStringLiteral("Wave Device Idle..."));
}
