// SPDX-License-Identifier: GPL-3.0-or-later
#include "fax/FaxMachine.h"

#include "fax/engine/FaxImages.h"
#include "platform/clock/Clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString ExpandFaxHeader(const QString& header, const QString& stationId, const QDateTime& now,
                        int page, int pages)
{
    QString out;
    for (qsizetype i = 0; i < header.size(); ++i) {
        if (header.at(i) != u'$' || i + 1 == header.size()) {
            out += header.at(i);
            continue;
        }
        const QChar tag = header.at(i + 1).toUpper();
        if (tag == u'I')
            out += stationId;
        else if (tag == u'D')
            out += now.date().toString(QStringLiteral("dd.MM.yyyy"));
        else if (tag == u'T')
            out += now.time().toString(QStringLiteral("HH:mm"));
        else if (tag == u'P')
            out += QString::number(page);
        else if (tag == u'N')
            out += QString::number(pages);
        else {
            out += header.at(i);
            continue;
        }
        ++i;
    }
    return out;
}

QString NextReceivedFaxName(const QString& folder, int nameStyle, const QDate& today)
{
    const QString prefix =
        nameStyle == 1 ? today.toString(QStringLiteral("MMdd")) : QStringLiteral("fax");
    const QDir dir(folder);
    for (int n = 1; n <= 9999; ++n) {
        const QString base = prefix + QStringLiteral("%1").arg(n, 4, 10, QChar(u'0'));
        // A number is taken by a fax, complete or not.
        if (dir.entryList({base + QStringLiteral(".tif"), base + QStringLiteral("-*.tif")},
                          QDir::Files)
                .isEmpty())
            return dir.filePath(base + QStringLiteral(".tif"));
    }
    return dir.filePath(prefix + QStringLiteral("9999.tif"));
}

FaxMachine::FaxMachine(LineService& line, TelephonyService& telephony, const FaxSettings& settings,
                       FaxHooks hooks, QObject* parent)
    : QObject(parent)
    , m_line(line)
    , m_telephony(telephony)
    , m_settings(settings)
    , m_hooks(std::move(hooks))
{
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, [this] {
        // The line was given back when the failed call ended: it is taken again for the retry.
        if (takeAgain())
            openLine();
    });
    connect(&m_session, &FaxSession::progress, this, &FaxMachine::progress);
    connect(&m_session, &FaxSession::finished, this, &FaxMachine::finished);
}

FaxMachine::~FaxMachine()
{
    // The line may be working the call's sound into the session on its own thread: it lets go
    // before the session goes.
    if (m_lease)
        m_lease->releaseFaxAudio();
    m_lease.reset();
}

void FaxMachine::setFolders(const QString& inFolder, const QString& historyFile)
{
    m_inFolder = inFolder;
    m_historyFile = historyFile;
}

bool FaxMachine::openLine()
{
    QString why;
    if (m_lease && m_lease->openForFax(
                       [this](const int16_t* heard, size_t count, std::vector<int16_t>* toSend) {
                           m_session.audio(heard, count, toSend);
                       },
                       &why))
        return true;
    fail(m_lease ? why : QStringLiteral("Линия не у факса."));
    return false;
}

void FaxMachine::fail(const QString& why)
{
    FaxResult failure;
    failure.code = -1;
    failure.text = why;
    finished(failure);
}

bool FaxMachine::takeLine(bool sending)
{
    if (m_active || m_line.inUse()) {
        m_hooks.beep();
        return false;
    }
    std::unique_ptr<LineLease> lease = m_line.take(*this, LineHolder::Fax);
    if (!lease) {
        m_hooks.beep();
        return false;
    }
    holdLine(std::move(lease), sending, false);
    return true;
}

void FaxMachine::holdLine(std::unique_ptr<LineLease> lease, bool sending, bool fromMenu)
{
    m_lease = std::move(lease);
    m_voiceBefore = m_line.EnableVoice;
    m_line.SetEnableVoice(false);
    m_sending = sending;
    m_active = true;
    m_fromMenu = fromMenu;
    m_callCame = fromMenu;
}

bool FaxMachine::takeAgain()
{
    QString why;
    m_lease = m_line.take(*this, LineHolder::Fax, &why);
    m_callCame = false;
    if (m_lease)
        return true;
    fail(why);
    return false;
}

