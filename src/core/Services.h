// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Forwarding.h"
#include "core/Line.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTime>

#include <optional>

#include <cstdint>
#include <functional>
#include <tuple>
#include <vector>

class QWidget;

// What one subsystem offers another. Each service is a small interface whose own methods do
// nothing; that stand-in is in force until the module that offers the service registers its
// own, so no caller ever tests whether a service is there.

// Speech through the voice chosen in the notification settings.
class SpeechService {
public:
    virtual ~SpeechService() = default;
    // Whether anything can speak: a voice is there.
    virtual bool SpeechAvailable() { return false; }
    virtual void Speak(const QString& text) { Q_UNUSED(text); }
};

// The desktop's sounds.
class WarningSoundService {
public:
    virtual ~WarningSoundService() = default;
    virtual void PlayWarningSound() {}
    // The desktop's standard sound of a message arriving.
    virtual void PlayMessageSound() {}
    // A sound file, through the program's sound output; false when it cannot be played.
    virtual bool PlaySoundFile(const QString& path)
    {
        Q_UNUSED(path);
        return false;
    }
};

// How a due reminder is announced, as the notification settings choose, and those settings.
class NotificationService {
public:
    virtual ~NotificationService() = default;
    // `start` is the event's start time ("hh:mm"), empty when it is not known. `open` shows
    // the event (a click on the reminder's notice); it may be empty.
    virtual void AnnounceReminder(const QString& subject, const QString& start,
                                  std::function<void()> open)
    {
        Q_UNUSED(subject);
        Q_UNUSED(start);
        Q_UNUSED(open);
    }
    // Opens the notification settings dialog; false when there is none.
    virtual bool ShowNotificationSettings() { return false; }
    // Something the user should see on the desktop (a new message, a refused caller).
    virtual void PostNotice(const QString& summary, const QString& body)
    {
        Q_UNUSED(summary);
        Q_UNUSED(body);
    }

    // A notice with buttons (a caller ringing through: "Ответить", "Отклонить", ...), with an
    // image (the bytes of an image file; may be empty). `chosen` gets the id of the button the
    // user clicked, or "default" for a click on the notice itself, on the user-interface thread,
    // at most once; it is not called once the notice was withdrawn or closed. Returns the
    // notice's id for WithdrawNotice, 0 when it could not be shown (nothing is then called).
    struct NoticeAction {
        QString id;
        QString label;
    };
    virtual quint32 PostActionNotice(const QString& summary, const QString& body,
                                     const QByteArray& image,
                                     const std::vector<NoticeAction>& actions,
                                     std::function<void(const QString& id)> chosen)
    {
        Q_UNUSED(summary);
        Q_UNUSED(body);
        Q_UNUSED(image);
        Q_UNUSED(actions);
        Q_UNUSED(chosen);
        return 0;
    }
    // Takes a notice of PostActionNotice off the desktop (the call it offered has ended).
    virtual void WithdrawNotice(quint32 id) { Q_UNUSED(id); }

    // A notice as PostNotice shows it that leads to what it tells of (a message, a missed call,
    // a fax): a click on the notice calls `open`, one on a button its `clicked` (a desktop
    // without buttons on notices shows the notice all the same). Each is called on the
    // user-interface thread, at most once, and only one of them. Without a desktop that can
    // tell the click, it is the notice of PostNotice.
    struct NoticeButton {
        QString label;
        std::function<void()> clicked;
    };
    virtual void PostOpenableNotice(const QString& summary, const QString& body,
                                    std::function<void()> open, std::vector<NoticeButton> buttons)
    {
        Q_UNUSED(open);
        Q_UNUSED(buttons);
        PostNotice(summary, body);
    }
};

// The contacts' birthdays, told on the morning of their day when the owner has chosen it in the
// reminder settings.
class BirthdayService {
public:
    virtual ~BirthdayService() = default;
    // The time of day from which the day's birthdays are told; nothing when they are not told.
    virtual std::optional<QTime> BirthdayTime() { return std::nullopt; }
    // Tells them: "Сегодня день рождения: Иван Петров, 40 лет".
    virtual void AnnounceBirthdays(const QString& text) { Q_UNUSED(text); }
};

