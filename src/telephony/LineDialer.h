// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Line.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// The calls the user places: the telephone page's call button and the dial pad. It takes the
// line for the call (refused while another use holds it) and gives it back when the call ends,
// whoever ends it. The call is the dialer's alone: nothing is played to the person called.
class LineDialer : public QObject, public LineUser {
    Q_OBJECT
public:
    // `showError`: a call that cannot be placed, shown in a box (the user is at the computer).
    LineDialer(LineService& line, std::function<void(const QString&)> showError,
               QObject* parent = nullptr);
    ~LineDialer() override;

    // The telephone page's call button: dials the prefix and the number, or hangs up when the
    // line is in use (the dialer's call, or whatever other use holds the line). A blank number
    // dials nothing.
    void CallPhone(const QString& prefix, const QString& number);
    // The dial pad's call: the number goes to the line as it stands; refused, silently, while
    // the line is in use. True when dialled.
    bool DialPadCall(const QString& number);
    // The dial pad's hang-up: of the dialer's call, or of whatever use holds the line.
    void DialPadHangUp();
    // The dialer holds the line for a call.
    bool inCall() const { return m_lease != nullptr; }

    void lineCallEnded() override;

signals:
    // The call button's picture follows the dialer's lease.
    void callStateChanged(bool inCall);
    void statusChanged(const QString& status);

private:
    bool dial(const QString& number);
    void hangUp();

    LineService& m_line;
    std::function<void(const QString&)> m_showError;
    std::unique_ptr<LineLease> m_lease;
};
