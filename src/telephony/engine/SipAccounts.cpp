// SPDX-License-Identifier: GPL-3.0-or-later
#include "telephony/engine/SipAccounts.h"

#include "platform/ini/IniFile.h"
#include "platform/secrets/SecretStore.h"

namespace {

// Moves SIP account settings between one ini section and `SipAccount` values. Both directions
// build numbered keys through the same helper, so what is saved under a number is read back under
// it. Passwords go through the `SecretStore` on the way: unwrapped on load, wrapped before they
// are written. The media port range is one unnumbered key, read into each account and into the
// direct device, and not written here.
const QString kSection = QStringLiteral("SIPLINE");

QString key(const char* name, int n)
{
    // Numbers start at 1: `key("NAME", 3)` gives `NAME3`.
    return QString::fromLatin1(name) + QString::number(n);
}

// MEDIAPORTS as "first-last"; a value that is not such a range of ports gives the default.
void ReadMediaPorts(const IniFile& ini, SipAccount* account)
{
    // Empty parts are dropped before the count is checked: "10000-10019" gives two bounds, while
    // "10000-" gives one and leaves the defaults standing.
    const QStringList bounds =
        ini.readString(kSection, QStringLiteral("MEDIAPORTS")).split(u'-', Qt::SkipEmptyParts);
    if (bounds.size() != 2)
        return;
    bool firstOk = false;
    bool lastOk = false;
    // Both bounds are parsed and checked before either is stored, so the account never gets half a
    // range. "10000-10001" passes; "10000-10000" does not.
    const int first = bounds.at(0).trimmed().toInt(&firstOk);
    const int last = bounds.at(1).trimmed().toInt(&lastOk);
    // Room for the RTP and the RTCP port of a call at least.
    if (!firstOk || !lastOk || first < 1024 || last > 65535 || last - first < 1)
        return;
    account->mediaPortFirst = first;
    account->mediaPortLast = last;
}

} // namespace

bool LoadSipAccounts(const QString& iniFile, SecretStore& secrets, QList<SipAccount>* accounts,
                     QString* error)
{
    const IniFile ini(iniFile);
    accounts->clear();
    QStringList unreadable;
    // The clamp bounds the loop whatever the file says: a COUNT of -5 loads nothing, 250 loads the
    // first 100.
    const int count = std::clamp(ini.readInteger(kSection, QStringLiteral("COUNT"), 0), 0, 100);
    for (int n = 1; n <= count; ++n) {
        SipAccount account;
        account.name = ini.readString(kSection, key("NAME", n));
        account.registrar = ini.readString(kSection, key("REGISTRAR", n));
        account.user = ini.readString(kSection, key("USER", n));
        account.displayName = ini.readString(kSection, key("DISPLAY", n));
        account.localPort = ini.readInteger(kSection, key("PORT", n), 5060);
        ReadMediaPorts(ini, &account);
        QString reason;
        // A failed unwrap does not end the loop: the account is still appended with a blank
        // password, so list position n - 1 keeps matching number n.
        if (!secrets.unwrap(ini.readString(kSection, key("PASSWORD", n)), &account.password,
                            &reason)) {
            account.password.clear();
            unreadable << QStringLiteral("%1 (%2)").arg(account.name, reason);
        }
        accounts->append(account);
    }
    if (unreadable.isEmpty())
        return true;
    // `error` may be null; the false result still reports the unreadable passwords.
    if (error)
        *error = QStringLiteral("Пароль учётной записи не читается: %1. Введите его заново.")
                     .arg(unreadable.join(QStringLiteral(", ")));
    return false;
}

bool SaveSipAccounts(const QString& iniFile, SecretStore& secrets,
                     const QList<SipAccount>& accounts, QString* error)
{
    IniFile ini(iniFile);
    for (int n = 1; n <= accounts.size(); ++n) {
        const SipAccount& account = accounts.at(n - 1);
        QString wrapped;
        // Wrapping comes before this account's first write, so a failure here leaves its stored
        // keys untouched; accounts earlier in the list are already written.
        if (!secrets.wrap(account.password, &wrapped, error))
            return false;
        if (!ini.writeString(kSection, key("NAME", n), account.name, error) ||
            !ini.writeString(kSection, key("REGISTRAR", n), account.registrar, error) ||
            !ini.writeString(kSection, key("USER", n), account.user, error) ||
            !ini.writeString(kSection, key("DISPLAY", n), account.displayName, error) ||
            !ini.writeString(kSection, key("PASSWORD", n), wrapped, error) ||
            !ini.writeInteger(kSection, key("PORT", n), account.localPort, error))
            return false;
    }
    // The count last: a save cut short never lists an account whose keys were not all written.
    return ini.writeInteger(kSection, QStringLiteral("COUNT"), int(accounts.size()), error);
}

SipAccount LoadDirectIpDevice(const QString& iniFile)
{
    SipAccount direct;
    direct.name = kDirectIpDevice;
    direct.user = QStringLiteral("line");
    const IniFile ini(iniFile);
    direct.localPort = ini.readInteger(kSection, QStringLiteral("DIRECTPORT"), 5060);
    // Uses the same MEDIAPORTS key as the accounts, so direct calls keep to the same range.
    ReadMediaPorts(ini, &direct);
    return direct;
}

bool SaveDirectIpPort(const QString& iniFile, int port, QString* error)
{
    IniFile ini(iniFile);
    return ini.writeInteger(kSection, QStringLiteral("DIRECTPORT"), port, error);
}
