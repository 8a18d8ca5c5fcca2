// SPDX-License-Identifier: GPL-3.0-or-later
#include "telephony/engine/CallLog.h"

#include <QFileInfo>
#include <QMutexLocker>
#include <QSaveFile>

#include <array>

namespace {

// Keeps the newest calls in memory and in a CSV file, one line per call. load fills m_records from
// the file, and append adds a call to both. Once the file has grown past m_trimAt, trimIfLong
// hands a rewrite with just the kept calls to a worker thread, and finishTrim takes up the result
// on the object's own thread. Calls that arrive during a rewrite go into the old file and into
// m_addedWhileTrimming, so they survive whether or not the rewrite succeeds. RecordLine and
// ParseLine must agree on field order, limits and outcome texts.
constexpr int kFields = 6;
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
// A call longer than a day is no call the line made.
constexpr int kMostSeconds = 24 * 3600;

// The outcomes ParseLine can recognise. One that is missing here would be written to the file but
// rejected when the file is loaded.
constexpr std::array kOutcomes = {CallOutcome::ByMachine, CallOutcome::ByYou,
                                  CallOutcome::Missed,    CallOutcome::Blocked,
                                  CallOutcome::Refused,   CallOutcome::Dialled};

// Covers line feed, carriage return and the Unicode line and paragraph separators. CleanField
// turns these into spaces, so a record stays on one line, which load relies on when it splits at
// line feeds.
bool IsControl(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// A field as RFC 4180 writes it: quoted when it holds a comma or a quote or starts or ends with
// a space, quotes doubled.
QByteArray CsvField(const QString& text)
{
    // Cleaned first, so a line break cannot get in and needs no quoting. As an example, a"b is
    // written as "a""b".
    const QByteArray bytes = CallLog::CleanField(text).toUtf8();
    const bool quoted =
        bytes.contains(',') || bytes.contains('"') || bytes.startsWith(' ') || bytes.endsWith(' ');
    if (!quoted)
        return bytes;
    QByteArray out = "\"";
    for (const char c : bytes) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + '"';
}

// The fields of one line; nothing when a quoted field is left open or a quote is stray.
std::optional<QList<QByteArray>> CsvFields(QByteArrayView line)
{
    QList<QByteArray> fields;
    QByteArray field;
    qsizetype at = 0;
    const qsizetype size = line.size();
    while (true) {
        field.clear();
        if (at < size && line[at] == '"') {
            ++at;
            while (true) {
                if (at >= size)
                    return std::nullopt; // the quote is never closed
                if (line[at] == '"') {
                    if (at + 1 < size && line[at + 1] == '"') {
                        field += '"';
                        at += 2;
                        continue;
                    }
                    ++at;
                    break;
                }
                field += line[at++];
            }
            // After a closing quote just a comma or the end may follow: "a,b",c gives the fields
            // a,b and c, while "a"b is refused.
            if (at < size && line[at] != ',')
                return std::nullopt; // text after the closing quote
        } else {
            while (at < size && line[at] != ',') {
                if (line[at] == '"')
                    return std::nullopt; // a quote inside an unquoted field
                field += line[at++];
            }
        }
        fields << field;
        if (fields.size() > kFields)
            return std::nullopt;
        // A line that ends in a comma goes round once more and gets an empty last field. A call
        // without a message is written that way, so it still has its six fields.
        if (at >= size)
            return fields;
        ++at; // the comma
    }
}

} // namespace

// These texts are stored in the file and compared by ParseLine, so they must differ from each
// other, and changing one makes lines already written unreadable.
QString CallOutcomeText(CallOutcome outcome)
{
    switch (outcome) {
    case CallOutcome::ByMachine:
        return QStringLiteral("автоответчик");
    case CallOutcome::ByYou:
        return QStringLiteral("отвечен вами");
    case CallOutcome::Missed:
        return QStringLiteral("пропущен");
    case CallOutcome::Blocked:
        return QStringLiteral("заблокирован");
    case CallOutcome::Refused:
        return QStringLiteral("отклонён");
    case CallOutcome::Dialled:
        return QStringLiteral("исходящий");
    }
    return QString();
}

CallLog::CallLog(const QString& path, QObject* parent)
    : QObject(parent)
    , m_path(path)
{
    // One thread, so rewrites of the file cannot overlap.
    m_worker.setMaxThreadCount(1);
}

CallLog::~CallLog()
{
    // A rewrite under way is finished, and the calls added meanwhile go into its file.
    m_worker.waitForDone();
    // The call queued by the worker is not delivered to an object being destroyed, so the result
    // is taken here. If it was taken before, this does nothing.
    finishTrim();
}

// Used for writing and for reading. The cut keeps a written field within the length ParseLine
// accepts.
QString CallLog::CleanField(const QString& text)
{
    QString clean = text;
    for (QChar& c : clean) {
        if (IsControl(c.unicode()))
            c = u' ';
    }
    if (clean.size() > kFieldLength) {
        qsizetype cut = kFieldLength;
        // A character of two halves is kept whole or not at all.
        if (clean.at(cut - 1).isHighSurrogate())
            --cut;
        clean.truncate(cut);
    }
    return clean;
}

// load skips a first line just when it equals this text, so a changed heading would make the old
// one count as a bad line.
QByteArray CallLog::HeaderLine()
{
    return QStringLiteral("время,номер,имя,исход,длительность,сообщение\n").toUtf8();
}

QByteArray CallLog::RecordLine(const CallRecord& record)
{
    // The fields follow the order of the heading and of the indexes in ParseLine. The duration is
    // clamped to the range ParseLine accepts: -5 is written as 0 and 90000 as 86400.
    QByteArray line = CsvField(record.time.toString(kTimeFormat));
    for (const QString& field :
         {record.number, record.name, CallOutcomeText(record.outcome),
          QString::number(qBound(0, record.seconds, kMostSeconds)), record.message}) {
        line += ',';
        line += CsvField(field);
    }
    return line + '\n';
}

std::optional<CallRecord> CallLog::ParseLine(QByteArrayView line)
{
    if (line.endsWith('\r'))
        line.chop(1);
    const std::optional<QList<QByteArray>> fields = CsvFields(line);
    if (!fields || fields->size() != kFields)
        return std::nullopt;
    QStringList texts;
    for (const QByteArray& field : *fields) {
        const QString text = QString::fromUtf8(field);
        // Measured before cleaning, since CleanField would cut the text and hide that it was too
        // long. Such a line is refused whole.
        if (text.size() > kFieldLength)
            return std::nullopt;
        texts << CleanField(text);
    }
    CallRecord record;
    record.time = QDateTime::fromString(texts.at(0), kTimeFormat);
    if (!record.time.isValid())
        return std::nullopt;
    record.number = texts.at(1);
    record.name = texts.at(2);
    const auto outcome = std::find_if(kOutcomes.begin(), kOutcomes.end(), [&](CallOutcome o) {
        return CallOutcomeText(o) == texts.at(3);
    });
    if (outcome == kOutcomes.end())
        return std::nullopt;
    record.outcome = *outcome;
    bool number = false;
    record.seconds = texts.at(4).toInt(&number);
    if (!number || record.seconds < 0 || record.seconds > kMostSeconds)
        return std::nullopt;
    // A message is a file of the messages folder, never a path elsewhere.
    record.message = texts.at(5);
    if (record.message.contains(u'/') || record.message.contains(u'\\') ||
        record.message == QStringLiteral("..") || record.message == QStringLiteral("."))
        return std::nullopt;
    return record;
}

bool CallLog::load(QString* error, int* skipped)
{
    if (skipped)
        *skipped = 0;
    m_records.clear();
    m_fileCalls = 0;
    // The slack lets the file grow past the kept calls, so that not every new call causes a
    // rewrite.
    m_trimAt = kKept + kSlack;
    m_endsMidLine = false;
    QFile file(m_path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Список звонков «%1» не читается: %2")
                         .arg(QFileInfo(m_path).fileName(), file.errorString());
        return false;
    }
    // Of a huge file the newest calls: the last bytes, from the first whole line among them.
    const qint64 size = file.size();
    bool fromMidLine = false;
    if (size > kMostBytes) {
        file.seek(size - kMostBytes);
        fromMidLine = true;
    }
    const QByteArray bytes = file.read(kMostBytes);
    if (bytes.size() != qMin(size, kMostBytes) && file.error() != QFileDevice::NoError) {
        if (error)
            *error = QStringLiteral("Список звонков «%1» не читается: %2")
                         .arg(QFileInfo(m_path).fileName(), file.errorString());
        return false;
    }
    // Remembered for the next write, which must first end this line or the new call would be glued
    // to it.
    m_endsMidLine = !bytes.isEmpty() && !bytes.endsWith('\n');
    int bad = 0;
    qsizetype start = 0;
    // A reading that starts in the middle of the file cannot meet the heading, so it is not looked
    // for.
    bool first = !fromMidLine;
    if (fromMidLine) {
        const qsizetype end = bytes.indexOf('\n');
        // Drops the cut-off piece at the front. With no line feed at all, nothing is left to
        // parse.
        start = end < 0 ? bytes.size() : end + 1;
    }
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        const QByteArrayView line = QByteArrayView(bytes).sliced(start, end - start);
        start = end + 1;
        if (first) {
            first = false;
            QByteArray text = line.toByteArray();
            if (text.endsWith('\r'))
                text.chop(1);
            if (text + '\n' == HeaderLine())
                continue;
        }
        if (line.trimmed().isEmpty())
            continue;
        // Bad lines count too: the number stands for how long the file is, not for how many calls
        // could be read.
        ++m_fileCalls;
        if (std::optional<CallRecord> record = ParseLine(line))
            m_records.append(*record);
        else
            ++bad;
    }
    // The oldest calls stand first, so the surplus is removed from the front.
    if (m_records.size() > kKept)
        m_records.remove(0, m_records.size() - kKept);
    if (skipped)
        *skipped = bad;
    trimIfLong();
    return true;
}

