// SPDX-License-Identifier: GPL-3.0-or-later
#include "messenger/engine/IcqDirectoryFamily.h"

#include "messenger/engine/IcqClient.h"

using namespace oscar;

// Sends the requests of family 0x0015 and turns their answers into the client's signals. The calls
// that ask for something build a frame around m_sequence and pass it through sendFrame, which
// moves the counter on. An answer about a user carries the sequence and not the number asked
// about, so requestInfo files the number in m_infoRequests and handleMetaReply looks it up there.
// Search answers bring their own user data and skip that lookup. Offline messages arrive one per
// frame, and the end marker triggers their deletion on the server.
IcqDirectoryFamily::IcqDirectoryFamily(OscarConnection& connection, IcqClient& client)
    : IcqFamily(DirectoryFamily, connection, client)
{}

// The frame was built with the current m_sequence, so the counter moves only after a successful
// send; a frame that was not written leaves its sequence to the next one. Being 16 bits, the
// counter goes from 65535 back to 0.
bool IcqDirectoryFamily::sendFrame(const std::optional<QByteArray>& frame)
{
    if (!frame)
        return false;
    const bool sent = send(0x0002, Writer().tlv(0x0001, *frame));
    if (sent)
        ++m_sequence;
    return sent;
}

bool IcqDirectoryFamily::request(uint16_t subtype, const QByteArray& payload)
{
    if (!m_client.loggedIn())
        return false;
    return sendFrame(icqdir::MetaRequest(m_client.uin(), m_sequence, subtype, payload));
}

bool IcqDirectoryFamily::requestInfo(const QString& number)
{
    // `ok` turns false for an empty text, for anything but a number and for values above
    // 4294967295. The login is checked here as well as in request(), so that no entry is filed
    // when nothing can be sent.
    bool ok = false;
    const quint32 uin = number.toUInt(&ok);
    if (!ok || !m_client.loggedIn())
        return false;
    // Must come before the send, which advances the counter: with m_sequence at 7 the number is
    // filed under 7 and the frame carries 7, but afterwards the counter is 8 and the answer would
    // find no entry.
    m_infoRequests.insert(m_sequence, number);
    return request(icqdir::FullInfoRequest, icqdir::InfoPayload(uin));
}

void IcqDirectoryFamily::fetchOfflineMessages()
{
    sendFrame(icqdir::Request(m_client.uin(), icqdir::kOfflineMessagesRequest, m_sequence));
}

// Every refusal in this family is reported as a user not found, whatever its code; returning true
// keeps it from being taken for a notice about the session.
bool IcqDirectoryFamily::refused(const Snac&, uint16_t)
{
    emit m_client.userNotFound();
    return true;
}

void IcqDirectoryFamily::handle(const Snac& snac)
{
    if (snac.subtype != 0x0003)
        return;
    Reader reader(snac.data);
    const std::optional<icqdir::Reply> reply =
        icqdir::ParseReply(TlvList::Read(reader).value(0x0001));
    if (!reply)
        return;
    switch (reply->kind) {
    case icqdir::kOfflineMessage:
        if (const auto message = icqdir::ParseOfflineMessage(reply->body))
            emit m_client.offlineMessageReceived(*message);
        break;
    case icqdir::kEndOfOfflineMessages:
        // All of them have come: the server may forget them.
        sendFrame(icqdir::Request(m_client.uin(), icqdir::kDeleteOfflineMessages, m_sequence));
        break;
    case icqdir::kMetaReply:
        handleMetaReply(*reply);
        break;
    default:
        break;
    }
}

void IcqDirectoryFamily::handleMetaReply(const icqdir::Reply& reply)
{
    using namespace icqdir;
    if (IsSearchReply(reply.command)) {
        // A successful answer whose body cannot be parsed emits neither signal; userNotFound is
        // kept for answers that say they failed.
        const std::optional<IcqFoundUser> user =
            reply.success ? ParseFoundUser(reply.command, reply.body) : std::nullopt;
        if (user)
            emit m_client.userFound(*user);
        else if (!reply.success)
            emit m_client.userNotFound();
        return;
    }
    // An unknown sequence gives an empty string, so parts that arrive after forgetRequests() or
    // after the closing background part are dropped here.
    const QString number = m_infoRequests.value(reply.sequence);
    if (number.isEmpty() || !reply.success)
        return;
    switch (reply.command) {
    case GeneralReply:
        if (const auto info = ParseGeneralInfo(number, reply.body))
            emit m_client.generalInfo(*info);
        break;
    case MoreReply:
        if (const auto info = ParseMoreInfo(number, reply.body))
            emit m_client.moreInfo(*info);
        break;
    case WorkReply:
        if (const auto info = ParseWorkInfo(number, reply.body))
            emit m_client.workInfo(*info);
        break;
    case AboutReply:
        if (const auto about = ParseAbout(reply.body))
            emit m_client.aboutInfo(number, *about);
        break;
    case InterestsReply:
        if (const auto entries = ParseInterests(reply.body))
            emit m_client.interestsInfo(number, *entries);
        break;
    case BackgroundReply:
        // The last part of the information: the request is done with.
        m_infoRequests.remove(reply.sequence);
        // The entry is removed before parsing, so a broken body closes the request too; `number`
        // is a copy and stays usable.
        if (const auto background = ParseBackground(reply.body))
            emit m_client.backgroundInfo(number, background->first, background->second);
        break;
    default:
        break;
    }
}
