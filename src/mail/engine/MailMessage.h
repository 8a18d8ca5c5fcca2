// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// What the header list shows of one message, decoded: encoded words, and raw 8-bit text in the
// charset the message declares (KOI8-R and the like), else UTF-8, else Windows-1251.
struct MailHeaders {
    QString subject;
    QString from;
    QDateTime date; // invalid when the message has none or it cannot be read
    QStringList to;
    QStringList cc;
    QString messageId;   // as the Message-ID header holds it
    QString contentType; // the Content-Type header value, parameters included
    QString organization;
    QString replyTo;
};

// One part of a fetched message: text (its lines) or an attachment (name, type, bytes).
struct MailPart {
    bool attachment = false;
    QStringList lines;
    QString fileName; // as the message names it; SafeAttachmentName() before it is a path
    QString contentType;
    QByteArray content; // transfer encoding removed
};

struct OutgoingAttachment {
    QString fileName; // base name
    QString contentType;
    QByteArray content;
};

// A message to send; the addresses are texts of one or more addresses split by commas.
struct OutgoingMail {
    QString from;
    QString to;
    QString cc;
    QString subject;
    QString body;
    int priority = 3;              // X-Priority: 1 highest ... 5 lowest
    QString sender;                // the Sender header; none when blank
    QString receiptTo;             // Disposition-Notification-To; none when blank
    QStringList additionalHeaders; // "Name: value" lines as typed
    QList<OutgoingAttachment> attachments;
};

// Reads the header of a message (a TOP n 0 answer or the whole message).
MailHeaders ParseMailHeaders(const QByteArray& message);

// Splits a message into its parts in order: a message without MIME structure is one text part
// holding its body; multipart bodies give their leaves; a text leaf is decoded from its charset.
QList<MailPart> ParseMailMessage(const QByteArray& message);

// Splits an address list at commas outside double quotes, trimming each and dropping empty ones.
QStringList SplitAddressList(const QString& text);

// The bare addresses (user@host) of an address list, for the SMTP envelope.
QStringList EnvelopeAddresses(const QString& text);

// Builds the message as it goes to the server, lines ending in CRLF. Fails with the reason when
// an additional header line is not "Name: value".
bool BuildMailMessage(const OutgoingMail& mail, const QDateTime& sent, QByteArray* message,
                      QString* error);

// A file name from a message that is safe to offer in a save dialog: its last path component,
// without control characters; "attachment" when nothing usable is left.
QString SafeAttachmentName(const QString& name);

// The type a file is sent with, from its name and content.
QString AttachmentContentType(const QString& fileName, const QByteArray& content);