bool CallLog::writeLines(const QByteArray& lines, QString* error)
{
    QFile file(m_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        if (error)
            *error = QStringLiteral("Звонок не записан в список «%1»: %2")
                         .arg(QFileInfo(m_path).fileName(), file.errorString());
        return false;
    }
    QByteArray bytes;
    // A new or emptied file gets the heading together with its first call.
    if (file.size() == 0)
        bytes = HeaderLine();
    else if (m_endsMidLine)
        bytes = "\n"; // the broken line stays a line of its own
    bytes += lines;
    // Flushed here because QFile buffers its writes; a full disk would otherwise show up after
    // success had been reported.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        if (error)
            *error = QStringLiteral("Звонок не записан в список «%1»: %2")
                         .arg(QFileInfo(m_path).fileName(), file.errorString());
        return false;
    }
    m_endsMidLine = false;
    return true;
}

bool CallLog::append(const CallRecord& record, QString* error)
{
    // The call enters the list in memory even if writing it fails below; the result and the error
    // speak of the file alone.
    m_records.append(record);
    if (m_records.size() > kKept)
        m_records.removeFirst();
    bool ok = true;
    if (m_trimming) {
        m_addedWhileTrimming.append(record);
        // When the old file could not be opened, the call waits in m_addedWhileTrimming and
        // finishTrim writes it; until then true is returned.
        if (m_fileBeingTrimmed) {
            const QByteArray line = RecordLine(record);
            ok = m_fileBeingTrimmed->write(line) == line.size() && m_fileBeingTrimmed->flush();
            if (!ok && error)
                *error = QStringLiteral("Звонок не записан в список «%1»: %2")
                             .arg(QFileInfo(m_path).fileName(), m_fileBeingTrimmed->errorString());
        }
    } else {
        ok = writeLines(RecordLine(record), error);
        // Calls added during a rewrite are not counted here; finishTrim counts them once it knows
        // which file they are in.
        if (ok)
            ++m_fileCalls;
    }
    emit appended(record);
    trimIfLong();
    return ok;
}

