// SPDX-License-Identifier: GPL-3.0-or-later
#include "telephony/MessageInfo.h"

#include "telephony/engine/RecordingJournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// Lines of "key=value"; values are one line each (a caller's name with a line break in it is
// kept on one line).
QString oneLine(QString value)
{
    // Breaks are replaced one for one, so "\r\n" becomes two spaces. A break left in would end the
    // value early, and ReadMessageInfo could take the rest for another key.
    return value.replace(u'\r', u' ').replace(u'\n', u' ');
}

// Where a remnant of the folder goes in its "damaged/": under its own name, or with "-2", "-3",
// ... before its extensions when an earlier remnant (or its side file) has taken that name.
QString asidePath(const QDir& dir, const QString& name)
{
    const QDir aside(dir.filePath(QStringLiteral("damaged")));
    const qsizetype dot = name.indexOf(u'.');
    const QString stem = dot < 0 ? name : name.left(dot);
    const QString extensions = dot < 0 ? QString() : name.mid(dot);
    QString path = aside.filePath(name);
    for (int n = 2; QFileInfo::exists(path) || QFileInfo::exists(MessageInfoPath(path)); ++n)
        path = aside.filePath(stem + QStringLiteral("-%1").arg(n) + extensions);
    return path;
}

} // namespace

// Reading and writing both find the info file through this function. The suffix is matched in
// either case: "a.WAV" gives "a.txt", while a name without the suffix keeps its whole text and
// gains ".txt".
QString MessageInfoPath(const QString& wave)
{
    QString path = wave;
    if (path.endsWith(QStringLiteral(".wav"), Qt::CaseInsensitive))
        path.chop(4);
    return path + QStringLiteral(".txt");
}

bool WriteMessageInfo(const QString& wave, const MessageInfo& info, QString* error)
{
    QSaveFile file(MessageInfoPath(wave));
    if (file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        QString text =
            QStringLiteral("number=%1\nname=%2\nreceived=%3\nseconds=%4\nplayed=%5\n")
                .arg(oneLine(info.number), oneLine(info.name), info.received.toString(Qt::ISODate),
                     QString::number(info.seconds, 'f', 1),
                     info.played ? QStringLiteral("1") : QStringLiteral("0"));
        if (info.interrupted)
            text += QStringLiteral("interrupted=1\n");
        file.write(text.toUtf8());
        if (file.commit())
            return true;
    }
    *error = QStringLiteral("Не удалось записать сведения о сообщении «%1»: %2")
                 .arg(MessageInfoPath(wave), file.errorString());
    return false;
}

std::optional<MessageInfo> ReadMessageInfo(const QString& wave)
{
    QFile file(MessageInfoPath(wave));
    // A message's info is a few lines; anything much larger is not ours.
    constexpr qint64 kLongest = 64 * 1024;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text) || file.size() > kLongest)
        return std::nullopt;
    MessageInfo info;
    bool any = false;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            continue;
        const QString key = line.left(equals);
        const QString value = line.mid(equals + 1);
        any = true;
        if (key == QStringLiteral("number"))
            info.number = value;
        else if (key == QStringLiteral("name"))
            info.name = value;
        else if (key == QStringLiteral("received"))
            info.received = QDateTime::fromString(value, Qt::ISODate);
        else if (key == QStringLiteral("seconds"))
            info.seconds = value.toDouble();
        else if (key == QStringLiteral("played"))
            info.played = value == QStringLiteral("1");
        else if (key == QStringLiteral("interrupted"))
            info.interrupted = value == QStringLiteral("1");
    }
    if (!any)
        return std::nullopt;
    return info;
}

bool MarkMessagePlayed(const QString& wave)
{
    std::optional<MessageInfo> info = ReadMessageInfo(wave);
    if (!info)
        return false;
    // A message already played is not written again, which spares the folder a change.
    if (info->played)
        return true;
    info->played = true;
    QString error;
    return WriteMessageInfo(wave, *info, &error);
}

MessageRecovery RecoverInterruptedMessages(const QString& folder)
{
    MessageRecovery found;
    const QDir dir(folder);
    for (const QString& name :
         dir.entryList({QStringLiteral("*.wav.part")}, QDir::Files, QDir::Name)) {
        const QString part = dir.filePath(name);
        const QString side = MessageInfoPath(part);
        const std::optional<MessageInfo> known = ReadMessageInfo(part);
        QString error;
        const qint64 samples = RecordingJournal::Recover(part, &error);
        if (samples < 0) {
            // Kept apart with its side file; when it cannot be moved, the next start tries again.
            const QString aside = asidePath(dir, name);
            if (!QDir().mkpath(QFileInfo(aside).path()) || !QFile::rename(part, aside))
                continue;
            QFile::rename(side, MessageInfoPath(aside));
            found.movedAside << part;
            continue;
        }
        // Under the name it would have had; a message of that name already there keeps it, and
        // so does a side file of that name.
        QString wave = part.chopped(5);
        const QString base = wave.chopped(4);
        for (int n = 2; QFileInfo::exists(wave) || QFileInfo::exists(MessageInfoPath(wave)); ++n)
            wave = base + QStringLiteral("-%1.wav").arg(n);
        if (!QFile::rename(part, wave))
            continue;
        MessageInfo info = known.value_or(MessageInfo());
        if (!info.received.isValid())
            info.received = QFileInfo(wave).lastModified();
        info.seconds = double(samples) / 8000;
        info.played = false;
        info.interrupted = true;
        // The old side file goes once the new one is there; one that could not be read is no
        // side file of ours and is kept apart below with the others left alone.
        if (WriteMessageInfo(wave, info, &error) && known)
            QFile::remove(side);
        ++found.recovered;
    }
    // Side files whose recording is gone (the journal never opened, or was moved aside without
    // them) are kept apart too, so that nothing half-done stays among the messages.
    for (const QString& name :
         dir.entryList({QStringLiteral("*.wav.part.txt")}, QDir::Files, QDir::Name)) {
        const QString side = dir.filePath(name);
        if (QFileInfo::exists(side.chopped(4)))
            continue;
        const QString aside = asidePath(dir, name);
        if (QDir().mkpath(QFileInfo(aside).path()) && QFile::rename(side, aside))
            found.movedAside << side;
    }
    return found;
}
