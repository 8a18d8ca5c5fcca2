// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/SettingsArea.h"

class AppState;

// The messenger's login: number, password, login server and port, kept in the configuration
// table (ICQUIN, ICQPWD, ICQSERVER, ICQPORT; the password wrapped there), as the texts the
// settings dialog shows.
struct IcqValues {
    QString uin;
    QString password;
    QString server = QStringLiteral("login.nina.chat"); // a revived ICQ service (NINA)
    QString port = QStringLiteral("5190");

    bool operator==(const IcqValues&) const = default;
};

class IcqSettings : public SettingsAreaOf<IcqValues> {
public:
    // Kept in the configuration table of the state given.
    explicit IcqSettings(AppState& state, QObject* parent = nullptr);

    // Reads the login from the table with the main password in force; an empty server or port
    // leaves the service's own. False, with the reason, when the table cannot be read.
    bool read(QString* error);
    bool save(QString* error) override;

private:
    AppState& m_state;
};
