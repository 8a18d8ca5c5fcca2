// SPDX-License-Identifier: GPL-3.0-or-later
#include "ipcall/VoipSession.h"

#include "platform/sip/SipAddresses.h"

// Keeps the state of the call controls and words the log lines, without touching the phone or the
// page. Each event alters some flags, the log or both; changed() tells the owner to read
// controls() again, and logged() carries one line. Flags an event does not set keep their value
// from the one before, so the order of events matters.
void VoipSession::started()
{
    m_controls.connect = false;
    m_controls.disconnect = false;
    emit changed();
    log(QStringLiteral("Ready..."));
}

// The text is kept because idle() and disconnected() decide from it whether a new call can be
// made.
void VoipSession::addressChanged(const QString& text)
{
    m_address = text;
    m_controls.connect = !text.isEmpty();
    emit changed();
}

void VoipSession::calling()
{
    m_controls.connect = false;
    m_controls.videoBoxes = false;
    // A call that rings can be given up.
    m_controls.disconnect = true;
    emit changed();
    log(QStringLiteral("Connecting..."));
}

void VoipSession::waiting()
{
    m_controls.answer = false;
    m_controls.connect = false;
    m_controls.disconnect = true;
    m_controls.videoBoxes = false;
    emit changed();
}

// Sets flags only; the caller emits changed() once it has made its own changes.
void VoipSession::idle()
{
    m_controls.videoBoxes = true;
    m_controls.answer = true;
    m_controls.connect = !m_address.isEmpty();
    m_controls.disconnect = false;
}

void VoipSession::hangingUp()
{
    log(QStringLiteral("Disconnecting..."));
    // The controls come back without waiting for the phone, but an address box locked by
    // connected() stays locked until disconnected().
    idle();
    emit changed();
}

// Also the way back after a declined incoming call, through answered(false).
void VoipSession::refused()
{
    idle();
    m_controls.address = true;
    emit changed();
    log(QStringLiteral("Ready..."));
}

void VoipSession::connected()
{
    log(QStringLiteral("Connected"));
    m_controls.connect = false;
    m_controls.address = false;
    m_controls.answer = false;
    m_controls.disconnect = true;
    emit changed();
}

void VoipSession::disconnected()
{
    log(QStringLiteral("Disconnected"));
    log(QStringLiteral("Ready..."));
    // The video boxes keep their state: they come back with Hang up.
    m_controls.address = true;
    m_controls.connect = !m_address.isEmpty();
    m_controls.disconnect = false;
    m_controls.answer = true;
    emit changed();
}

// Only logs, so code 486 gives "Fail : 486" and then its reason; the controls are left to the
// other events.
void VoipSession::failed(int code)
{
    log(QStringLiteral("Fail : %1").arg(code));
    // The code alone tells the user nothing: what it means follows on a line of its own.
    log(QStringLiteral("Причина: ") + SipStatusText(code));
}

void VoipSession::incoming(const QString& from)
{
    log(QStringLiteral("Incoming call from : ") + from);
}

void VoipSession::answered(bool accepted)
{
    // Taking the call changes no control yet; connected() does that.
    if (accepted) {
        log(QStringLiteral("Answering Call..."));
        return;
    }
    refused();
}

void VoipSession::status()
{
    log(QStringLiteral("OnStatus"));
}