void CallLog::trimIfLong()
{
    if (m_trimming || m_fileCalls <= m_trimAt)
        return;
    m_trimming = true;
    // Taken now, because m_records can change before the rewrite ends and finishTrim needs the
    // number of calls in the new file.
    m_trimmedTo = m_records.size();
    // Calls added meanwhile go on into the file as it is, until the rewritten one replaces it.
    m_fileBeingTrimmed = std::make_unique<QFile>(m_path);
    if (!m_fileBeingTrimmed->open(QIODevice::WriteOnly | QIODevice::Append))
        m_fileBeingTrimmed.reset();
    else if (m_endsMidLine)
        m_fileBeingTrimmed->write("\n");
    // The text is built on the calling thread, so the worker gets its own bytes and does not touch
    // m_records.
    QByteArray lines = HeaderLine();
    for (const CallRecord& record : std::as_const(m_records))
        lines += RecordLine(record);
    const QString path = m_path;
    m_worker.start([this, path, lines = std::move(lines)] {
        TrimResult result;
        QSaveFile file(path);
        // QSaveFile writes to a temporary file and puts it in place at commit, so a failure at any
        // of these steps leaves the old list whole.
        if (!file.open(QIODevice::WriteOnly) || file.write(lines) != lines.size() ||
            !file.commit()) {
            result.error = QStringLiteral("Список звонков «%1» не сокращён: %2")
                               .arg(QFileInfo(path).fileName(), file.errorString());
            file.cancelWriting();
        } else {
            result.ok = true;
        }
        {
            QMutexLocker lock(&m_resultLock);
            m_result = result;
        }
        // Queued, so that finishTrim runs on the object's thread, where the members it changes are
        // used without a lock. The result is stored first, ready for it.
        QMetaObject::invokeMethod(this, &CallLog::finishTrim, Qt::QueuedConnection);
    });
}

