// SPDX-License-Identifier: GPL-3.0-or-later
#include "homecontrol/engine/PadSettings.h"

#include "homecontrol/engine/PortOutputs.h"
#include "platform/ini/IniFile.h"

namespace {

const QString kSection = QStringLiteral("PULT");
const QString kDeviceKey = QStringLiteral("PORTDEVICE");

struct Label {
    const char* key;
    const char* byDefault; // UTF-8
};

// Keypad order.
const Label kLabels[PadValues::kKeys] = {
    {"Pad1Edit", "Включить свет в гостинной"},
    {"Pad2Edit", "Включить свет на кухне"},
    {"Pad3Edit", "Включить телевизор"},
    {"Pad4Edit", "Включить музыкальный центр"},
    {"Pad5Edit", "Покормить рыбок"},
    {"Pad6Edit", "Включить свет во дворе дома"},
    {"Pad7Edit", "Включить климат контроль"},
    {"Pad8Edit", "Включить серену"},
    {"Pad9Edit", ""},
    {"PadAsteriskEdit", ""},
    {"Pad0Edit", "Включить свет в коридоре"},
    {"PadPoundEdit", ""},
};

// The order in which the labels are written.
const int kSaveOrder[PadValues::kKeys] = {10, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11};

} // namespace

PadValues::PadValues()
{
    for (int i = 0; i < kKeys; ++i)
        labels[i] = QString::fromUtf8(kLabels[i].byDefault);
}

PadSettings::PadSettings(const QString& iniFile, QObject* parent)
    : SettingsAreaOf(parent)
    , m_iniFile(iniFile)
{
    const IniFile ini(m_iniFile);
    PadValues read;
    for (int i = 0; i < PadValues::kKeys; ++i)
        read.labels[i] = ini.readString(kSection, labelKey(i), read.labels[i]);
    setRead(read);
    m_device = ini.readString(kSection, kDeviceKey, QString::fromLatin1(port::kDefaultDevice));
}

QString PadSettings::labelKey(int i)
{
    return QString::fromLatin1(kLabels[i].key);
}

bool PadSettings::save(QString* error)
{
    IniFile ini(m_iniFile);
    for (const int i : kSaveOrder) {
        if (!ini.writeString(kSection, labelKey(i), values().labels[i], error))
            return false;
    }
    return true;
}
