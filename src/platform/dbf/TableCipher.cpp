// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dbf/TableCipher.h"

#include "platform/crypto/Gcrypt.h"
#include "platform/dbf/DbfFormat.h"

#include <QHash>

#include <gcrypt.h>

#include <mutex>

namespace dbf {

namespace {

// Turns a password and salt into a key held in a libgcrypt handle, and uses that handle to
// encipher or decipher records and memos in place. setKey has to succeed first, because without a
// handle crypt returns and leaves the data as it was. The four record and memo methods differ only
// in direction and tag. Derived keys sit in one cache that all instances share under a mutex.
constexpr int kKeySize = 32;
constexpr int kBlockSize = 8;

// Keys derived in this run, by password and salt: a table opened again (or the next table
// with the same salt) costs no derivation.
struct KeyCache {
    // Held for the lookup and the insert but not during the slow derivation, so two threads may
    // derive the same key and store equal values.
    std::mutex mutex;
    QHash<QByteArray, QByteArray> keys;
};

KeyCache& keyCache()
{
    static KeyCache cache;
    return cache;
}

} // namespace

TableCipher::TableCipher()
{
    EnsureGcrypt();
}

TableCipher::~TableCipher()
{
    if (m_handle)
        gcry_cipher_close(m_handle);
}

bool TableCipher::setKey(const QString& password, const QByteArray& salt, QString* error)
{
    const QByteArray secret = password.toUtf8();
    // Hex digits contain no colon, so the first one ends the salt: bytes 01 AB with password "x:y"
    // give "01ab:x:y".
    const QByteArray cacheKey = salt.toHex() + ':' + secret;
    QByteArray key;
    {
        KeyCache& cache = keyCache();
        std::lock_guard lock(cache.mutex);
        key = cache.keys.value(cacheKey);
    }
    if (key.isEmpty()) {
        key.resize(kKeySize);
        const gcry_error_t err = gcry_kdf_derive(
            secret.constData(), size_t(secret.size()), GCRY_KDF_PBKDF2, GCRY_MD_STRIBOG256,
            salt.constData(), size_t(salt.size()), kRounds, kKeySize, key.data());
        if (err) {
            if (error)
                *error = QStringLiteral("не удаётся получить ключ таблицы: %1")
                             .arg(QString::fromLatin1(gcry_strerror(err)));
            return false;
        }
        KeyCache& cache = keyCache();
        std::lock_guard lock(cache.mutex);
        cache.keys.insert(cacheKey, key);
    }

    if (m_handle)
        gcry_cipher_close(m_handle);
    // Cleared so that, if opening fails below, isSet() is false and the destructor does not close
    // the old handle twice.
    m_handle = nullptr;
    gcry_cipher_hd_t handle = nullptr;
    if (gcry_cipher_open(&handle, GCRY_CIPHER_GOST28147, GCRY_CIPHER_MODE_CFB, 0) != 0 ||
        gcry_cipher_setkey(handle, key.constData(), kKeySize) != 0) {
        if (handle)
            gcry_cipher_close(handle);
        if (error)
            *error = QStringLiteral("шифр ГОСТ недоступен");
        return false;
    }
    m_handle = handle;

    // The check value is the cipher of a fixed block: it tells keys apart without revealing one.
    QByteArray check(kBlockSize, '\0');
    crypt(true, 'K', 0, check.data(), check.size());
    m_keyCheck = check.left(kKeyCheckSize);
    return true;
}

QByteArray TableCipher::keyCheck() const
{
    return m_keyCheck;
}

// The starting value is the tag, three zero bytes, then the position in little-endian order:
// record 258 gives 'R' 0 0 0 2 1 0 0. The tag keeps record 5 and memo block 5 apart. CFB keeps the
// length, so size need not be a multiple of 8.
void TableCipher::crypt(bool encrypt, char tag, std::uint32_t position, char* data, qsizetype size)
{
    if (!m_handle || size <= 0)
        return;
    unsigned char iv[kBlockSize] = {};
    iv[0] = static_cast<unsigned char>(tag);
    for (int i = 0; i < 4; ++i)
        iv[4 + i] = static_cast<unsigned char>((position >> (8 * i)) & 0xFF);
    // Set on each call, since CFB chaining would otherwise carry on from the previous data.
    gcry_cipher_setiv(m_handle, iv, sizeof iv);
    if (encrypt)
        gcry_cipher_encrypt(m_handle, data, size_t(size), nullptr, 0);
    else
        gcry_cipher_decrypt(m_handle, data, size_t(size), nullptr, 0);
}

void TableCipher::encryptRecord(std::uint32_t recno, char* data, qsizetype size)
{
    crypt(true, 'R', recno, data, size);
}

void TableCipher::decryptRecord(std::uint32_t recno, char* data, qsizetype size)
{
    crypt(false, 'R', recno, data, size);
}

void TableCipher::encryptMemo(std::uint32_t block, char* data, qsizetype size)
{
    crypt(true, 'M', block, data, size);
}

void TableCipher::decryptMemo(std::uint32_t block, char* data, qsizetype size)
{
    crypt(false, 'M', block, data, size);
}

QByteArray TableCipher::newSalt()
{
    EnsureGcrypt();
    QByteArray salt(kSaltSize, Qt::Uninitialized);
    gcry_create_nonce(salt.data(), size_t(salt.size()));
    return salt;
}

} // namespace dbf