void FaxMachine::send(const QString& file, const QString& number)
{
    if (file.trimmed().isEmpty() || !takeLine(true))
        return;
    FaxNextPending = true;
    m_file = file;
    m_number = number.trimmed();
    m_attemptsLeft = std::max(1, m_settings.values().dialAttempts);
    openLine();
}

void FaxMachine::receive()
{
    if (!m_telephony.ModemConfigured() || !takeLine(false))
        return;
    openLine();
}

void FaxMachine::takeOverCall(std::unique_ptr<LineLease> lease)
{
    if (!lease || m_active)
        return;
    // A call handed over by the answering machine's menu: its audio comes to us now.
    lease->handOver(*this, LineHolder::Fax);
    holdLine(std::move(lease), false, true);
    openLine();
}

void FaxMachine::cancel()
{
    if (!m_active)
        return;
    if (m_session.isRunning()) {
        m_session.terminate();
        return;
    }
    fail(QStringLiteral("Отменено"));
}

void FaxMachine::linePortOpen()
{
    if (!m_telephony.ModemConfigured())
        return;
    if (m_sending)
        startSending();
    else
        startReception();
}

void FaxMachine::startSending()
{
    if (!m_active || !m_sending || m_session.isRunning())
        return;
    if (m_number.isEmpty()) {
        // No number: the fax goes out on the call already connected.
        if (!m_lease || !m_lease->connected()) {
            fail(QStringLiteral("Нет соединения для передачи факса"));
            return;
        }
        startSession(true);
        return;
    }
    dial();
}

void FaxMachine::dial()
{
    --m_attemptsLeft;
    m_waiting = Waiting::DialledCall;
    QString why;
    if (m_lease && m_lease->dial(m_telephony.DialPrefix().trimmed() + m_number, &why))
        return;
    m_waiting = Waiting::Nothing;
    fail(why);
}

void FaxMachine::startReception()
{
    if (!m_active || m_sending || m_session.isRunning())
        return;
    if (m_lease && m_lease->connected()) {
        startSession(false);
        return;
    }
    m_waiting = Waiting::IncomingCall;
    QString why;
    if (!m_lease || !m_lease->answerNextCall(&why)) {
        m_waiting = Waiting::Nothing;
        fail(why);
    }
}

void FaxMachine::lineCallerId(const QString& number, const QString& name)
{
    Q_UNUSED(number);
    Q_UNUSED(name);
    m_callCame = true;
}

void FaxMachine::lineConnected()
{
    m_callCame = true;
    if (m_waiting == Waiting::Nothing || !m_active)
        return;
    const bool calling = m_waiting == Waiting::DialledCall;
    m_waiting = Waiting::Nothing;
    startSession(calling);
}

void FaxMachine::startSession(bool calling)
{
    FaxSession::Settings session;
    session.stationId = m_settings.values().stationId;
    // The header's page tags follow the pages; date and time are those of the start.
    const QDateTime begun = Clock::current().now();
    const int pages = m_sending ? FaxPageCount(m_file) : 0;
    session.headerForPage = [header = m_settings.values().header,
                             station = m_settings.values().stationId, begun, pages](int page) {
        return ExpandFaxHeader(header, station, begun, page, pages);
    };
    session.headerLine = session.headerForPage(1);
    QString error;
    bool started;
    if (m_sending) {
        FaxNextPending = false;
        started = m_session.startSending(m_file, session, calling, &error);
    } else {
        m_file = NextReceivedFaxName(m_inFolder, m_settings.values().nameStyle,
                                     Clock::current().today());
        // A mark beside the file while it is received: a crash leaves it, and the next start
        // keeps the pages that came under a name that says the fax is incomplete.
        QFile(m_file + QStringLiteral(".receiving")).open(QIODevice::WriteOnly);
        started = m_session.startReceiving(m_file, session, calling, &error);
    }
    if (!started) {
        fail(error);
    }
}

void FaxMachine::lineCallEnded()
{
    // The lease ends with its call.
    m_lease.reset();
    if (!m_active)
        return;
    if (m_session.isRunning()) {
        // The far end hung up: what arrived so far is kept.
        m_session.terminate();
        return;
    }
    if (m_waiting == Waiting::DialledCall) {
        m_waiting = Waiting::Nothing;
        if (m_attemptsLeft > 0) {
            m_retry.start(std::max(0, m_settings.values().retryWait) * 1000);
            return;
        }
        fail(QStringLiteral("Номер не отвечает"));
    } else if (m_waiting == Waiting::IncomingCall && m_callCame) {
        // A caller who went before the fax began: the next call is waited for.
        m_waiting = Waiting::Nothing;
        if (takeAgain())
            openLine();
    } else {
        // The line was taken back from the fax (the call button's hang-up).
        fail(QStringLiteral("Отменено"));
    }
}