void CallLog::finishTrim()
{
    std::optional<TrimResult> result;
    {
        QMutexLocker lock(&m_resultLock);
        result.swap(m_result);
    }
    if (!result)
        return;
    // Noted before the reset, which would lose whether the added calls reached the old file.
    const bool wroteAdded = m_fileBeingTrimmed != nullptr;
    m_fileBeingTrimmed.reset();
    const QList<CallRecord> added = std::exchange(m_addedWhileTrimming, {});
    m_trimming = false;
    QString error = result->error;
    if (result->ok) {
        m_endsMidLine = false;
        // The new file holds the calls of the snapshot; the ones added since are counted below,
        // once written.
        m_fileCalls = m_trimmedTo;
        m_trimAt = kKept + kSlack;
    } else {
        // The file is as it was, with the calls added meanwhile at its end; another attempt
        // once as many calls again have come.
        m_trimAt = m_fileCalls + kSlack;
        if (wroteAdded)
            m_fileCalls += added.size();
    }
    // After a success the added calls went into the file that was replaced, so they are written
    // again to the new one. After a failure they are written just if the old file could not be
    // opened; otherwise they are in it already and would appear twice.
    if (result->ok || !wroteAdded) {
        QByteArray lines;
        for (const CallRecord& record : added)
            lines += RecordLine(record);
        QString appendError;
        if (lines.isEmpty() || writeLines(lines, &appendError))
            m_fileCalls += added.size();
        else
            error = appendError;
    }
    // A good rewrite still reports failure if the added calls could not be written after it.
    emit trimmed(result->ok && error.isEmpty(), error);
}
