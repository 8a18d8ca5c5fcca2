// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Forwarding.h"
#include "core/SettingsArea.h"

class LineService;

// The modem's settings, section MODEM: the line device, its serial port label, the fax class
// and voice class, and the dial prefix.
struct ModemValues {
    QString device; // NAME; the line device
    QString port;   // COMPORT: "COM1" to "COM4", empty for none
    int faxClass = 0;
    // 0 voice on ("Yes"), 1 off. Every line device here is a SIP line, and a SIP line always
    // carries voice: without a stored choice voice is on, so that a first answering machine
    // starts.
    int voiceClass = 0;
    QString dialPrefix = QStringLiteral("ATDT");

    bool operator==(const ModemValues&) const = default;
};

class ModemSettings : public SettingsAreaOf<ModemValues> {
public:
    explicit ModemSettings(const QString& iniFile, QObject* parent = nullptr);

    // A line device is named: every telephony command needs one.
    bool configured() const;
    // The fax class as the fax engine counts it: 1 automatic, 2 class 1, 3 class 2, 4 class 2.0.
    int faxClassNumber() const;
    bool voiceWanted() const;

    bool save(QString* error) override;

private:
    QString m_iniFile;
};

// The answering machine's settings, section PHONE: the longest message, the rings before it
// answers, whether a recording is heard on the sound card; and the forwarding of messages and
// faxes to the owner's mailbox (section FORWARD). The messages folder and the number shown
// last are read once; this area never writes them.
struct PhoneValues {
    int maxSeconds = 30; // always above zero
    int rings = 2;
    bool monitor = true;
    ForwardingSettings forwarding;

    bool operator==(const PhoneValues&) const = default;
};

class PhoneSettings : public SettingsAreaOf<PhoneValues> {
public:
    static constexpr int kDefaultSeconds = 30;
    // The keys of section PHONE save() writes, in their order.
    static constexpr int kKeys = 3;

    PhoneSettings(const QString& iniFile, const QString& messagesFolder, QObject* parent = nullptr);

    // With its closing "/".
    const QString& messagesFolder() const { return m_messagesFolder; }
    const QString& lastNumber() const { return m_lastNumber; }
    // What was wrong with the stored values and gave way to the defaults; empty when nothing.
    const QString& startupWarning() const { return m_startupWarning; }

    bool save(QString* error) override;
    // Writes the first `keys` keys of section PHONE (MAXRECORD, ANSWERRINGS, MONITOR) only.
    bool saveFirst(int keys, QString* error);

private:
    QString m_iniFile;
    QString m_messagesFolder;
    QString m_lastNumber;
    QString m_startupWarning;
};

// Keeps the line's own settings in step with the two areas: now, the rings to answer after,
// and, when a line device is named, its device and voice; from then on each change of them
// while a device is named.
void KeepLineInStep(LineService& line, const ModemSettings& modem, const PhoneSettings& phone);
