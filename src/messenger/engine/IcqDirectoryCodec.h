// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// The ICQ directory's own data, carried inside SNAC 15,02 (requests) and 15,03 (replies): the
// requests and the replies as pure functions of their bytes, little-endian as the directory
// writes them. Texts are UTF-8 from clients that write it and Windows-1251 from older ones.

// What the directory tells of a user, part by part. Codes are turned into their names.
struct IcqGeneralInfo {
    QString number, nick, first, last, email, city, state, phone, fax, street, cellular, zip,
        country;
    int timezone = 0; // half hours west of GMT
};

struct IcqMoreInfo {
    QString number;
    int age = 0;
    int gender = 0; // 1 female, 2 male
    QString homepage;
    int birthYear = 0, birthMonth = 0, birthDay = 0;
    QString language1, language2, language3;
};

struct IcqWorkInfo {
    QString number, city, state, phone, fax, address, zip, country, company, department, position,
        occupation, homepage;
};

// A user a search found; `complete` on the last one.
struct IcqFoundUser {
    QString number, nick, first, last, email;
    int gender = 0;
    int age = 0;
    int status = 0; // 1 when online
    bool complete = false;
};

// The white pages' criteria: names of the code tables' entries, empty for "any".
struct IcqWhitePagesQuery {
    QString first, last, nick, email, city;
    int minAge = 0, maxAge = 0;
    int gender = 0;
    QString country, language, company, department, occupation, position;
    QString pastKind, pastKeywords, organization, organizationKeywords, keywords;
    bool onlineOnly = false;
};

// A message the server kept while the user was offline. `sent` is the server's time (UTC).
struct IcqOfflineMessage {
    QString number;
    QDateTime sent;
    int type = 0; // 1 a message, 4 a link
    QString text;
    QString url; // for a link
};

namespace icqdir {

// The kinds of directory frames.
constexpr uint16_t kOfflineMessagesRequest = 0x003C;
constexpr uint16_t kDeleteOfflineMessages = 0x003E;
constexpr uint16_t kOfflineMessage = 0x0041;
constexpr uint16_t kEndOfOfflineMessages = 0x0042;
constexpr uint16_t kMetaRequest = 0x07D0;
constexpr uint16_t kMetaReply = 0x07DA;

// The commands of a meta request and the parts of a meta reply.
enum Command : uint16_t {
    FullInfoRequest = 0x04B2,
    SearchByNameRequest = 0x0515,
    SearchByNumberRequest = 0x051F,
    SearchByEmailRequest = 0x0529,
    WhitePagesRequest = 0x0533,
    RandomSearchRequest = 0x074E,
    GeneralReply = 0x00C8,
    WorkReply = 0x00D2,
    MoreReply = 0x00DC,
    AboutReply = 0x00E6,
    InterestsReply = 0x00F0,
    BackgroundReply = 0x00FA,
    FoundReply = 0x01A4,
    LastFoundReply = 0x01AE,
    RandomFoundReply = 0x0366,
};

// The value of TLV 1 of SNAC 15,02: its own length, our number, the kind and the sequence, then
// for a meta request its command and payload. Nothing when it would be too long to write.
std::optional<QByteArray> Request(uint32_t uin, uint16_t kind, uint16_t sequence);
std::optional<QByteArray> MetaRequest(uint32_t uin, uint16_t sequence, uint16_t command,
                                      const QByteArray& payload);

// Payloads of the meta requests.
QByteArray InfoPayload(uint32_t number);
QByteArray NumberSearchPayload(uint32_t number);
QByteArray EmailSearchPayload(const QString& email);
// The server reads the first name, the last name, then the nick.
QByteArray NameSearchPayload(const QString& nick, const QString& first, const QString& last);
QByteArray RandomSearchPayload(int group);
QByteArray WhitePagesPayload(const IcqWhitePagesQuery& query);

// A reply frame (TLV 1 of SNAC 15,03) cut into its head and the rest. For a meta reply `command`
// and `success` are read too; for other kinds they stay 0 and false.
struct Reply {
    uint16_t kind = 0;
    uint16_t sequence = 0;
    uint16_t command = 0;
    bool success = false;
    QByteArray body;
};
std::optional<Reply> ParseReply(const QByteArray& block);

bool IsSearchReply(uint16_t command);
// Each nothing when the body is short or broken.
std::optional<IcqFoundUser> ParseFoundUser(uint16_t command, const QByteArray& body);
std::optional<IcqGeneralInfo> ParseGeneralInfo(const QString& number, const QByteArray& body);
std::optional<IcqMoreInfo> ParseMoreInfo(const QString& number, const QByteArray& body);
std::optional<IcqWorkInfo> ParseWorkInfo(const QString& number, const QByteArray& body);
std::optional<QString> ParseAbout(const QByteArray& body);
// Entries "name=keywords".
std::optional<QStringList> ParseInterests(const QByteArray& body);
std::optional<std::pair<QStringList, QStringList>> ParseBackground(const QByteArray& body);
std::optional<IcqOfflineMessage> ParseOfflineMessage(const QByteArray& body);

// A text of the directory or of an old-style message, as it came.
QString Text(const QByteArray& bytes);

} // namespace icqdir
