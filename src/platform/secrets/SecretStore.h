// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// Wraps the passwords kept in tables (telephone, messenger, mail) under a per-user key, so that a
// copied table does not give them away. The key is 32 random bytes in a file readable by the user
// only, made on first use. A wrapped value is "{MDW1}" followed by base64 of nonce, AES-256-GCM
// cipher text and tag; a value without that prefix was stored before wrapping existed and is
// taken as it is.
class SecretStore {
public:
    explicit SecretStore(QString keyFilePath);

    // ~/.local/share/MyDvorlin/secret.key
    static QString defaultKeyFilePath();

    static bool isWrapped(const QString& stored);
    const QString& keyFilePath() const { return m_keyFilePath; }

    // An empty secret stays empty, so "no password set" still reads as blank.
    bool wrap(const QString& plain, QString* wrapped, QString* error = nullptr);
    // Fails with a clear message when the value was altered or wrapped under another key.
    bool unwrap(const QString& stored, QString* plain, QString* error = nullptr);

private:
    bool loadKey(QString* error);

    QString m_keyFilePath;
    QByteArray m_key;
};
