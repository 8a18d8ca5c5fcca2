// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ipcall/VoipSession.h"
#include "ipcall/engine/IpPhone.h"

#include <QObject>

class TTune_VoIP;
class VoipPage;
class VoipSettings;

// Calls over IP as the "VoIP" page and its settings dialog drive them: the page's commands go to
// the IP phone, the phone's events to the page's log and controls.
class VoipCalls : public QObject {
    Q_OBJECT
public:
    // The IP phone keeps to the settings in force, which the dialog edits.
    VoipCalls(const QString& workFolder, VoipPage& page, TTune_VoIP& dialog, VoipSettings& settings,
              QObject* parent = nullptr);
    ~VoipCalls() override;

    // Starts the phone on the SIP port (which is then the port in force) and sets the page and
    // the settings from it. A phone that cannot start says why in the call log at once and
    // again at the first call.
    void start(int sipPort);
    // The port in force is started on once startIfPending() is called or the page is first used.
    void startLater();
    void startIfPending();
    // Where the user changes the port, for a phone whose port is taken.
    static QString PortHint();
    void shutDown();

    void call();
    void answerNextCall();
    void hangUp();
    void openSettings();
    void listTerminals();
    void selectDevices();

    IpPhone& phone() { return m_phone; }

    // The question asked when a call comes in.
    static QString IncomingQuestion();

private:
    void showControls();
    void showDevices();
    void refuse(const QString& error);
    // Video and preview as the settings have them, and the settings as the phone took them.
    void followSettings();
    // The port in force, when the user changed it: the phone restarted on it (a call going on
    // keeps the port it has).
    void applyPort();
    // Starts the phone on the port, its pictures in the page's panels; a failure is logged.
    bool startPhone(int sipPort);
    QString startError() const;
    void answerIncoming(const QString& from);

    VoipPage& m_page;
    TTune_VoIP& m_dialog;
    VoipSettings& m_settings;
    IpPhone m_phone;
    VoipSession m_session;
    int m_port = 0;
    bool m_startPending = false;
};
