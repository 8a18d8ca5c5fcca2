// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Module.h"
#include "core/Services.h"

#include <QStringList>
#include <QTimer>

#include <memory>
#include <optional>

class AnsweringMachine;
class CallFilterDialog;
class CallFilterSettings;
class CallTracker;
class CallLog;
struct CallRecord;
class MessageForwarder;
class ModemSettings;
class PhoneSettings;
class AppState;
class PhonePage;
class Services;
class SipLineService;
class TPhoneForm;
class Tune_Modem;
class RemoteLockout;
class Tune_Answer;
class Tune_Phone;

// The telephone line, the answering machine, remote control, greetings and dialing, under "Связь".
class TelephonyModule : public Module,
                        public AnsweringService,
                        public DialPadService,
                        public TelephonyService {
public:
    TelephonyModule(AppState& app, Services& services);
    ~TelephonyModule() override;

    QList<ModulePage> createPages(QWidget* window, const PageHosts& hosts = {}) override;
    QList<SequenceStep> startupSteps() override;
    void windowReady() override;
    QList<SequenceStep> closingSteps() override;

    // The line's settings in force, and their dialogs, made at start-up.
    ModemSettings* modemSettings() const { return m_modemSettings.get(); }
    PhoneSettings* phoneSettings() const { return m_phoneSettings.get(); }
    Tune_Modem* modemDialog() const { return m_modem; }
    Tune_Phone* phoneDialog() const { return m_phone; }
    SipLineService& line() const { return *m_line; }
    AnsweringMachine* machine() const { return m_machine; }
    MessageForwarder* forwarder() const { return m_forwarder.get(); }
    // The call filter's rules in force and the list of calls, made at start-up.
    CallFilterSettings* callFilter() const { return m_callFilter.get(); }
    CallFilterDialog* callFilterDialog() const { return m_callFilterDialog; }
    CallLog* callLog() const { return m_callLog.get(); }
    QTimer& rearmTimer() { return m_timerPhone; }

    void StartMenuAnswering() override;
    void StartAnswering() override;
    bool AnsweringOn() override;
    void StopAnswering() override;
    void TuneGreetings() override;
    Tune_Answer* greetingRecorder() const { return m_answer; }
    bool AnsweringAvailable() override { return true; }
    QString AnsweringStatus() override;
    void DialNumber(const QString& number) override;
    TelephonyState State() override;
    bool ModemConfigured() override;
    QString DialPrefix() override;
    int FaxClass() override;
    ForwardingSettings Forwarding() override;
    void ResumeAnsweringAfterFax() override;
    void ReportLineEvent(const QString& text) override;
    // The line's event log: one line per event, in TEL/.
    QString eventLogFile() const;
    void ShowModemSettings() override;
    TPhoneForm* dialPad();

    // A caller ringing through: what the owner chose ("answer", "refuse", "machine").
    void ringAction(const QString& id);
    // The known caller's notice of the call ringing now; 0 when none is up.
    quint32 ringNotice() const { return m_ringNotice; }

    // How answering stands, as the tray shows it.
    AnsweringLight answeringLight() const;
    // The telephone page in front with the message (its entry) selected, with the call
    // selected in the list of calls.
    void showMessage(const QString& entry);
    void showCall(const CallRecord& call);

private:
    void makeAnsweringMachine();
    void screenCalls();
    void ringThrough(const QString& number, const QString& name);
    void endRinging();
    // What the owner on the telephone hears after blocking the last caller.
    QString blockLastCaller();
    // The tray is told how answering stands and the new messages, when they have changed since
    // it was told last (or always, `again`).
    void tellAnswering(bool again = false);
    void tellMessages(bool again = false);
    // A message saved: its notice, which opens it or plays it.
    void noticeMessage(const QString& path, const QString& number, const QString& name);
    void noticeMissedCall(const CallRecord& call);
    // A message played on the computer, as a double click on it plays it.
    void playMessage(const QString& path);

    AppState& m_app;
    Services& m_services;
    std::unique_ptr<SipLineService> m_line;
    // Made after the line and gone before it: they keep the line in step.
    std::unique_ptr<ModemSettings> m_modemSettings;
    std::unique_ptr<PhoneSettings> m_phoneSettings;
    std::unique_ptr<CallFilterSettings> m_callFilter;
    std::unique_ptr<CallLog> m_callLog;
    std::unique_ptr<CallTracker> m_tracker;
    // The screening of the call that arrived last, and whether it rings through now.
    bool m_knownArrival = false;
    QString m_knownName;
    bool m_ringingThrough = false;
    quint32 m_ringNotice = 0;
    QWidget* m_window = nullptr;
    PhonePage* m_page = nullptr;
    Tune_Modem* m_modem = nullptr;
    Tune_Phone* m_phone = nullptr;
    Tune_Answer* m_answer = nullptr;
    CallFilterDialog* m_callFilterDialog = nullptr;
    AnsweringMachine* m_machine = nullptr;
    TPhoneForm* m_dialPad = nullptr;
    std::unique_ptr<MessageForwarder> m_forwarder;
    QTimer m_timerPhone; // re-arms the answering machine a second after a call
    std::unique_ptr<RemoteLockout> m_lockout;
    // What the tray was told last.
    std::optional<AnsweringLight> m_lightTold;
    std::optional<QStringList> m_messagesTold; // entry and title of each
};
