// SPDX-License-Identifier: GPL-3.0-or-later
#include "telephony/TelephonyModule.h"

#include "core/AppState.h"
#include "core/Forwarding.h"
#include "core/Services.h"
#include "platform/clock/Clock.h"
#include "platform/ini/IniFile.h"
#include "platform/text/PhoneNumbers.h"
#include "telephony/AnsweringMachine.h"
#include "telephony/CallFilterDialog.h"
#include "telephony/CallTracker.h"
#include "telephony/MessageFolder.h"
#include "telephony/MessageForwarder.h"
#include "telephony/MessageInfo.h"
#include "telephony/PhonePage.h"
#include "telephony/RemoteLockout.h"
#include "telephony/SipLineService.h"
#include "telephony/TPhoneForm.h"
#include "telephony/Tune_Answer.h"
#include "telephony/Tune_Modem.h"
#include "telephony/Tune_Phone.h"
#include "telephony/engine/CallLog.h"
#include "telephony/engine/CallScreening.h"
#include "telephony/engine/LineSettings.h"
#include "ui/prompts/Prompter.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>

namespace {

constexpr int kTopPage = 1;

QString NoticeOfCaller(const QString& number, const QString& name)
{
    return QStringLiteral("Звонивший: ") + CallerText(number, name);
}

// "Иван Петров (201)", the name or the number alone, or that the line told neither.
QString CallerShown(const QString& number, const QString& name)
{
    const QString shownNumber = number.trimmed();
    const QString shownName = name.trimmed();
    if (shownName.isEmpty())
        return shownNumber.isEmpty() ? QStringLiteral("Номер не определён") : shownNumber;
    if (shownNumber.isEmpty())
        return shownName;
    return QStringLiteral("%1 (%2)").arg(shownName, shownNumber);
}

// A new message as the tray lists it: "Иван Петров, 03.01 10:15".
QString MessageTitle(const MessageInfo& info)
{
    QString caller = info.name.trimmed();
    if (caller.isEmpty())
        caller = info.number.trimmed();
    if (caller.isEmpty())
        caller = QStringLiteral("Номер не определён");
    if (!info.received.isValid())
        return caller;
    return caller + QStringLiteral(", ") + info.received.toString(QStringLiteral("dd.MM HH:mm"));
}

const QString kPhoneSection = QStringLiteral("PHONE");
// Answering on at the end of the run (0 off, 1 message mode, 2 menu mode), and the mode it was
// last switched on in, which the tray's menu switches on again.
const QString kAnswerModeKey = QStringLiteral("ANSWERMODE");
const QString kLastModeKey = QStringLiteral("ANSWERLAST");

} // namespace

TelephonyModule::TelephonyModule(AppState& app, Services& services)
    : m_app(app)
    , m_services(services)
    , m_line(std::make_unique<SipLineService>(app))
{
    m_services.offer<LineService>(*m_line);
    m_services.offer<AnsweringService>(*this);
    m_services.offer<DialPadService>(*this);
    m_services.offer<TelephonyService>(*this);
    m_timerPhone.setInterval(1000);
    QObject::connect(&m_timerPhone, &QTimer::timeout, [this] {
        if (!m_machine)
            return;
        m_machine->rearmTick();
        if (!m_machine->rearmPending())
            m_timerPhone.stop();
    });
}

TelephonyModule::~TelephonyModule()
{
    if (m_ringNotice != 0)
        m_services.get<NotificationService>().WithdrawNotice(m_ringNotice);
    m_services.withdraw<TelephonyService>(*this);
    m_services.withdraw<DialPadService>(*this);
    m_services.withdraw<AnsweringService>(*this);
    m_services.withdraw<LineService>(*m_line);
}

void TelephonyModule::StartMenuAnswering()
{
    if (m_machine)
        m_machine->startMenuMode();
}

void TelephonyModule::StartAnswering()
{
    if (!m_machine || m_machine->answering())
        return;
    const IniFile ini(m_app.paths.IniFile);
    int mode = ini.readInteger(kPhoneSection, kAnswerModeKey, 0);
    if (mode != 1 && mode != 2)
        mode = ini.readInteger(kPhoneSection, kLastModeKey, 2);
    if (mode == 1)
        m_machine->startMessageMode();
    else
        m_machine->startMenuMode();
}

bool TelephonyModule::AnsweringOn()
{
    return m_machine && m_machine->answering();
}