// Where the camera's status texts are shown (a label on the skins page).
class VideoStatusService {
public:
    virtual ~VideoStatusService() = default;
    virtual void ShowVideoStatus(const QString& text) { Q_UNUSED(text); }
};

// How a pad output stands, as its device reports it: a relay on the home network says what it
// did; an output of the register is what its key last switched it to.
enum class PadOutputState {
    Off,
    On,
    Unknown,     // the device has not said yet
    Unavailable, // the device is off the network, or the broker out of reach
};

// How a switch of a pad output ended.
struct PadSwitchResult {
    enum class Outcome {
        Switched,    // the output reports `on`
        NoAnswer,    // the command went out, the device did not confirm it in time
        Unavailable, // refused: the device cannot be reached now
        Failed,      // the register could not be written
    };
    Outcome outcome = Outcome::Failed;
    bool on = false;
    QString reason; // what went wrong, for the log
};
using PadSwitchDone = std::function<void(const PadSwitchResult&)>;

// The outputs of the control pad.
class ControlPadService {
public:
    virtual ~ControlPadService() = default;
    // Switches output n (1 to 8) as its key does, for a caller on the telephone: nobody may be
    // at the computer, so a switch that cannot be written is not shown in a box; false, with
    // the reason in *why.
    virtual bool TogglePad(int n, QString* why)
    {
        Q_UNUSED(n);
        *why = QStringLiteral("Пульта нет.");
        return false;
    }
    // Inverts the latched look of a key by its name ("Pad9", "PadAsterisk", ...); no output
    // is switched.
    virtual void InvertKeyLook(const QString& key) { Q_UNUSED(key); }
    // What key n (1 to 8) switches, as its label on the pad page says; empty without one.
    virtual QString PadLabel(int n)
    {
        Q_UNUSED(n);
        return QString();
    }
    // Whether output n (1 to 8) is on, as its key shows it.
    virtual bool PadOutputOn(int n)
    {
        Q_UNUSED(n);
        return false;
    }
    // Switches output n (1 to 8) as its key does, for a caller on the telephone, and tells
    // `done`, once and on the user-interface thread, how it ended: at once for an output of the
    // register or a refusal, else when the device has reported its new state or the wait for it
    // is over.
    virtual void SwitchPad(int n, PadSwitchDone done)
    {
        Q_UNUSED(n);
        done({PadSwitchResult::Outcome::Failed, false, QStringLiteral("Пульта нет.")});
    }
    // How output n (1 to 8) stands, as its device reports it.
    virtual PadOutputState PadOutput(int n)
    {
        Q_UNUSED(n);
        return PadOutputState::Unknown;
    }
};

// The web camera's guard, as the owner switches it by telephone and hears how it stands.
class GuardService {
public:
    virtual ~GuardService() = default;
    // Whether there is a guard to switch.
    virtual bool GuardAvailable() { return false; }
    virtual bool GuardOn() { return false; }
    // Switches the guard on or off, at once (no delay to leave the room), for someone not at the
    // computer; `who` says who did, for the guard's log ("по телефону, 201").
    virtual void SwitchGuard(bool on, const QString& who)
    {
        Q_UNUSED(on);
        Q_UNUSED(who);
    }
    // How it stands, said in a few words: "Охрана включена", "Охрана выключена", "Охрана
    // включена, камера недоступна"; empty without a guard.
    virtual QString GuardStateText() { return QString(); }
};

// Who a telephone number belongs to, from the contacts: every phone, fax and mobile field is
// compared by the number's key (platform/text/PhoneNumbers.h). Kept in step with the contact
// list; a lookup costs well under a millisecond however long the list is.
// A contact as a caller is known by.
struct ContactCard {
    QString name;     // as ContactNameForNumber gives it
    QString category; // the contact's category, trimmed; empty when it has none
};

