// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

class SecretStore;

// A SIP account the line can use: a registrar's (a provider, a home PBX), or none for calls
// straight to an address ("Direct IP").
struct SipAccount {
    static constexpr int kMediaPortFirst = 10000;
    static constexpr int kMediaPortLast = 20000;

    QString name;      // as the device list shows it, and as `SelectedDevice` names it
    QString registrar; // host[:port]; empty for direct calls
    QString user;
    QString displayName;
    QString password; // plain here; wrapped in the settings file
    int localPort = 5060;
    // The UDP ports the call's sound may use (RTP and RTCP), MEDIAPORTS of the section as
    // "first-last": a firewall may let only these through. Every account of the line shares them.
    int mediaPortFirst = kMediaPortFirst;
    int mediaPortLast = kMediaPortLast;

    bool operator==(const SipAccount&) const = default;
};

// The device for calls straight to an address, always offered besides the accounts.
inline const QString kDirectIpDevice = QStringLiteral("Direct IP");

// The accounts kept in the settings file, section SIPLINE: COUNT, then for account n (from 1)
// NAMEn, REGISTRARn, USERn, DISPLAYn, PASSWORDn (wrapped under the user's key) and PORTn.
// Loading gives every account; a password that cannot be unwrapped is left blank and named in
// *error (false is returned, the accounts are still there).
bool LoadSipAccounts(const QString& iniFile, SecretStore& secrets, QList<SipAccount>* accounts,
                     QString* error);
bool SaveSipAccounts(const QString& iniFile, SecretStore& secrets,
                     const QList<SipAccount>& accounts, QString* error);

// "Direct IP": no registrar, user "line", local port DIRECTPORT of the section (default 5060).
SipAccount LoadDirectIpDevice(const QString& iniFile);
bool SaveDirectIpPort(const QString& iniFile, int port, QString* error);