AnsweringLight TelephonyModule::answeringLight() const
{
    if (!m_machine || !m_modemSettings || !m_modemSettings->configured() ||
        !m_line->lineAvailable())
        return AnsweringLight::Unavailable;
    return m_machine->answering() ? AnsweringLight::On : AnsweringLight::Off;
}

void TelephonyModule::tellAnswering(bool again)
{
    const AnsweringLight light = answeringLight();
    if (!again && m_lightTold == light)
        return;
    m_lightTold = light;
    m_services.get<TrayService>().ShowAnswering(light);
}

void TelephonyModule::tellMessages(bool again)
{
    if (!m_page)
        return;
    // Told when the folder has been read again, never on its own: each change of the folder
    // is read once, on the pool, for the page and the tray alike.
    QList<const FolderMessage*> fresh;
    for (const FolderMessage& message : m_page->messageFolder().messages()) {
        if (message.fresh())
            fresh << &message;
    }
    std::sort(fresh.begin(), fresh.end(), [](const FolderMessage* a, const FolderMessage* b) {
        if (a->info->received != b->info->received)
            return a->info->received > b->info->received;
        return a->entry > b->entry;
    });
    QStringList told;
    std::vector<WaitingItem> items;
    for (const FolderMessage* message : std::as_const(fresh)) {
        const QString title = MessageTitle(*message->info);
        told << message->entry + u'\n' + title;
        items.push_back({title, [this, entry = message->entry] {
                             showMessage(entry);
                         }});
    }
    if (!again && m_messagesTold == told)
        return;
    m_messagesTold = told;
    m_services.get<TrayService>().ShowWaiting(WaitingKind::Messages, std::move(items));
}

void TelephonyModule::showMessage(const QString& entry)
{
    if (!m_page)
        return;
    m_page->selectMessage(entry);
    m_services.get<WindowService>().ShowPage(m_page);
}

void TelephonyModule::showCall(const CallRecord& call)
{
    if (!m_page)
        return;
    m_page->selectCall(call);
    m_services.get<WindowService>().ShowPage(m_page);
}

void TelephonyModule::playMessage(const QString& path)
{
    if (!m_machine)
        return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    m_machine->PlayMessage(path);
    if (m_machine->state().answerState != AnswerState::LocalPlayback)
        QGuiApplication::restoreOverrideCursor();
}

void TelephonyModule::noticeMessage(const QString& path, const QString& number, const QString& name)
{
    // A message the messages folder could not take is played from where it went; the page
    // lists the messages folder alone.
    const QFileInfo file(path);
    const bool listed = m_phoneSettings &&
                        QDir::cleanPath(QDir(m_phoneSettings->messagesFolder()).absolutePath()) ==
                            QDir::cleanPath(file.absolutePath());
    QString entry = file.fileName();
    if (entry.endsWith(QStringLiteral(".wav"), Qt::CaseInsensitive))
        entry.chop(4);
    const auto open = [this, entry, listed] {
        if (listed)
            showMessage(entry);
        else if (m_page)
            m_services.get<WindowService>().ShowPage(m_page);
    };
    m_services.get<NotificationService>().PostOpenableNotice(
        QStringLiteral("Новое сообщение на автоответчике"), NoticeOfCaller(number, name), open,
        {{QStringLiteral("Прослушать"), [this, open, path] {
              open();
              playMessage(path);
          }}});
}

void TelephonyModule::noticeMissedCall(const CallRecord& call)
{
    m_services.get<NotificationService>().PostOpenableNotice(QStringLiteral("Пропущенный звонок"),
                                                             CallerShown(call.number, call.name),
                                                             [this, call] { showCall(call); }, {});
}

QString TelephonyModule::AnsweringStatus()
{
    const QString line = QStringLiteral("линия: ") + m_line->LineState();
    if (!m_machine || m_machine->status().isEmpty())
        return QStringLiteral("Автоответчик не включался; ") + line;
    return QStringLiteral("Автоответчик: %1; %2").arg(m_machine->status(), line);
}

void TelephonyModule::StopAnswering()
{
    if (m_machine)
        m_machine->stopAnswering();
}

TelephonyState TelephonyModule::State()
{
    return m_machine ? m_machine->state() : TelephonyState();
}

bool TelephonyModule::ModemConfigured()
{
    return m_modemSettings && m_modemSettings->configured();
}

