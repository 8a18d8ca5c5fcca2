// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/SettingsArea.h"

#include <QStringList>

// Where the radio's station search asks: the key DIRECTORY of the section RADIO. Empty, the
// community directory's servers are found as its documentation says (in DNS); "-" turns the
// search off; otherwise one address or several separated by blanks (a mirror of one's own, a
// test server), of which one is taken at random and the next when it fails.
struct DirectoryValues {
    QString directory;
    // How long one request may take, in milliseconds. Not stored: a test makes it short.
    int timeoutMs = 15000;

    bool operator==(const DirectoryValues&) const = default;
};

class DirectorySettings : public SettingsAreaOf<DirectoryValues> {
public:
    explicit DirectorySettings(const QString& iniFile, QObject* parent = nullptr);

    // The directory is not to be asked at all.
    bool isOff() const;
    // The servers are to be found in DNS.
    bool findsServers() const;
    // The addresses the setting names (http or https with a host), in the order given.
    QStringList servers() const;
    // What the program tells the directory it is: name, version and site.
    const QByteArray& userAgent() const { return m_userAgent; }

    bool save(QString* error) override;

private:
    QString m_iniFile;
    QByteArray m_userAgent;
};
