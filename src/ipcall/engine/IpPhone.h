// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>

class SipAgent;
struct SipCallEvent;

// A media terminal as the IP phone reports it: a sound or video device, or the window the
// remote picture is drawn in. The codes are those the terminal list shows.
struct MediaTerminal {
    enum DeviceClass {
        Handset = 0,
        Headset = 1,
        MediaStream = 2,
        Microphone = 3,
        SpeakerPhone = 4,
        Speakers = 5,
        VideoInput = 6,
        VideoWindow = 7
    };
    enum Direction { Capture = 0, Render = 1, Bidirectional = 2 };
    enum MediaType { Audio = 0, Video = 1 };
    enum TerminalType { Static = 0, Dynamic = 1 };
    enum State { InUse = 0, NotInUse = 1 };

    QString name;
    DeviceClass deviceClass = MediaStream;
    Direction direction = Capture;
    MediaType mediaType = Audio;
    TerminalType terminalType = Static;
    State state = NotInUse;
};

// The SIP address to call for what the user typed: an IP address or host name (with a port or
// not) becomes "sip:host"; "user@host" becomes "sip:user@host"; a "sip:" or "sips:" address stays
// as it is. Empty when the text cannot be an address.
QString IpCallAddress(const QString& typed);

// Calls over IP with sound and pictures: a SIP user agent of its own (its own core and SIP port,
// apart from the telephone line's), on the computer's sound and video devices. One call at a
// time. Everything runs on the thread that made it.
class IpPhone : public QObject {
    Q_OBJECT
public:
    // `workFolder` holds the core's own files.
    explicit IpPhone(const QString& workFolder, QObject* parent = nullptr);
    ~IpPhone() override;

    // Starts listening on the UDP port (0: one the system chooses); false with the reason.
    bool start(int sipPort, QString* error);
    void shutDown();
    bool isStarted() const;
    int sipPort() const;
    // Why the phone cannot be used, when it cannot.
    const QString& error() const { return m_error; }

    // Calls the address (see IpCallAddress); false with the reason in error().
    bool call(const QString& typed);
    // Waits for a call: incoming calls are announced by `incoming` until the next hang-up.
    // Without waiting, calls are refused.
    bool answerNextCall();
    // Ends the call, or the waiting.
    void hangUp();
    // Takes or refuses the call `incoming` announced.
    void answer(bool accept);
    bool inCall() const;

    // A call not connected this long after it was made is given up.
    static constexpr int kCallTimeoutSeconds = 120;
    // The failure code of a call given up for the time-out.
    static constexpr int kTimeoutCode = 408;

    // Video, and the preview of one's own picture (always off while video is off).
    void setVideoEnabled(bool on);
    bool videoEnabled() const { return m_video; }
    void setPreviewEnabled(bool on);
    bool previewEnabled() const { return m_preview; }
    // The native windows the remote picture and the preview are drawn in (none: windows of the
    // video engine's own).
    void setVideoWindows(quintptr remote, quintptr preview);

    QStringList audioInputs() const;
    QStringList audioOutputs() const;
    QStringList videoInputs() const;
    QString audioInput() const;
    QString audioOutput() const;
    QString videoInput() const;
    // Chooses the devices by name; an unknown name leaves that device as it is.
    void selectDevices(const QString& audioIn, const QString& audioOut, const QString& videoIn);

    // The sound and video devices and the video window, as media terminals.
    QList<MediaTerminal> terminals() const;

    // The 20 ms step of the core (tests may call it themselves).
    void tick();

signals:
    void connected();
    void disconnected();
    // The call failed: the SIP status code, or the time-out's.
    void failed(int code);
    // A call came in while waiting; answer() takes or refuses it.
    void incoming(const QString& from);
    // Any other change of the call's state, by the engine's code for it.
    void status(int code);

private:
    void stateChanged(const SipCallEvent& event);
    bool fail(const QString& text);

    std::unique_ptr<SipAgent> m_agent;
    QString m_error;
    QTimer m_callTimeout;
    bool m_waiting = false;
    bool m_connected = false;
    bool m_refused = false;
    bool m_video = true;
    bool m_preview = true;
    quintptr m_remoteWindow = 0;
    quintptr m_previewWindow = 0;
};
