// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRandomGenerator>
#include <QString>
#include <QUrl>

#include <functional>

// True when the text is empty once leading and trailing blanks and control characters are gone.
bool IsBlank(const QString& text);

// The text without any occurrence of the character.
QString RemoveChar(QString text, QChar character);

// The folder path with a trailing "/" (added only when missing).
QString WithTrailingSlash(const QString& folder);

// A path in the folder of `path`, with its extension, whose name is eight random capital
// letters and names no existing file.
QString UniqueTempName(const QString& path, QRandomGenerator& random);
QString UniqueTempName(const QString& path);

// Moves a file by renaming it; when the rename fails, copies it in 8192-byte blocks and deletes
// the source. A read-only source is not copied ("Cannot move file %s"). A target that is an
// existing folder receives the file under its own name.
using RenameFunction = std::function<bool(const QString& from, const QString& to)>;
bool MoveFile(const QString& source, const QString& target, QString* error = nullptr);
bool MoveFile(const QString& source, const QString& target, const RenameFunction& rename,
              QString* error = nullptr);

// Moves every file matching the wildcard path (for example "/data/FAX/OUT/X*.*") into the
// target folder as targetBaseName plus the file's own extension. Stops at the first failure.
bool MoveFiles(const QString& wildcardPath, const QString& targetFolder,
               const QString& targetBaseName, QString* error = nullptr);

// The address to hand to the desktop: a local path becomes a file address, anything with a
// scheme (http:, mailto:, ...) stays as it is.
QUrl DocumentUrl(const QString& documentOrAddress);

// Opens a document or an address with the desktop's default handler.
bool OpenDocument(const QString& documentOrAddress);
