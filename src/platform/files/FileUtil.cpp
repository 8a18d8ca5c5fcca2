// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/files/FileUtil.h"

#include "platform/text/TextCodec.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

bool IsBlank(const QString& text)
{
    return TrimBlanks(text).isEmpty();
}

QString RemoveChar(QString text, QChar character)
{
    text.remove(character);
    return text;
}

QString WithTrailingSlash(const QString& folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

QString UniqueTempName(const QString& path, QRandomGenerator& random)
{
    const QFileInfo info(path);
    const QString folder = WithTrailingSlash(info.path());
    const QString suffix = info.suffix();
    QString candidate;
    do {
        QString name(8, u'A');
        for (QChar& letter : name)
            letter = QChar(u'A' + random.bounded(26));
        candidate = folder + name;
        if (!suffix.isEmpty())
            candidate += u'.' + suffix;
    } while (QFileInfo::exists(candidate));
    return candidate;
}

QString UniqueTempName(const QString& path)
{
    return UniqueTempName(path, *QRandomGenerator::global());
}

namespace {

bool fail(QString* error, const QString& pattern, const QString& path)
{
    if (error)
        *error = pattern.arg(QDir::toNativeSeparators(path));
    return false;
}

bool isReadOnly(const QString& path)
{
    // The write bit of the owner, not access(): the file's own mark, whoever runs us.
    return !(QFileInfo(path).permissions() & QFileDevice::WriteOwner);
}

bool copyAndDelete(const QString& source, const QString& target, QString* error)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("Cannot open file %1"), source);
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail(error, QStringLiteral("Cannot create file %1"), target);

    char block[8192];
    for (;;) {
        const qint64 got = in.read(block, sizeof block);
        if (got < 0) {
            out.close();
            out.remove();
            return fail(error, QStringLiteral("Не читается файл %1"), source);
        }
        if (got == 0)
            break;
        if (out.write(block, got) != got) {
            out.close();
            out.remove();
            return fail(error, QStringLiteral("Не записывается файл %1"), target);
        }
    }
    if (!out.flush()) {
        out.close();
        out.remove();
        return fail(error, QStringLiteral("Не записывается файл %1"), target);
    }
    out.close();
    in.close();
    if (!QFile::remove(source)) {
        // Keep the file in one place only: the move did not happen.
        QFile::remove(target);
        return fail(error, QStringLiteral("Cannot move file %1"), source);
    }
    return true;
}

} // namespace

bool MoveFile(const QString& source, const QString& target, const RenameFunction& rename,
              QString* error)
{
    QString destination = target;
    if (QFileInfo(target).isDir())
        destination = WithTrailingSlash(target) + QFileInfo(source).fileName();

    if (rename(source, destination))
        return true;
    if (!QFileInfo::exists(source))
        return fail(error, QStringLiteral("Cannot open file %1"), source);
    if (isReadOnly(source))
        return fail(error, QStringLiteral("Cannot move file %1"), source);
    return copyAndDelete(source, destination, error);
}

bool MoveFile(const QString& source, const QString& target, QString* error)
{
    return MoveFile(
        source, target,
        [](const QString& from, const QString& to) {
            // rename(2) replaces an existing target; QFile::rename would refuse it.
            return ::rename(QFile::encodeName(from).constData(),
                            QFile::encodeName(to).constData()) == 0;
        },
        error);
}

bool MoveFiles(const QString& wildcardPath, const QString& targetFolder,
               const QString& targetBaseName, QString* error)
{
    const QFileInfo pattern(wildcardPath);
    const QDir folder(pattern.path());
    // Without QDir::CaseSensitive the wildcard matches regardless of letter case.
    const QStringList names =
        folder.entryList({pattern.fileName()}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& name : names) {
        const QFileInfo file(folder.filePath(name));
        QString target = WithTrailingSlash(targetFolder) + targetBaseName;
        const QString suffix = file.suffix();
        if (!suffix.isEmpty())
            target += u'.' + suffix;
        if (!MoveFile(file.filePath(), target, error))
            return false;
    }
    return true;
}

QUrl DocumentUrl(const QString& documentOrAddress)
{
    const QString text = TrimBlanks(documentOrAddress);
    if (QFileInfo(text).isAbsolute())
        return QUrl::fromLocalFile(text);
    return QUrl::fromUserInput(text);
}

bool OpenDocument(const QString& documentOrAddress)
{
    return QDesktopServices::openUrl(DocumentUrl(documentOrAddress));
}