QString TelephonyModule::DialPrefix()
{
    return m_modemSettings ? m_modemSettings->values().dialPrefix : QStringLiteral("ATDT");
}

int TelephonyModule::FaxClass()
{
    return m_modemSettings ? m_modemSettings->values().faxClass : 0;
}

ForwardingSettings TelephonyModule::Forwarding()
{
    return m_phoneSettings ? m_phoneSettings->values().forwarding : ForwardingSettings();
}

void TelephonyModule::ResumeAnsweringAfterFax()
{
    if (m_machine)
        m_machine->ResumeAnsweringAfterFax();
}

QString TelephonyModule::eventLogFile() const
{
    return m_app.paths.TelFolder + QStringLiteral("events.log");
}

void TelephonyModule::ReportLineEvent(const QString& text)
{
    const QString line = OneLogLine(text, 1000);
    if (m_page)
        m_page->showStatus(line);
    m_services.get<NotificationService>().PostNotice(QStringLiteral("Телефон"), line);
    AppendEventLine(eventLogFile(), line);
}

void TelephonyModule::ShowModemSettings()
{
    if (m_modem)
        Prompter::current().execDialog(*m_modem);
}

void TelephonyModule::TuneGreetings()
{
    if (m_answer)
        Prompter::current().execDialog(*m_answer);
}

void TelephonyModule::DialNumber(const QString& number)
{
    TPhoneForm* pad = dialPad();
    if (!pad)
        return;
    pad->handOver(number);
    Prompter::current().execDialog(*pad);
}

TPhoneForm* TelephonyModule::dialPad()
{
    // Made when first wanted, once the answering machine is there to dial through.
    if (!m_dialPad && m_machine)
        m_dialPad = new TPhoneForm(*m_machine, m_window);
    return m_dialPad;
}

