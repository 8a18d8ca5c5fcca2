// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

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
    // Recovered after the program ended during the recording (a crash, a kill, a power cut):
    // what was said up to then ("прервано").
    bool interrupted = false;
};

QString MessageInfoPath(const QString& wave);
// Written through a temporary file and a rename.
bool WriteMessageInfo(const QString& wave, const MessageInfo& info, QString* error);
// Nothing when the message has no such file (recorded before there were any) or it is unreadable.
std::optional<MessageInfo> ReadMessageInfo(const QString& wave);
// Notes that the message has been listened to; false when it has no info file.
bool MarkMessagePlayed(const QString& wave);

// What a recovery of messages interrupted by the program's end found.
struct MessageRecovery {
    int recovered = 0;
    QStringList movedAside; // remnants that are no recording, kept in "damaged/"
};

// Recordings a crash, a kill or a power cut left in the folder as "….wav.part" (with what was
// known of the call beside them) become messages: the header fixed to the samples on disk (a
// torn last sample dropped), the side file written with the caller, the time, the length and
// "interrupted", listed as new. A remnant that is no recording is moved into "damaged/" with its
// side file (numbered when an earlier remnant there has its name), and so is a side file whose
// recording is gone or that cannot be read; nothing is deleted.
MessageRecovery RecoverInterruptedMessages(const QString& folder);
