// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// What is known of a recorded message beyond its sound: kept in a small text file beside it
// (the message's name with ".txt" for ".wav"), so that the message file itself stays as the
// line saved it.
struct MessageInfo {
    QString number; // the caller ID; empty when the line gave none
    QString name;
    QDateTime received;
    double seconds = 0;
    bool played = false;
};

QString MessageInfoPath(const QString& wave);
// Written through a temporary file and a rename.
bool WriteMessageInfo(const QString& wave, const MessageInfo& info, QString* error);
// Nothing when the message has no such file (recorded before there were any) or it is unreadable.
std::optional<MessageInfo> ReadMessageInfo(const QString& wave);
// Notes that the message has been listened to; false when it has no info file.
bool MarkMessagePlayed(const QString& wave);