class ContactLookupService {
public:
    virtual ~ContactLookupService() = default;
    // "Иван Петров" (first name, surname; the organisation when both are blank); nothing when no
    // contact has the number.
    virtual std::optional<QString> ContactNameForNumber(const QString& number)
    {
        Q_UNUSED(number);
        return std::nullopt;
    }
    // The contact with the number, as cheap as ContactNameForNumber.
    virtual std::optional<ContactCard> ContactForNumber(const QString& number)
    {
        Q_UNUSED(number);
        return std::nullopt;
    }
    // The photograph of the contact with the number, as the bytes of an image file (any format
    // QImage reads); empty when there is none. Reads the contact's record: not for every call.
    virtual QByteArray ContactPhoto(const QString& number)
    {
        Q_UNUSED(number);
        return QByteArray();
    }
    // The categories of the category list, sorted.
    virtual QStringList ContactCategories() { return QStringList(); }
    // Opens the contact dialog on a new contact with the number (in the home phone) and the name
    // (split into first name and surname) filled in, for the user to complete and save; false
    // when there is no contact list here. Only ever called on a click of the user's.
    virtual bool OfferNewContact(const QString& number, const QString& name)
    {
        Q_UNUSED(number);
        Q_UNUSED(name);
        return false;
    }
};

// A mail another subsystem has the program send (a message left on the answering machine, a
// fax), from one of the mailboxes of the mail settings.
struct MailToSend {
    QString account; // the address of the mailbox to send from
    QString to;
    QString subject;
    QString body;
    QStringList attachments; // files, attached under their names
};

// The mail's outbox: a mail is kept on disk at once and sent when the server takes it, tried
// again with growing waits, across restarts; the user is told once when it keeps failing.
class MailOutboxService {
public:
    virtual ~MailOutboxService() = default;
    // The addresses of the mailboxes one can send from.
    virtual QStringList MailAccountAddresses() { return QStringList(); }
    // False, with the reason, when the mail cannot even be kept.
    virtual bool QueueMail(const MailToSend& mail, QString* why)
    {
        Q_UNUSED(mail);
        *why = QStringLiteral("Почта в этой программе недоступна.");
        return false;
    }
};

// The owner's settings other subsystems read.
class OwnerService {
public:
    virtual ~OwnerService() = default;
    // The telephone password in effect (digits; empty when none is set).
    virtual QString PhonePassword() { return QString(); }
};

// The answering machine, as the control pad starts and stops it.
class AnsweringService {
public:
    virtual ~AnsweringService() = default;
    // Answering in menu mode (the caller's keypad menu and remote control).
    virtual void StartMenuAnswering() {}
    virtual void StopAnswering() {}
    // The recorder of the greetings and the beep.
    virtual void TuneGreetings() {}
    // Whether there is an answering machine to start (the pad's actions follow it).
    virtual bool AnsweringAvailable() { return false; }
    // How the answering machine and its line stand, in a line for a page that starts it.
    virtual QString AnsweringStatus() { return QString(); }
    // Answering in the mode it was last in (menu mode when it never ran), as the tray's menu
    // switches it on.
    virtual void StartAnswering() {}
    // Whether the machine answers calls now (in either mode).
    virtual bool AnsweringOn() { return false; }
};

// Progress of the current answering sequence.
enum class AnswerState { Idle, Beep, Recording, Waiting, LocalPlayback };
// What the caller chose from the keypad menu in the current call.
enum class MenuChoice { None, VoiceMessage, Fax };

// How telephony stands, as the answering machine and the line tell it: a snapshot, written by
// nobody but the classes it describes.
struct TelephonyState {
    bool MenuMode = false;  // the answering machine is in menu mode; message mode when false
    bool FaxMode = false;   // the fax holds the line
    bool LineInUse = false; // somebody holds the line (a call, the dialer, the fax)
    AnswerState answerState = AnswerState::Idle;
    MenuChoice menuChoice = MenuChoice::None;
};

