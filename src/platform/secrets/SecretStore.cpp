// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/secrets/SecretStore.h"
#include "platform/text/SystemErrors.h"

#include "platform/crypto/Gcrypt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <gcrypt.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr QLatin1StringView kPrefix("{MDW1}");
constexpr int kKeySize = 32;
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;

bool fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

// Writes all of the data to a descriptor, retrying short writes.
bool writeAll(int fd, const char* data, qsizetype size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

struct Cipher {
    gcry_cipher_hd_t handle = nullptr;
    ~Cipher()
    {
        if (handle)
            gcry_cipher_close(handle);
    }
};

bool openCipher(Cipher& cipher, const QByteArray& key, const char* nonce)
{
    return gcry_cipher_open(&cipher.handle, GCRY_CIPHER_AES256, GCRY_CIPHER_MODE_GCM, 0) == 0 &&
           gcry_cipher_setkey(cipher.handle, key.constData(), size_t(key.size())) == 0 &&
           gcry_cipher_setiv(cipher.handle, nonce, kNonceSize) == 0 &&
           gcry_cipher_authenticate(cipher.handle, kPrefix.data(), size_t(kPrefix.size())) == 0;
}

} // namespace

SecretStore::SecretStore(QString keyFilePath)
    : m_keyFilePath(std::move(keyFilePath))
{
    EnsureGcrypt();
}

QString SecretStore::defaultKeyFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/MyDvorlin/secret.key");
}

bool SecretStore::isWrapped(const QString& stored)
{
    return stored.startsWith(kPrefix);
}

bool SecretStore::loadKey(QString* error)
{
    if (!m_key.isEmpty())
        return true;

    const QString keyError = QStringLiteral("Файл ключа %1 для сохранённых паролей непригоден: %2");
    const QByteArray path = QFile::encodeName(m_keyFilePath);
    if (!QFileInfo::exists(m_keyFilePath)) {
        const QString folder = QFileInfo(m_keyFilePath).path();
        if (!QDir().mkpath(folder))
            return fail(
                error, keyError.arg(m_keyFilePath, QStringLiteral("не удаётся создать его папку")));
        ::chmod(QFile::encodeName(folder).constData(), 0700);

        // Written whole under a private name, then linked into place: another copy of the
        // program starting at the same moment either wins the link or reads the winner's key.
        QByteArray temp = path + ".XXXXXX";
        const int fd = ::mkstemp(temp.data()); // mode 0600
        if (fd < 0)
            return fail(error, keyError.arg(m_keyFilePath, SystemErrorText(errno)));
        QByteArray key(kKeySize, Qt::Uninitialized);
        gcry_randomize(key.data(), kKeySize, GCRY_VERY_STRONG_RANDOM);
        const bool written = writeAll(fd, key.constData(), key.size()) && ::fsync(fd) == 0;
        ::close(fd);
        const bool linked = written && ::link(temp.constData(), path.constData()) == 0;
        const int linkErrno = errno;
        ::unlink(temp.constData());
        if (!linked && !(written && linkErrno == EEXIST))
            return fail(error, keyError.arg(m_keyFilePath, SystemErrorText(linkErrno)));
    }

    QFile file(m_keyFilePath);
    if (!file.open(QIODevice::ReadOnly))
        return fail(error, keyError.arg(m_keyFilePath, file.errorString()));
    const QByteArray key = file.read(kKeySize + 1);
    if (key.size() != kKeySize)
        return fail(error, keyError.arg(m_keyFilePath, QStringLiteral("он повреждён")));
    m_key = key;
    return true;
}

bool SecretStore::wrap(const QString& plain, QString* wrapped, QString* error)
{
    if (plain.isEmpty()) {
        wrapped->clear();
        return true;
    }
    if (!loadKey(error))
        return false;

    const QByteArray text = plain.toUtf8();
    QByteArray sealed(kNonceSize + text.size() + kTagSize, Qt::Uninitialized);
    char* nonce = sealed.data();
    char* body = nonce + kNonceSize;
    char* tag = body + text.size();
    gcry_create_nonce(nonce, kNonceSize);

    Cipher cipher;
    if (!openCipher(cipher, m_key, nonce) ||
        gcry_cipher_encrypt(cipher.handle, body, size_t(text.size()), text.constData(),
                            size_t(text.size())) != 0 ||
        gcry_cipher_gettag(cipher.handle, tag, kTagSize) != 0)
        return fail(error, QStringLiteral("Пароль не удаётся защитить."));

    *wrapped = kPrefix + QString::fromLatin1(sealed.toBase64());
    return true;
}

bool SecretStore::unwrap(const QString& stored, QString* plain, QString* error)
{
    if (!isWrapped(stored)) {
        *plain = stored;
        return true;
    }
    const QString damaged = QStringLiteral(
        "A stored password cannot be read: it was altered or protected under another user's key.");
    const auto decoded = QByteArray::fromBase64Encoding(stored.mid(kPrefix.size()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() < kNonceSize + kTagSize)
        return fail(error, damaged);
    if (!loadKey(error))
        return false;

    const QByteArray& sealed = decoded.decoded;
    const qsizetype bodySize = sealed.size() - kNonceSize - kTagSize;
    const char* nonce = sealed.constData();
    const char* body = nonce + kNonceSize;
    const char* tag = body + bodySize;
    QByteArray text(bodySize, Qt::Uninitialized);

    Cipher cipher;
    if (!openCipher(cipher, m_key, nonce) ||
        gcry_cipher_decrypt(cipher.handle, text.data(), size_t(bodySize), body, size_t(bodySize)) !=
            0 ||
        gcry_cipher_checktag(cipher.handle, tag, kTagSize) != 0)
        return fail(error, damaged);

    *plain = QString::fromUtf8(text);
    return true;
}