void TelephonyModule::makeAnsweringMachine()
{
    AnsweringHooks hooks;
    hooks.modemConfigured = [this] {
        return m_modemSettings->configured();
    };
    hooks.maxMessageSeconds = [this] {
        return m_phoneSettings->values().maxSeconds;
    };
    hooks.monitorRecording = [this] {
        return m_phoneSettings->values().monitor;
    };
    hooks.remote.phonePassword = [this] {
        return m_services.get<OwnerService>().PhonePassword();
    };
    hooks.showError = [this](const QString& text) {
        Prompter::current().inform(text, QStringLiteral("Телефон"), PromptIcon::Error, m_window);
    };
    hooks.report = [this](const QString& text) {
        ReportLineEvent(text);
    };
    // Beside the secret key, in the user's own data: a folder that is there when the program's
    // folder is not writable.
    hooks.fallbackFolder = [this] {
        return QFileInfo(m_app.secrets.keyFilePath())
            .dir()
            .filePath(QStringLiteral("TEL-unsaved/"));
    };
    hooks.showInformation = [this](const QString& text) {
        Prompter::current().inform(text, QStringLiteral("Телефон"), PromptIcon::Information,
                                   m_window);
    };
    hooks.remote.switchPad = [this](int n, PadSwitchDone done) {
        m_services.get<ControlPadService>().SwitchPad(n, std::move(done));
    };
    hooks.remote.padLabel = [this](int n) {
        return m_services.get<ControlPadService>().PadLabel(n);
    };
    hooks.remote.padState = [this](int n) {
        return m_services.get<ControlPadService>().PadOutput(n);
    };
    hooks.remote.invertKeyLook = [this](const QString& key) {
        m_services.get<ControlPadService>().InvertKeyLook(key);
    };
    hooks.remote.switchGuard = [this](const QString& who) {
        GuardService& guard = m_services.get<GuardService>();
        if (!guard.GuardAvailable())
            return QString();
        guard.SwitchGuard(!guard.GuardOn(), who);
        return guard.GuardStateText();
    };
    hooks.remote.guardState = [this] {
        return m_services.get<GuardService>().GuardStateText();
    };
    hooks.takeOverCall = [this](std::unique_ptr<LineLease> lease) {
        m_services.get<FaxService>().TakeOverCall(std::move(lease));
    };
    hooks.remote.remoteAccess = [this](RemoteEvent event, const QString& number,
                                       const QString& name, const QString& detail) {
        LogRemoteAccess(m_app.paths.TelFolder + QStringLiteral("remote.log"), event, number, name,
                        detail);
        const QString caller = OneLogLine(NoticeOfCaller(number, name));
        switch (event) {
        case RemoteEvent::Granted:
            break;
        case RemoteEvent::WrongPassword:
            m_services.get<NotificationService>().PostNotice(
                QStringLiteral("Неверный пароль пульта по телефону"), caller);
            break;
        case RemoteEvent::LockedOut:
            ReportLineEvent(QStringLiteral("Пульт по телефону закрыт %1 после неверных паролей; %2")
                                .arg(detail, caller));
            break;
        case RemoteEvent::RefusedWhileLocked:
            break;
        case RemoteEvent::SwitchFailed:
            ReportLineEvent(detail);
            break;
        }
    };
    hooks.contactName = [this](const QString& number) {
        return m_services.get<ContactLookupService>().ContactNameForNumber(number);
    };
    // The call filter's rules, beside the settings; the list of calls, beside the messages. A
    // file that cannot be read leaves things as they were without it, said once.
    m_callFilter = std::make_unique<CallFilterSettings>(m_app.paths.AppFolder +
                                                        QStringLiteral("callfilter.json"));
    if (!m_callFilter->loadWarning().isEmpty())
        ReportLineEvent(m_callFilter->loadWarning());
    m_callLog =
        std::make_unique<CallLog>(m_phoneSettings->messagesFolder() + QStringLiteral("calls.csv"));
    QString callLogError;
    int skippedCalls = 0;
    if (!m_callLog->load(&callLogError, &skippedCalls))
        ReportLineEvent(callLogError);
    else if (skippedCalls > 0)
        ReportLineEvent(
            QStringLiteral("В списке звонков пропущено нечитаемых строк: %1").arg(skippedCalls));
    m_page->showCalls(*m_callLog, *m_callFilter);
    QObject::connect(m_page, &PhonePage::contactOffered, m_page,
                     [this](const QString& number, const QString& name) {
                         if (!m_services.get<ContactLookupService>().OfferNewContact(number, name))
                             m_page->showStatus(QStringLiteral("Список контактов недоступен"));
                     });
    hooks.blockLastCaller = [this] {
        return blockLastCaller();
    };
    m_tracker = std::make_unique<CallTracker>(
        *m_line, hooks.contactName, [this, unwritten = false](const CallRecord& record) mutable {
            // A list that cannot be written is said once, not at every call, until it can.
            QString error;
            const bool written = m_callLog->append(record, &error);
            if (!written && !unwritten)
                ReportLineEvent(error);
            unwritten = !written;
            // A call that rang out with nobody answering and no message left.
            if (record.outcome == CallOutcome::Missed && record.message.isEmpty())
                noticeMissedCall(record);
        });
    m_lockout = std::make_unique<RemoteLockout>(m_app.paths.IniFile);
    m_machine = new AnsweringMachine(*m_line, m_app.paths.WavFolder, hooks, m_page);
    m_machine->remote().setLockout(m_lockout.get());
    if (!m_phoneSettings->startupWarning().isEmpty())
        ReportLineEvent(m_phoneSettings->startupWarning());
    m_machine->setMessagesFolder(m_phoneSettings->messagesFolder());
    // Messages a crash, a kill or a power cut broke off are listed again, as far as they came.
    const MessageRecovery recovery = RecoverInterruptedMessages(m_phoneSettings->messagesFolder());
    if (recovery.recovered > 0)
        m_services.get<NotificationService>().PostNotice(
            QStringLiteral("Автоответчик"),
            QStringLiteral("Восстановлено прерванных сообщений: %1").arg(recovery.recovered));
    for (const QString& remnant : recovery.movedAside)
        ReportLineEvent(
            QStringLiteral("«%1» — не запись; перенесено в папку damaged.").arg(remnant));
    m_machine->voice().setWorkFolder(m_app.paths.TempFolder + QStringLiteral("voice/"));
    QObject::connect(m_machine, &AnsweringMachine::statusChanged, m_page, &PhonePage::showStatus);
    m_forwarder = std::make_unique<MessageForwarder>(
        m_services, m_app.paths.TempFolder + QStringLiteral("forward/"),
        [this](const QString& why) { ReportLineEvent(why); });
    QObject::connect(m_machine, &AnsweringMachine::messageSaved, m_page,
                     [this](const QString& path, const QString& number, const QString& name) {
                         noticeMessage(path, number, name);
                         // Mailed to the owner when the settings in force say so.
                         const ForwardingSettings forward = m_phoneSettings->values().forwarding;
                         if (forward.forwardsVoice())
                             m_forwarder->forward(path, number, name, Clock::current().now(),
                                                  forward);
                     });
    QObject::connect(m_machine, &AnsweringMachine::callerIdChanged, m_page,
                     &PhonePage::showCallerId);
    QObject::connect(m_machine, &AnsweringMachine::messageSaved, m_tracker.get(),
                     [this](const QString& path) { m_tracker->messageSaved(path); });
    screenCalls();
    // Answering stays on across a restart (a power cut, a crash): the mode is remembered.
    QObject::connect(m_machine, &AnsweringMachine::answeringChanged, m_page, [this](int mode) {
        IniFile ini(m_app.paths.IniFile);
        ini.writeInteger(kPhoneSection, kAnswerModeKey, mode);
        if (mode != 0)
            ini.writeInteger(kPhoneSection, kLastModeKey, mode);
        tellAnswering();
    });
    // A caller is announced on the computer: a notification, and aloud when the companion
    // speaks (never into the call).
    QObject::connect(m_machine, &AnsweringMachine::callerIdChanged, m_page,
                     [this](const QString& number, const QString& name) {
                         if (number.trimmed().isEmpty() && name.trimmed().isEmpty())
                             return;
                         const QString text = IncomingCallText(number, name);
                         // A caller ringing through has its own notice, with its buttons.
                         if (!m_ringingThrough)
                             m_services.get<NotificationService>().PostNotice(text, QString());
                         SpeechService& speech = m_services.get<SpeechService>();
                         if (speech.SpeechAvailable())
                             speech.Speak(text);
                     });
    QObject::connect(m_machine, &AnsweringMachine::rearmStarted, &m_timerPhone,
                     qOverload<>(&QTimer::start));
    QObject::connect(m_machine, &AnsweringMachine::localPlaybackEnded, m_page,
                     [] { QGuiApplication::restoreOverrideCursor(); });
    QObject::connect(m_page->recordAction(), &QAction::triggered, m_machine,
                     &AnsweringMachine::startMessageMode);
    QObject::connect(m_page->cancelAction(), &QAction::triggered, m_machine,
                     &AnsweringMachine::stopAnswering);
    QObject::connect(m_page, &PhonePage::messageChosen, m_machine, [this](const QString& entry) {
        playMessage(m_phoneSettings->messagesFolder() + entry + QStringLiteral(".wav"));
    });
    // The list of messages is the folder the machine saves them to; the tray hears of the new
    // ones each time the folder has been read.
    QObject::connect(&m_page->messageFolder(), &MessageFolder::changed, m_page,
                     [this] { tellMessages(); });
    m_page->setMessagesFolder(m_phoneSettings->messagesFolder());
    m_page->recordAction()->setEnabled(true);
    m_page->cancelAction()->setEnabled(true);

    // Dialing: the page's number and call button, and the dial pad for contacts.
    m_page->numberBox()->setText(m_phoneSettings->lastNumber());
    QObject::connect(&m_machine->dialer(), &LineDialer::callStateChanged, m_page,
                     &PhonePage::showInCall);
    QObject::connect(&m_machine->computerCall(), &ComputerCall::callStateChanged, m_page,
                     &PhonePage::showInCall);
    QObject::connect(m_page->callAction(), &QAction::triggered, m_machine, [this] {
        m_machine->dialer().CallPhone(m_modemSettings->values().dialPrefix,
                                      m_page->numberBox()->text());
    });
    m_page->callAction()->setEnabled(true);
}

