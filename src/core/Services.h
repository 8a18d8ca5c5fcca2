// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <tuple>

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
    // `start` is the event's start time ("hh:mm"), empty when it is not known.
    virtual void AnnounceReminder(const QString& subject, const QString& start)
    {
        Q_UNUSED(subject);
        Q_UNUSED(start);
    }
    // Opens the notification settings dialog; false when there is none.
    virtual bool ShowNotificationSettings() { return false; }
};

// The outputs of the control pad.
class ControlPadService {
public:
    virtual ~ControlPadService() = default;
    // Switches output n (1 to 8) as its key does; false when the switch could not be written.
    virtual bool TogglePad(int n)
    {
        Q_UNUSED(n);
        return false;
    }
};

// The dial pad of the telephone line.
class DialPadService {
public:
    virtual ~DialPadService() = default;
    // Opens the dial pad with the number ready to dial.
    virtual void DialNumber(const QString& number) { Q_UNUSED(number); }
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
               Slot<ControlPadService>, Slot<DialPadService>>
        m_slots;
};
