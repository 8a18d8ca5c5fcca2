// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

#include <functional>

class LineService;
struct TelephonyState;

// The calls the user places: the telephone page's call button and the dial pad. It takes the
// line for the call and gives it back when the call ends, whoever ends it.
class LineDialer : public QObject {
    Q_OBJECT
public:
    // `showError`: a call that cannot be placed, shown in a box (the user is at the computer).
    LineDialer(LineService& line, TelephonyState& state,
               std::function<void(const QString&)> showError, QObject* parent = nullptr);

    // The telephone page's call button: dials the prefix and the number, or hangs up when the
    // line is in use. A blank number does nothing.
    void CallPhone(const QString& prefix, const QString& number);
    // The dial pad's call and hang-up: the number goes to the line as it stands. The call is
    // refused while the line is in use unless `handedOver` (a number handed to the dial pad is
    // dialled as it comes).
    bool DialPadCall(const QString& number, bool handedOver = false);
    void DialPadHangUp();

    // The line's event: the call ended.
    void onCallClosed();

signals:
    // The call button's picture follows the line's use by a call.
    void callStateChanged(bool inCall);
    void statusChanged(const QString& status);
    // The user hung up: that also ends answering.
    void hungUp();

private:
    LineService& m_line;
    TelephonyState& m_state;
    std::function<void(const QString&)> m_showError;
    bool m_dialled = false; // the call on the line is one the user placed
};
