// SPDX-License-Identifier: GPL-3.0-or-later
#include "telephony/MessageInfo.h"

#include "platform/line/RecordingJournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// Lines of "key=value"; values are one line each (a caller's name with a line break in it is
// kept on one line).
QString oneLine(QString value)
{
    return value.replace(u'\r', u' ').replace(u'\n', u' ');
}

} // namespace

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
        const std::optional<MessageInfo> known = ReadMessageInfo(part);
        QString error;
        const qint64 samples = RecordingJournal::Recover(part, &error);
        if (samples < 0) {
            const QString aside = dir.filePath(QStringLiteral("damaged"));
            QDir().mkpath(aside);
            QFile::rename(part, QDir(aside).filePath(name));
            QFile::rename(MessageInfoPath(part),
                          QDir(aside).filePath(QFileInfo(MessageInfoPath(part)).fileName()));
            found.movedAside << part;
            continue;
        }
        // Under the name it would have had; a message of that name already there keeps it.
        QString wave = part.chopped(5);
        const QString base = wave.chopped(4);
        for (int n = 2; QFileInfo::exists(wave); ++n)
            wave = base + QStringLiteral("-%1.wav").arg(n);
        if (!QFile::rename(part, wave))
            continue;
        MessageInfo info = known.value_or(MessageInfo());
        if (!info.received.isValid())
            info.received = QFileInfo(wave).lastModified();
        info.seconds = double(samples) / 8000;
        info.played = false;
        info.interrupted = true;
        WriteMessageInfo(wave, info, &error);
        QFile::remove(MessageInfoPath(part));
        ++found.recovered;
    }
    return found;
}
