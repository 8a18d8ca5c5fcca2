// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/engine/Pop3Client.h"

#include <limits>

namespace {

// TOP commands sent ahead of their answers when the server takes pipelined commands.
constexpr int kPipelineWindow = 64;

// Drops the "-ERR" marker so that the user sees just the server's words: "-ERR no such message"
// becomes "no such message". A bare "-ERR" would leave nothing, so the whole reply is shown
// instead.
QString ServerSaid(const QByteArray& reply)
{
    QByteArray text = reply.startsWith("-ERR") ? reply.mid(4).trimmed() : reply.trimmed();
    if (text.isEmpty())
        text = reply.trimmed();
    return QStringLiteral("Почтовый сервер ответил: %1").arg(QString::fromUtf8(text));
}

QString NotPop3()
{
    return QStringLiteral("Сервер ответил не по протоколу POP3.");
}

// Whether a capability list (a CAPA answer) names the capability.
bool Offers(const QByteArray& capabilities, const QByteArray& capability)
{
    // The whole line has to match once trimmed and upper-cased, so the name must be passed in
    // capitals, and a capability listed with parameters does not match its bare name.
    for (const QByteArray& line : capabilities.split('\n'))
        if (line.trimmed().toUpper() == capability)
            return true;
    return false;
}

} // namespace

// The header listing under way: which TOP went out last and whose answer came last.
struct Pop3Client::Listing {
    int count = 0;
    int sent = 0; // the last TOP sent
    int read = 0; // the last row given
    // Decided once when the listing starts; askForMore() picks its pace by it.
    bool pipelined = false;
    std::function<void(int, const QByteArray&, qint64)> row;
    Done done;
};

Pop3Client::Pop3Client(QObject* parent)
    : QObject(parent)
{
    connect(&m_connection, &MailConnection::readable, this, &Pop3Client::onReadable);
    connect(&m_connection, &MailConnection::failed, this,
            [this] { loseAll(m_connection.errorString()); });
    connect(&m_connection, &MailConnection::ready, this, [this] {
        // The switch to TLS is made: the login goes on under it.
        if (m_loginDone && m_switching) {
            m_switching = false;
            logIn();
        }
    });
}

Pop3Client::~Pop3Client()
{
    // Nobody is told any more: what waits for this client goes with it.
    m_awaited.clear();
    m_loginDone = nullptr;
    m_listing.reset();
    m_connection.abort();
}

