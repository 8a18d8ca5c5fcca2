// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

struct gcry_cipher_handle;

namespace dbf {

// The cipher of an enciphered table: GOST 28147-89 in CFB mode under a key derived from the
// password and the table's own salt (PBKDF2 with HMAC over GOST R 34.11-2012, 256 bits).
// Each record and each memo is enciphered on its own, with its position as the starting value,
// so a record can be read and written without touching the others. The deletion flag of a
// record and the length header of a memo stay in the clear.
class TableCipher {
public:
    TableCipher();
    ~TableCipher();
    TableCipher(const TableCipher&) = delete;
    TableCipher& operator=(const TableCipher&) = delete;

    // Derives (or takes from the run's cache) the key for this password and salt.
    bool setKey(const QString& password, const QByteArray& salt, QString* error);
    bool isSet() const { return m_handle != nullptr; }

    // The value kept in the header that tells whether a password is the table's own.
    QByteArray keyCheck() const;

    void encryptRecord(std::uint32_t recno, char* data, qsizetype size);
    void decryptRecord(std::uint32_t recno, char* data, qsizetype size);
    void encryptMemo(std::uint32_t block, char* data, qsizetype size);
    void decryptMemo(std::uint32_t block, char* data, qsizetype size);

    static QByteArray newSalt();
    // PBKDF2 rounds: enough to slow guessing, few enough that opening seven tables stays quick.
    static constexpr unsigned long kRounds = 10000;

private:
    void crypt(bool encrypt, char tag, std::uint32_t position, char* data, qsizetype size);

    gcry_cipher_handle* m_handle = nullptr;
    QByteArray m_keyCheck;
};

} // namespace dbf
