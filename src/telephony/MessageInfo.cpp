// SPDX-License-Identifier: GPL-3.0-or-later
#include "telephony/MessageInfo.h"

#include <QFile>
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
        // All five values go into one arg call, which replaces the markers in a single pass, so a
        // "%1" inside a caller's name stays as it is.
        const QString text =
            QStringLiteral("number=%1\nname=%2\nreceived=%3\nseconds=%4\nplayed=%5\n")
                .arg(oneLine(info.number), oneLine(info.name), info.received.toString(Qt::ISODate),
                     QString::number(info.seconds, 'f', 1),
                     info.played ? QStringLiteral("1") : QStringLiteral("0"));
        // A failed write is not tested here because QSaveFile remembers it and makes commit()
        // return false; the earlier file then stays in place.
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
        // The first equals sign divides the line, so "name=a=b" gives the value "a=b".
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            continue;
        const QString key = line.left(equals);
        const QString value = line.mid(equals + 1);
        // Set for unknown keys too: a file with at least one "=" line counts as info, and keys it
        // lacks keep their defaults.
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