// The telephony subsystem as the fax uses it: how things stand, the modem's settings in force
// and the answering machine taking the line back.
class TelephonyService {
public:
    virtual ~TelephonyService() = default;
    virtual TelephonyState State() { return TelephonyState(); }
    virtual bool ModemConfigured() { return false; }
    virtual QString DialPrefix() { return QStringLiteral("ATDT"); }
    // The modem's fax class: 0 automatic, 1 class 1, 2 class 2, 3 class 2.0.
    virtual int FaxClass() { return 0; }
    // Whether messages and received faxes are mailed to the owner, as the answering machine's
    // settings in force say; off without them.
    virtual ForwardingSettings Forwarding() { return ForwardingSettings(); }
    // A fax taken through the answering machine's menu is over: menu mode is back.
    virtual void ResumeAnsweringAfterFax() {}
    // Something went wrong on the line while nobody may be at the computer: said without a
    // box (the telephone page's status bar, a desktop notification, the line's event log).
    virtual void ReportLineEvent(const QString& text) { Q_UNUSED(text); }
    // The Modem dialog, which the fax page opens too.
    virtual void ShowModemSettings() {}
};

// The fax machine, as the answering machine's menu hands it a call.
class FaxService {
public:
    virtual ~FaxService() = default;
    // The caller chose fax: the call's lease is the fax's from now on; it gives the line back
    // when the fax is over. Without a fax machine the call is hung up.
    virtual void TakeOverCall(std::unique_ptr<LineLease> lease) { lease.reset(); }
};

// The dial pad of the telephone line.
class DialPadService {
public:
    virtual ~DialPadService() = default;
    // Opens the dial pad with the number ready to dial.
    virtual void DialNumber(const QString& number) { Q_UNUSED(number); }
};

// The main window, as a subsystem brings one of its own pages before the user: from a click on
// a desktop notice or on the tray's menu.
class WindowService {
public:
    virtual ~WindowService() = default;
    // Shows the window (out of the tray, restored when minimized, raised and activated) with
    // the page in front; the page is one the caller made and gave to the frame.
    virtual void ShowPage(QWidget* page) { Q_UNUSED(page); }
};

// How answering stands, as the tray's icon shows it.
enum class AnsweringLight {
    Off,         // the line is there, nobody answers
    On,          // the machine answers calls
    Unavailable, // no line: not set up, or it cannot be opened
};

// Something new that waits for the user (a message on the answering machine, a fax received),
// as the tray's menu lists it.
struct WaitingItem {
    QString title;              // "Иван Петров, 03.01 10:15"
    std::function<void()> open; // shows it: its page in front with it selected
};

enum class WaitingKind { Messages, Faxes };

// The tray icon: what it shows comes from the subsystems it tells about.
class TrayService {
public:
    virtual ~TrayService() = default;
    virtual void ShowAnswering(AnsweringLight light) { Q_UNUSED(light); }
    // The new items of one kind, newest first, in place of those given before.
    virtual void ShowWaiting(WaitingKind kind, std::vector<WaitingItem> items)
    {
        Q_UNUSED(kind);
        Q_UNUSED(items);
    }
};

// The services in force. A provider stays registered until it withdraws (or the registry goes).
class Services {
public:
    template <class Service> Service& get() const
    {
        return *std::get<Slot<Service>>(m_slots).current;
    }

    template <class Service> void offer(Service& provider)
    {
        std::get<Slot<Service>>(m_slots).current = &provider;
    }

    // Puts the stand-in back, when the provider is the one in force.
    template <class Service> void withdraw(Service& provider)
    {
        Slot<Service>& slot = std::get<Slot<Service>>(m_slots);
        if (slot.current == &provider)
            slot.current = &slot.standIn;
    }

private:
    template <class Service> struct Slot {
        Slot() = default;
        Slot(const Slot&) = delete;
        Slot& operator=(const Slot&) = delete;
        Service standIn;
        Service* current = &standIn;
    };

    std::tuple<Slot<SpeechService>, Slot<WarningSoundService>, Slot<NotificationService>,
               Slot<ControlPadService>, Slot<DialPadService>, Slot<LineService>, Slot<OwnerService>,
               Slot<AnsweringService>, Slot<TelephonyService>, Slot<FaxService>,
               Slot<VideoStatusService>, Slot<ContactLookupService>, Slot<MailOutboxService>,
               Slot<WindowService>, Slot<TrayService>, Slot<BirthdayService>, Slot<GuardService>>
        m_slots;
};
