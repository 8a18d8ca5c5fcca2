// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ipcall/VoipSession.h"
#include "ipcall/engine/IpPhone.h"

#include <QObject>

class TTune_VoIP;
class VoipPage;

// Calls over IP as the "VoIP" page and its settings dialog drive them: the page's commands go to
// the IP phone, the phone's events to the page's log and controls.
class VoipCalls : public QObject {
    Q_OBJECT
public:
    VoipCalls(const QString& workFolder, VoipPage& page, TTune_VoIP& settings,
              QObject* parent = nullptr);
    ~VoipCalls() override;

    // Starts the phone on the SIP port and sets the page and the settings from it. A phone that
    // cannot start says why in the call log at once and again at the first call.
    void start(int sipPort);
    // The port to start on, once startIfPending() is called or the page is first used.
    void startLater(int sipPort);
    void startIfPending();
    // Where a SIP port chosen in the settings is kept ([VOIP] SipPort); without it the port
    // holds for the run only.
    void setSettingsFile(const QString& iniFile) { m_iniFile = iniFile; }
    // Where the user changes the port, for a phone whose port is taken.
    static QString PortHint();
    void shutDown();

    void call();
    void answerNextCall();
    void hangUp();
    void openSettings();
    void listTerminals();
    void selectDevices();
    void previewClicked(bool checked);
    void videoClicked(bool checked);

    IpPhone& phone() { return m_phone; }

    // The question asked when a call comes in.
    static QString IncomingQuestion();

private:
    void showControls();
    void showDevices();
    void refuse(const QString& error);
    // The port of the settings dialog, when the user changed it: kept, and the phone restarted
    // on it.
    void applyPort();
    // Starts the phone on the port, its pictures in the page's panels; a failure is logged.
    bool startPhone(int sipPort);
    QString startError() const;
    void answerIncoming(const QString& from);

    VoipPage& m_page;
    TTune_VoIP& m_settings;
    IpPhone m_phone;
    VoipSession m_session;
    QString m_iniFile;
    int m_port = 0;
    bool m_startPending = false;
};
