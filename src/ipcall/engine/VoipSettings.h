// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/SettingsArea.h"

// The IP phone's settings: the UDP port it takes calls on (section VOIP, key SipPort; 0 lets the
// system choose a free one), and whether video and the preview of one's own picture are on,
// which hold for the run only.
struct VoipValues {
    int sipPort = 5062;
    bool video = true;
    bool preview = true; // never on while video is off

    bool operator==(const VoipValues&) const = default;
};

class VoipSettings : public SettingsAreaOf<VoipValues> {
public:
    static constexpr int kDefaultSipPort = 5062;

    explicit VoipSettings(const QString& iniFile, QObject* parent = nullptr);

    bool save(QString* error) override;

private:
    QString m_iniFile;
};
