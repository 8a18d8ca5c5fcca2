// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Whether messages left on the answering machine and received faxes are mailed to the owner,
// from which mailbox and to which address: set in the answering machine's settings, read by the
// telephone and the fax. Kept in the settings file, section FORWARD. Off unless chosen.
struct ForwardingSettings {
    QString address; // where they go
    QString account; // the address of the mailbox they are sent from
    bool voice = false;
    bool fax = false;

    bool operator==(const ForwardingSettings&) const = default;
    bool forwardsVoice() const { return voice && !address.trimmed().isEmpty(); }
    bool forwardsFax() const { return fax && !address.trimmed().isEmpty(); }

    static ForwardingSettings Read(const QString& iniFile);
    bool write(const QString& iniFile, QString* error) const;
};