void TelephonyModule::screenCalls()
{
    // Asked by the line at each arrival, before anything of the call is told: a hash lookup
    // and the contacts' index, so that the answer to an unknown caller waits for nothing.
    m_line->lineAsItIs().setScreening([this](const QString& number, const QString&) {
        const ScreeningVerdict verdict =
            m_callFilter->screen().decide(number, [this](const QString& n) {
                std::optional<ScreenedContact> found;
                if (const std::optional<ContactCard> card =
                        m_services.get<ContactLookupService>().ContactForNumber(n))
                    found = ScreenedContact{card->name, card->category};
                return found;
            });
        SipLine::Arrival arrival;
        m_knownArrival = verdict.treatment == CallerTreatment::Known;
        m_knownName = verdict.contactName;
        switch (verdict.treatment) {
        case CallerTreatment::Blocked:
            arrival.kind = m_callFilter->screen().rules().blockAction == BlockAction::FixedWave
                               ? SipLine::Arrival::Kind::FixedWave
                               : SipLine::Arrival::Kind::Decline;
            break;
        case CallerTreatment::Known:
            arrival.rings = verdict.rings;
            break;
        case CallerTreatment::Unknown:
            break;
        }
        return arrival;
    });
    QObject::connect(&m_line->lineAsItIs(), &SipLine::callBlocked, m_tracker.get(),
                     [this](const QString& number, const QString& name) {
                         m_knownArrival = false;
                         m_tracker->blocked(number, name);
                     });
    QObject::connect(m_line.get(), &LineService::callArrivedOnLine, m_page,
                     [this](const QString& number, const QString& name) {
                         if (std::exchange(m_knownArrival, false))
                             ringThrough(number, name);
                     });
    QObject::connect(&m_line->lineAsItIs(), &SipLine::ringing, m_page, [this] {
        if (m_ringingThrough)
            m_services.get<WarningSoundService>().PlayWarningSound();
    });
    QObject::connect(m_line.get(), &LineService::callConnectedOnLine, m_page,
                     [this] { endRinging(); });
    QObject::connect(m_line.get(), &LineService::callEndedOnLine, m_page, [this] { endRinging(); });
    QObject::connect(m_page->answerButton(), &QPushButton::clicked, m_page,
                     [this] { ringAction(QStringLiteral("answer")); });
    QObject::connect(m_page->refuseButton(), &QPushButton::clicked, m_page,
                     [this] { ringAction(QStringLiteral("refuse")); });
    QObject::connect(m_page->machineButton(), &QPushButton::clicked, m_page,
                     [this] { ringAction(QStringLiteral("machine")); });
}

