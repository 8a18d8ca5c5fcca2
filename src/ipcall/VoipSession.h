// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

// What the "VoIP" page allows and what its call log says, as calls are made, awaited, taken and
// ended. The page shows it; the IP phone does the calls.
class VoipSession : public QObject {
    Q_OBJECT
public:
    struct Controls {
        bool connect = false;    // "Connect IP"
        bool answer = true;      // "Answer IP"
        bool disconnect = false; // "Disconnect IP"
        bool address = true;     // the address box
        bool videoBoxes = true;  // the settings' video and preview boxes
    };

    const Controls& controls() const { return m_controls; }
    const QString& address() const { return m_address; }

    // The phone is there: nothing to call yet.
    void started();
    // "Connect IP" is enabled exactly while the address box holds text.
    void addressChanged(const QString& text);
    void calling();
    void waiting();
    void hangingUp();
    // The phone could not call or wait at all: back to idle.
    void refused();

    void connected();
    void disconnected();
    void failed(int code);
    void incoming(const QString& from);
    void answered(bool accepted);
    void status();

signals:
    void changed();
    void logged(const QString& line);

private:
    void log(const QString& line) { emit logged(line); }
    void idle();

    Controls m_controls;
    QString m_address;
};