void FaxMachine::giveLineBack()
{
    // The call on it is hung up as the lease goes; a hang-up that fails does not keep the line
    // taken.
    m_lease.reset();
}

void FaxMachine::finished(const FaxResult& result)
{
    m_waiting = Waiting::Nothing;
    m_retry.stop();
    if (!m_active)
        return;
    m_active = false;
    const bool sending = m_sending;
    QString kept = m_file;
    if (!sending && !kept.isEmpty())
        QFile::remove(kept + QStringLiteral(".receiving"));
    if (!sending && !kept.isEmpty()) {
        // A reception broken off keeps the pages that arrived, under a name that says so.
        if (result.pages == 0) {
            QFile::remove(kept);
            kept.clear();
        } else if (!result.ok) {
            const QFileInfo info(kept);
            const QString marked =
                info.dir().filePath(info.completeBaseName() + QStringLiteral("-incomplete.tif"));
            kept = QFile::rename(kept, marked) ? marked : kept;
        }
    }
    logTransfer(result, kept);
    // The line is given back whatever became of the fax, and before anything is said of it.
    giveLineBack();
    if (m_voiceBefore)
        m_line.SetEnableVoice(true);
    if (std::exchange(m_fromMenu, false))
        m_telephony.ResumeAnsweringAfterFax();
    if (!result.ok)
        m_hooks.report(QStringLiteral("Fax error: ") + result.text);
    emit transferEnded(sending, result, kept);
}

void FaxMachine::logTransfer(const FaxResult& result, const QString& file)
{
    if (m_historyFile.isEmpty())
        return;
    QFile history(m_historyFile);
    if (!history.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    const QString line =
        QStringLiteral("%1\t%2\t%3\tстраниц: %4\t%5\t%6\n")
            .arg(Clock::current().now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                 m_sending ? QStringLiteral("передача") : QStringLiteral("приём"),
                 result.remoteId.isEmpty() ? QStringLiteral("-") : result.remoteId)
            .arg(result.pages)
            .arg(result.ok ? QStringLiteral("успешно") : QStringLiteral("прервано: ") + result.text,
                 file.isEmpty() ? QStringLiteral("-") : QFileInfo(file).fileName());
    history.write(line.toUtf8());
}

int RecoverInterruptedFaxes(const QString& folder, QStringList* movedAside)
{
    int recovered = 0;
    const QDir dir(folder);
    for (const QString& mark :
         dir.entryList({QStringLiteral("*.receiving")}, QDir::Files | QDir::Hidden, QDir::Name)) {
        const QString fax = dir.filePath(mark.chopped(10));
        const QFileInfo info(fax);
        // The mark goes once the fax is dealt with; a fax that cannot be moved keeps it, and the
        // next start tries again.
        bool dealtWith = !info.exists();
        if (!dealtWith && WholeFaxPages(fax) > 0) {
            QString marked =
                info.dir().filePath(info.completeBaseName() + QStringLiteral("-incomplete.tif"));
            for (int n = 2; QFileInfo::exists(marked); ++n)
                marked = info.dir().filePath(info.completeBaseName() +
                                             QStringLiteral("-incomplete-%1.tif").arg(n));
            dealtWith = QFile::rename(fax, marked);
            if (dealtWith)
                ++recovered;
        } else if (!dealtWith) {
            // No page came whole: the remnant is kept apart, never deleted, under a name of its
            // own when an earlier one there has its name (the fax's number is taken again).
            const QDir aside(dir.filePath(QStringLiteral("damaged")));
            QString kept = aside.filePath(info.fileName());
            for (int n = 2; QFileInfo::exists(kept); ++n)
                kept = aside.filePath(info.completeBaseName() + QStringLiteral("-%1.").arg(n) +
                                      info.suffix());
            dealtWith = QDir().mkpath(aside.path()) && QFile::rename(fax, kept);
            if (dealtWith)
                movedAside->append(fax);
        }
        if (dealtWith)
            QFile::remove(dir.filePath(mark));
    }
    return recovered;
}
