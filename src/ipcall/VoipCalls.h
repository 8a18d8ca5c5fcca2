// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ipcall/VoipSession.h"
#include "platform/line/IpPhone.h"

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
    // cannot start says why at the first call.
    void start(int sipPort);
    void shutDown();

    void call();
    void waitForCall();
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
    void answerIncoming(const QString& from);

    VoipPage& m_page;
    TTune_VoIP& m_settings;
    IpPhone m_phone;
    VoipSession m_session;
};