void TelephonyModule::ringThrough(const QString& number, const QString& name)
{
    endRinging();
    m_ringingThrough = true;
    const bool machine = m_machine->answering();
    std::vector<NotificationService::NoticeAction> actions{
        {QStringLiteral("answer"), QStringLiteral("Ответить")},
        {QStringLiteral("refuse"), QStringLiteral("Отклонить")}};
    if (machine)
        actions.push_back({QStringLiteral("machine"), QStringLiteral("На автоответчик")});
    const QString shown = m_knownName.isEmpty() ? name : m_knownName;
    NotificationService& notices = m_services.get<NotificationService>();
    m_ringNotice =
        notices.PostActionNotice(IncomingCallText(number, shown), QString(),
                                 m_services.get<ContactLookupService>().ContactPhoto(number),
                                 actions, [this](const QString& id) { ringAction(id); });
    m_page->showRinging(true, machine);
}

void TelephonyModule::endRinging()
{
    m_ringingThrough = false;
    if (const quint32 notice = std::exchange(m_ringNotice, 0))
        m_services.get<NotificationService>().WithdrawNotice(notice);
    m_page->showRinging(false, false);
}

void TelephonyModule::ringAction(const QString& id)
{
    if (!m_machine)
        return;
    QString why;
    bool done = true;
    if (id == QStringLiteral("answer")) {
        done = m_machine->answerAtComputer(&why);
    } else if (id == QStringLiteral("refuse")) {
        done = m_machine->refuseRinging(&why);
        // The call ends as refused (its end comes from the line later).
        if (done)
            m_tracker->refused();
    } else if (id == QStringLiteral("machine")) {
        done = m_machine->answerByMachine(&why);
    }
    if (!done && !why.isEmpty())
        m_page->showStatus(why);
}

QString TelephonyModule::blockLastCaller()
{
    // The calls before this one (it is listed once it ends), the latest first: the caller
    // whose number is known and who is not blocked yet.
    const QList<CallRecord>& calls = m_callLog->records();
    for (auto call = calls.crbegin(); call != calls.crend(); ++call) {
        if (call->outcome == CallOutcome::Dialled || call->outcome == CallOutcome::Blocked ||
            IsWithheldNumber(call->number))
            continue;
        QString error;
        if (!m_callFilter->block(call->number, QStringLiteral("заблокирован по телефону"),
                                 &error)) {
            ReportLineEvent(
                QStringLiteral("Номер %1 не заблокирован: %2").arg(call->number, error));
            return QStringLiteral("Номер не заблокирован");
        }
        ReportLineEvent(QStringLiteral("Номер %1 заблокирован по телефону").arg(call->number));
        // Said digit by digit, as a number is read out.
        const QString digits = PhoneNumberDigits(call->number);
        QStringList spoken;
        for (const QChar digit : digits)
            spoken << QString(digit);
        return QStringLiteral("Номер %1 заблокирован")
            .arg(spoken.isEmpty() ? call->number : spoken.join(u' '));
    }
    return QStringLiteral("Некого блокировать");
}

