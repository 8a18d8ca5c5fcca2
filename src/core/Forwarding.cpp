// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Forwarding.h"

#include "platform/ini/IniFile.h"

namespace {

// Loads and stores the forwarding choice as four keys of one settings section, with the two texts
// trimmed on the way in and on the way out.
const QString kSection = QStringLiteral("FORWARD");

} // namespace

ForwardingSettings ForwardingSettings::Read(const QString& iniFile)
{
    const IniFile ini(iniFile);
    ForwardingSettings settings;
    settings.address = ini.readString(kSection, QStringLiteral("ADDRESS")).trimmed();
    settings.account = ini.readString(kSection, QStringLiteral("ACCOUNT")).trimmed();
    // The false passed here is what keeps forwarding off while the key has not been written.
    settings.voice = ini.readBool(kSection, QStringLiteral("VOICE"), false);
    settings.fax = ini.readBool(kSection, QStringLiteral("FAX"), false);
    return settings;
}

bool ForwardingSettings::write(const QString& iniFile, QString* error) const
{
    IniFile ini(iniFile);
    // The chain stops at the first write that fails: the keys after it are not tried, and `error`
    // is what that write left.
    return ini.writeString(kSection, QStringLiteral("ADDRESS"), address.trimmed(), error) &&
           ini.writeString(kSection, QStringLiteral("ACCOUNT"), account.trimmed(), error) &&
           ini.writeBool(kSection, QStringLiteral("VOICE"), voice, error) &&
           ini.writeBool(kSection, QStringLiteral("FAX"), fax, error);
}
