// SPDX-License-Identifier: GPL-3.0-or-later
#include "telephony/engine/LineSettings.h"

#include "core/Line.h"
#include "platform/ini/IniFile.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace {

const QString kModem = QStringLiteral("MODEM");
const QString kPhone = QStringLiteral("PHONE");

std::optional<int> Number(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (ok)
        return value;
    return std::nullopt;
}

} // namespace

ModemSettings::ModemSettings(const QString& iniFile, QObject* parent)
    : SettingsAreaOf(parent)
    , m_iniFile(iniFile)
{
    const IniFile ini(m_iniFile);
    ModemValues read;
    read.device = ini.readString(kModem, QStringLiteral("NAME"));
    read.port = ini.readString(kModem, QStringLiteral("COMPORT"));
    read.faxClass = std::clamp(ini.readInteger(kModem, QStringLiteral("FAXCLASS"), 0), 0, 3);
    read.voiceClass = std::clamp(ini.readInteger(kModem, QStringLiteral("VOICECLASS"), 0), 0, 1);
    read.dialPrefix = ini.readString(kModem, QStringLiteral("sfDialPrefix"), read.dialPrefix);
    setRead(read);
}

bool ModemSettings::configured() const
{
    return !values().device.trimmed().isEmpty();
}

int ModemSettings::faxClassNumber() const
{
    return values().faxClass + 1;
}

bool ModemSettings::voiceWanted() const
{
    return values().voiceClass == 0;
}

bool ModemSettings::save(QString* error)
{
    IniFile ini(m_iniFile);
    const ModemValues& now = values();
    return ini.writeString(kModem, QStringLiteral("NAME"), now.device, error) &&
           ini.writeString(kModem, QStringLiteral("COMPORT"), now.port, error) &&
           ini.writeInteger(kModem, QStringLiteral("FAXCLASS"), now.faxClass, error) &&
           ini.writeInteger(kModem, QStringLiteral("VOICECLASS"), now.voiceClass, error) &&
           ini.writeString(kModem, QStringLiteral("sfDialPrefix"), now.dialPrefix, error);
}

PhoneSettings::PhoneSettings(const QString& iniFile, const QString& messagesFolder, QObject* parent)
    : SettingsAreaOf(parent)
    , m_iniFile(iniFile)
{
    const IniFile ini(m_iniFile);
    PhoneValues read;
    // A stored length that cannot be used would make every message empty: the default stands
    // in for it, and the user is told.
    const QString length =
        ini.readString(kPhone, QStringLiteral("MAXRECORD"), QStringLiteral("30"));
    if (const std::optional<int> seconds = Number(length); seconds && *seconds > 0)
        read.maxSeconds = *seconds;
    else
        m_startupWarning = QStringLiteral("Максимальная длина сообщения «%1» в настройках — не "
                                          "целое число секунд больше нуля; взято 30 секунд.")
                               .arg(length.trimmed());
    const QString rings =
        ini.readString(kPhone, QStringLiteral("ANSWERRINGS"), QStringLiteral("2"));
    if (const std::optional<int> count = Number(rings); count && *count >= 0)
        read.rings = *count;
    else
        m_startupWarning += (m_startupWarning.isEmpty() ? QString() : QStringLiteral(" ")) +
                            QStringLiteral("Число звонков «%1» в настройках — не целое число; "
                                           "взято 2.")
                                .arg(rings.trimmed());
    read.monitor = ini.readBool(kPhone, QStringLiteral("MONITOR"), true);
    read.forwarding = ForwardingSettings::Read(m_iniFile);
    setRead(read);
    // The stored folder is used with its closing separator; the file keeps what it holds.
    m_messagesFolder = ini.readString(kPhone, QStringLiteral("DIRTELIN"), messagesFolder);
    if (!m_messagesFolder.endsWith(u'/'))
        m_messagesFolder += u'/';
    m_lastNumber = ini.readString(kPhone, QStringLiteral("NUMBER"));
}

bool PhoneSettings::saveFirst(int keys, QString* error)
{
    IniFile ini(m_iniFile);
    const PhoneValues& now = values();
    return (keys < 1 ||
            ini.writeInteger(kPhone, QStringLiteral("MAXRECORD"), now.maxSeconds, error)) &&
           (keys < 2 ||
            ini.writeInteger(kPhone, QStringLiteral("ANSWERRINGS"), now.rings, error)) &&
           (keys < 3 || ini.writeBool(kPhone, QStringLiteral("MONITOR"), now.monitor, error));
}

bool PhoneSettings::save(QString* error)
{
    return saveFirst(kKeys, error) && values().forwarding.write(m_iniFile, error);
}

void KeepLineInStep(LineService& line, const ModemSettings& modem, const PhoneSettings& phone)
{
    line.AnswerOnRing = std::clamp(phone.values().rings, 0, 255);
    // What was last put on the line, so that only a change of device or voice class reaches it
    // (a line that refused voice is not asked again at every key of the dial prefix).
    struct Applied {
        QString device;
        int voiceClass = -1;
    };
    auto applied = std::make_shared<Applied>();
    const auto apply = [&line, &modem, applied] {
        const ModemValues& now = modem.values();
        const bool newDevice = now.device != applied->device;
        if (modem.configured() && (newDevice || now.voiceClass != applied->voiceClass))
            line.SetEnableVoice(modem.voiceWanted());
        // A device given up (put back to none) closes the line; none at start leaves it alone.
        if (newDevice && line.SelectedDevice != now.device &&
            (modem.configured() || !applied->device.trimmed().isEmpty()))
            line.SetSelectedDevice(now.device);
        applied->device = now.device;
        applied->voiceClass = now.voiceClass;
    };
    apply();
    QObject::connect(&modem, &SettingsArea::changed, &modem, apply);
    QObject::connect(&phone, &SettingsArea::changed, &modem, [&line, &modem, &phone] {
        if (modem.configured())
            line.AnswerOnRing = std::clamp(phone.values().rings, 0, 255);
    });
}