void TelephonyModule::windowReady()
{
    m_line->openIfPending();
    // Answering on when the program last ended comes back on by itself.
    const int mode = IniFile(m_app.paths.IniFile).readInteger(kPhoneSection, kAnswerModeKey, 0);
    if (m_machine && (mode == 1 || mode == 2))
        m_machine->resumeAnswering(mode == 2);
    // The tray, up with the window, hears how things stand; changes follow as they come.
    tellAnswering(true);
    tellMessages(true);
}

QList<ModulePage> TelephonyModule::createPages(QWidget* window, const PageHosts& hosts)
{
    m_window = window;
    m_page = new PhonePage(hosts(kTopPage));
    m_line->setDialogParent(window);
    m_page->showLineState(m_line->LineState());
    QObject::connect(m_line.get(), &LineService::LineStateChanged, m_page,
                     &PhonePage::showLineState);
    QObject::connect(m_line.get(), &LineService::LineStateChanged, m_page,
                     [this] { tellAnswering(); });
    return {{kTopPage, 0, QStringLiteral("Телефон"), m_page}};
}

QList<SequenceStep> TelephonyModule::startupSteps()
{
    return {
        // The line's settings come in force: the modem's first, then the answering machine's,
        // which also set the messages folder.
        {{9, 1},
         [this](QStringList&) {
             LineService& line = *m_line;
             // The line named in the settings opens once the window is up.
             m_line->holdOpening();
             m_modemSettings = std::make_unique<ModemSettings>(m_app.paths.IniFile);
             m_phoneSettings =
                 std::make_unique<PhoneSettings>(m_app.paths.IniFile, m_app.paths.TelFolder);
             KeepLineInStep(line, *m_modemSettings, *m_phoneSettings);
             m_modem = new Tune_Modem(*m_modemSettings, line, m_window);
             m_phone = new Tune_Phone(*m_phoneSettings, m_window);
             m_phone->setMailboxes(
                 [this] { return m_services.get<MailOutboxService>().MailAccountAddresses(); });
             m_answer = new Tune_Answer(m_app.paths.WavFolder, m_window);
             for (const auto& [button, settings] :
                  {std::pair<QToolButton*, QDialog*>{m_page->modemSettingsButton(), m_modem},
                   std::pair<QToolButton*, QDialog*>{m_page->phoneSettingsButton(), m_phone},
                   std::pair<QToolButton*, QDialog*>{m_page->answerSettingsButton(), m_answer}}) {
                 QDialog* dialog = settings;
                 button->setEnabled(true);
                 QObject::connect(button, &QToolButton::clicked, dialog,
                                  [dialog] { Prompter::current().execDialog(*dialog); });
             }
             makeAnsweringMachine();
             // The call filter's rules are made with the answering machine.
             m_callFilterDialog = new CallFilterDialog(*m_callFilter, m_window);
             m_callFilterDialog->setCategories(
                 [this] { return m_services.get<ContactLookupService>().ContactCategories(); });
             m_page->callFilterButton()->setEnabled(true);
             QObject::connect(
                 m_page->callFilterButton(), &QToolButton::clicked, m_callFilterDialog,
                 [dialog = m_callFilterDialog] { Prompter::current().execDialog(*dialog); });
         }},
    };
}

QList<SequenceStep> TelephonyModule::closingSteps()
{
    return {
        // The number on the telephone page is there again at the next start.
        {{1, 2},
         [this](QStringList& failures) {
             if (!m_page)
                 return;
             QString error;
             IniFile ini(m_app.paths.IniFile);
             if (!ini.writeString(QStringLiteral("PHONE"), QStringLiteral("NUMBER"),
                                  m_page->numberBox()->text(), &error))
                 failures << error;
         }},
        // A call in progress is dropped and the account leaves its registrar.
        {{6, 1},
         [this](QStringList&) {
             m_line->line().HangUp();
             m_line->line().close();
         }},
    };
}