// Callbacks go through the event loop so that they run after the current handler has returned and
// may start the next command freely. With this object as the context, Qt drops calls still queued
// when the client is destroyed.
void Pop3Client::later(std::function<void()> call)
{
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

void Pop3Client::fail(const Answer& answer, const Done& done)
{
    m_error = answer.error;
    later([done] { done(false); });
}

// Expects an answer without sending anything, as needed for the greeting, which the server sends
// unasked.
void Pop3Client::await(bool multiLine, Handler handler)
{
    m_awaited.enqueue({multiLine, std::move(handler)});
    m_connection.setAwaiting(true);
}

void Pop3Client::command(const QByteArray& line, bool multiLine, Handler handler)
{
    // POP3 answers carry no tag, so they are matched to commands purely by order. The handler is
    // queued before the write, which also lets a failed write reach it as a lost answer.
    m_awaited.enqueue({multiLine, std::move(handler)});
    if (m_connection.write(line + "\r\n")) {
        m_connection.setAwaiting(true);
        return;
    }
    // The connection is gone: the answer is lost, from the event loop, after any still awaited.
    const QString reason = m_connection.errorString().isEmpty()
                               ? QStringLiteral("Соединение с сервером закрыто.")
                               : m_connection.errorString();
    // The generation is compared when the call runs: if connectAndLogin() has started another
    // connection meanwhile, the old loss must not fail the new connection's commands.
    later([this, reason, generation = m_generation] {
        if (generation == m_generation)
            loseAll(reason);
    });
}

// Reads lines for as long as an answer is awaited. Outside a body, a line is a status line: it
// completes a single-line answer, or opens the body of a multi-line one. A refused multi-line
// command has no body, so "-ERR" completes it at once.
void Pop3Client::onReadable()
{
    // A handler that lets the event loop run (none should) finds the lines taken by this loop.
    if (m_reading)
        return;
    m_reading = true;
    const qint64 longest = m_connection.longestMessage();
    QByteArray line;
    while (!m_awaited.isEmpty() && m_connection.takeLine(&line)) {
        if (!m_inBody) {
            if (line.startsWith("+OK")) {
                if (m_awaited.head().multiLine) {
                    m_inBody = true;
                    m_bodyTooLong = false;
                    m_status = line;
                    m_body.clear();
                    continue;
                }
                answer({Answer::Ok, line, {}, {}});
            } else if (line.startsWith("-ERR")) {
                answer({Answer::Refused, line, {}, ServerSaid(line)});
            } else {
                m_connection.fail(NotPop3());
            }
            continue;
        }
        // A lone dot ends the body. A content line that begins with a dot is sent with one more in
        // front, so it cannot be mistaken for the end; that extra dot is skipped below, and "..x"
        // is stored as ".x".
        if (line.size() == 1 && line.at(0) == '.') {
            m_inBody = false;
            if (m_bodyTooLong) {
                answer({Answer::TooLong,
                        m_status,
                        {},
                        QStringLiteral("Ответ сервера больше %1 МБ, наибольшего размера письма в "
                                       "настройках; он пропущен.")
                            .arg(longest >> 20)});
            } else {
                // The body is moved out and the reading state reset before the handler runs, so
                // the next answer starts clean.
                const QByteArray body = std::move(m_body);
                m_body = QByteArray();
                answer({Answer::Ok, m_status, body, {}});
            }
            continue;
        }
        if (m_bodyTooLong)
            continue; // read to its end, so the next answer is the next command's
        const qsizetype skip = line.startsWith('.') ? 1 : 0;
        // The two extra bytes are the line ending added on storing. With a limit of 100, 90 bytes
        // held and a line of 9, the sum is 101 and the body is given up.
        if (m_body.size() + line.size() + 2 > longest) {
            m_bodyTooLong = true;
            m_body.clear();
            m_body.squeeze();
            continue;
        }
        m_body.append(line.constData() + skip, line.size() - skip);
        m_body.append("\r\n");
    }
    m_reading = false;
}

void Pop3Client::answer(const Answer& answer)
{
    // Taken off the queue before its handler runs, so a command sent by the handler queues behind
    // those already awaited.
    const Awaited awaited = m_awaited.dequeue();
    m_connection.setAwaiting(!m_awaited.isEmpty());
    if (awaited.handler)
        awaited.handler(answer);
}

void Pop3Client::loseAll(const QString& error)
{
    m_inBody = false;
    m_body.clear();
    QQueue<Awaited> lost;
    // The queue is emptied before any handler runs. A repeated loss therefore finds nothing to
    // report twice, and a command issued by a handler lands in the fresh queue, not in the one
    // being walked.
    lost.swap(m_awaited);
    m_connection.setAwaiting(false);
    const Answer gone{Answer::Lost, {}, {}, error};
    for (const Awaited& awaited : std::as_const(lost))
        if (awaited.handler)
            awaited.handler(gone);
    // A switch to TLS under way has nothing awaited: the login ends here.
    if (m_loginDone && m_switching) {
        m_switching = false;
        m_error = error;
        loggedIn(false);
    }
}

void Pop3Client::abort()
{
    m_connection.abort();
    loseAll(QStringLiteral("Соединение прервано."));
}

void Pop3Client::connectAndLogin(const QString& host, quint16 port, MailSecurity security,
                                 const QString& user, const QString& password, Done done)
{
    // Marks queued losses of an earlier connection as outdated. Its awaited handlers, known sizes
    // and listing are dropped too, since message numbers hold for one session only.
    ++m_generation;
    m_awaited.clear();
    m_inBody = false;
    m_switching = false;
    m_listing.reset();
    m_error.clear();
    m_sizes.clear();
    m_pipelining = false;
    m_security = security;
    m_user = user.toUtf8();
    m_password = password.toUtf8();
    m_loginDone = std::move(done);
    m_connection.open(host, port, security == MailSecurity::Tls);
    // The greeting comes once the connection is made (under TLS, with TLS from the start).
    await(false, [this](const Answer& answer) { greeted(answer); });
}

// Under StartTls the login waits for the encrypted connection; in the other modes USER follows the
// greeting directly.
void Pop3Client::greeted(const Answer& greeting)
{
    if (greeting.state != Answer::Ok) {
        m_error = greeting.error;
        loggedIn(false);
        return;
    }
    if (m_security == MailSecurity::StartTls)
        switchToTls();
    else
        logIn();
}

void Pop3Client::switchToTls()
{
    // A server that does not take the switch is left before anything else is sent.
    const auto refuse = [this](const Answer& answer) {
        if (m_connection.isOpen())
            m_connection.refuseWithoutTls(QStringLiteral("STLS"));
        // A connection that was lost keeps its own reason; otherwise the text comes from the
        // connection, which has just been told of the refusal.
        m_error = answer.state == Answer::Lost ? answer.error : m_connection.errorString();
        loggedIn(false);
    };
    command("CAPA", true, [this, refuse](const Answer& capabilities) {
        if (capabilities.state == Answer::TooLong || capabilities.state == Answer::Lost) {
            m_error = capabilities.error;
            loggedIn(false);
            return;
        }
        // A server without CAPA may still take STLS.
        if (capabilities.state == Answer::Ok && !Offers(capabilities.body, "STLS")) {
            refuse(capabilities);
            return;
        }
        command("STLS", false, [this, refuse](const Answer& stls) {
            if (stls.state != Answer::Ok) {
                refuse(stls);
                return;
            }
            // ready() goes on with the login; a failed handshake ends it.
            m_switching = true;
            m_connection.startTls();
        });
    });
}

// Sends USER, PASS and CAPA one by one, each from the handler of the answer before it. A refusal
// of USER or PASS ends the login, whereas a refused CAPA merely leaves pipelining off.
void Pop3Client::logIn()
{
    const auto failed = [this](const Answer& answer) {
        m_error = answer.error;
        loggedIn(false);
    };
    command("USER " + m_user, false, [this, failed](const Answer& user) {
        if (user.state != Answer::Ok)
            return failed(user);
        command("PASS " + m_password, false, [this, failed](const Answer& pass) {
            if (pass.state != Answer::Ok)
                return failed(pass);
            // What the server offers once logged in (RFC 2449); a server without CAPA offers
            // nothing.
            command("CAPA", true, [this, failed](const Answer& capabilities) {
                if (capabilities.state == Answer::TooLong || capabilities.state == Answer::Lost)
                    return failed(capabilities);
                m_pipelining =
                    capabilities.state == Answer::Ok && Offers(capabilities.body, "PIPELINING");
                loggedIn(true);
            });
        });
    });
}

void Pop3Client::loggedIn(bool ok)
{
    // The callback is taken out first, so the end of a login is told once: a further call finds
    // none and returns. The credentials are wiped on success and failure alike.
    const Done done = std::move(m_loginDone);
    m_loginDone = nullptr;
    m_user.clear();
    m_password.clear();
    if (!done)
        return;
    if (!ok) {
        if (m_error.isEmpty())
            m_error = m_connection.errorString();
        // A failed login leaves no connection behind, and handlers still queued are discarded
        // without being called.
        m_connection.abort();
        m_awaited.clear();
    }
    later([done, ok] { done(ok); });
}

void Pop3Client::stat(std::function<void(int)> done)
{
    m_error.clear();
    command("STAT", false, [this, done](const Answer& answer) {
        // The count is the second word: "+OK 3 1200" gives 3. A reply without a number there gives
        // -1, which keeps it apart from an empty mailbox, whose count is 0.
        const QList<QByteArray> words = answer.status.simplified().split(' ');
        bool ok = false;
        const int count = words.size() > 1 ? words.at(1).toInt(&ok) : 0;
        if (answer.state != Answer::Ok)
            m_error = answer.error;
        else if (!ok)
            m_error = NotPop3();
        const int result = answer.state == Answer::Ok && ok ? count : -1;
        later([done, result] { done(result); });
    });
}

// Besides the total, this fills m_sizes, which later lets listHeaders() send ahead, spares
// headerCame() a LIST for each message and lets retrieve() turn down a message that is too large.
void Pop3Client::mailboxSize(std::function<void(qint64)> done)
{
    m_error.clear();
    m_sizes.clear();
    command("LIST", true, [this, done](const Answer& answer) {
        qint64 total = answer.state == Answer::Ok ? 0 : -1;
        if (answer.state != Answer::Ok)
            m_error = answer.error;
        for (const QByteArray& line : answer.body.split('\n')) {
            if (total < 0)
                break;
            const QList<QByteArray> words = line.simplified().split(' ');
            // The body ends with a line break, so the split yields an empty last piece; it is
            // skipped here like other lines of fewer than two words.
            if (words.size() < 2)
                continue;
            bool numberOk = false;
            bool sizeOk = false;
            const int number = words.at(0).toInt(&numberOk);
            const qint64 size = words.at(1).toLongLong(&sizeOk);
            if (!numberOk || !sizeOk || size < 0) {
                total = -1;
                break;
            }
            m_sizes.insert(number, size);
            // What the server claims may add up past any count: the total stops at the largest.
            total = size > std::numeric_limits<qint64>::max() - total
                        ? std::numeric_limits<qint64>::max()
                        : total + size;
        }
        later([done, total] { done(total); });
    });
}

void Pop3Client::listHeaders(int count, std::function<void(int, const QByteArray&, qint64)> row,
                             Done done)
{
    m_error.clear();
    auto listing = std::make_shared<Listing>();
    listing->count = std::max(count, 0);
    listing->row = std::move(row);
    listing->done = std::move(done);
    // Sent ahead only when the listing gave every size: a LIST n asked for between them would
    // read the answer of a TOP sent ahead as its own.
    qsizetype listed = 0;
    // Only numbers within 1..count are counted: with a count of 3 and sizes for 1, 2 and 5, two
    // are found and the listing goes one message at a time.
    for (auto size = m_sizes.cbegin(); size != m_sizes.cend(); ++size)
        listed += size.key() >= 1 && size.key() <= listing->count;
    listing->pipelined = m_pipelining && listed == listing->count;
    m_listing = listing;
    // An empty mailbox succeeds without any command, and the callback still comes from the event
    // loop.
    if (listing->count == 0)
        endListing(true);
    else
        askForMore();
}

// Without pipelining, one TOP goes out once the previous row is complete. With it, a listing of
// 200 first sends 1 to 64; nothing more goes out until row 33 is read, when 31 answers are
// outstanding and 65 to 97 are sent.
void Pop3Client::askForMore()
{
    Listing& listing = *m_listing;
    int until = listing.sent;
    if (!listing.pipelined)
        until = listing.sent == listing.read ? listing.read + 1 : listing.sent;
    // Topped up half a window at a time, so that a write goes out for many commands.
    else if (listing.sent - listing.read < kPipelineWindow / 2)
        until = listing.read + kPipelineWindow;
    // Near the end the window would reach past the last message, so it is cut to the count.
    until = std::min(until, listing.count);
    while (listing.sent < until) {
        const int n = ++listing.sent;
        command("TOP " + QByteArray::number(n) + " 0", true,
                [this, of = m_listing, n](const Answer& answer) {
                    // The answers to a listing that was stopped are dropped.
                    if (of == m_listing)
                        headerCame(n, answer);
                });
    }
}

// A known size completes the row at once. Otherwise LIST n is sent, and the row waits for its
// answer, which also holds back the next TOP because the read position moves only in rowCame().
void Pop3Client::headerCame(int n, const Answer& answer)
{
    if (answer.state != Answer::Ok) {
        m_error = answer.error;
        endListing(false);
        return;
    }
    if (const auto known = m_sizes.constFind(n); known != m_sizes.cend()) {
        rowCame(n, answer.body, *known);
        return;
    }
    command("LIST " + QByteArray::number(n), false,
            [this, of = m_listing, n, header = answer.body](const Answer& size) {
                if (of != m_listing)
                    return;
                const QList<QByteArray> words = size.status.simplified().split(' ');
                bool ok = false;
                // The size is the third word: "+OK 2 200" gives 200. If it is missing, malformed
                // or refused, the row is still given, with -1 for its size.
                const qint64 bytes = words.size() > 2 ? words.at(2).toLongLong(&ok) : -1;
                rowCame(n, header, size.state == Answer::Ok && ok && bytes >= 0 ? bytes : -1);
            });
}

void Pop3Client::rowCame(int n, const QByteArray& header, qint64 size)
{
    // This copy keeps the listing alive while its row callback runs, as the callback may call
    // stopListing(), which resets the member. Comparing the two afterwards shows whether that
    // happened.
    const std::shared_ptr<Listing> listing = m_listing;
    listing->read = n;
    listing->row(n, header, size);
    if (listing != m_listing)
        return; // stopped by the row's own receiver
    if (listing->read == listing->count)
        endListing(true);
    else
        askForMore();
}

void Pop3Client::endListing(bool ok)
{
    const Done done = std::move(m_listing->done);
    // With the member reset, handlers of TOP commands already sent no longer match it, so their
    // answers are read and dropped. After a lost connection this also means that only the first of
    // them reports the failure.
    m_listing.reset();
    later([done, ok] { done(ok); });
}

void Pop3Client::stopListing()
{
    if (!m_listing)
        return;
    // An empty error marks a stop by the caller, as opposed to a failure. The connection is left
    // alone, and a following command waits its turn behind the answers still due.
    m_error.clear();
    endListing(false);
}

void Pop3Client::retrieve(int n, std::function<void(bool, const QByteArray&)> done)
{
    m_error.clear();
    // A message the listing says is too large is not asked for at all.
    const qint64 longest = m_connection.longestMessage();
    // Applies only if mailboxSize() has recorded this message; one of unknown size is requested,
    // and onReadable() enforces the limit as it arrives. A size equal to the limit is let through.
    if (const auto known = m_sizes.constFind(n); known != m_sizes.cend() && *known > longest) {
        m_error = QStringLiteral("Письмо %1 занимает %2 МБ, больше наибольшего размера письма в "
                                 "настройках (%3 МБ); оно не получено и осталось на сервере.")
                      .arg(n)
                      .arg(QString::number(double(*known) / (1 << 20), 'f', 1))
                      .arg(longest >> 20);
        later([done] { done(false, {}); });
        return;
    }
    command("RETR " + QByteArray::number(n), true, [this, done](const Answer& answer) {
        const bool ok = answer.state == Answer::Ok;
        if (!ok)
            m_error = answer.error;
        later([done, ok, message = answer.body] { done(ok, message); });
    });
}

void Pop3Client::markForDeletion(int n, Done done)
{
    m_error.clear();
    command("DELE " + QByteArray::number(n), false, [this, done](const Answer& answer) {
        // Only a lost connection counts as failure here: a DELE the server refuses still answers
        // true.
        const bool connected = answer.state != Answer::Lost;
        if (!connected)
            m_error = answer.error;
        later([done, connected] { done(connected); });
    });
}

// Unlike markForDeletion(), a refusal answers false here, so the caller learns whether the marks
// were really taken back.
void Pop3Client::reset(Done done)
{
    m_error.clear();
    command("RSET", false, [this, done](const Answer& answer) {
        if (answer.state == Answer::Ok)
            later([done] { done(true); });
        else
            fail(answer, done);
    });
}

void Pop3Client::quit(std::function<void()> done)
{
    // Runs whatever became of QUIT, whether accepted, refused or lost, and also when there was no
    // open connection to send it on, so the callback is not left waiting. The sizes go because
    // their numbers belong to the session that ended.
    const auto closed = [this, done] {
        m_connection.close();
        m_sizes.clear();
        later(done);
    };
    if (!m_connection.isOpen()) {
        closed();
        return;
    }
    command("QUIT", false, [closed](const Answer&) { closed(); });
}
