// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QFile>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <memory>
#include <optional>

// The list of calls: every call that reached the line, kept in "calls.csv" in the messages
// folder, one line per call, oldest first, across restarts, trimmed to the last kKept calls.

// What became of a call.
enum class CallOutcome {
    ByMachine, // answered by the answering machine
    ByYou,     // answered at the computer
    Missed,    // rang through and nobody answered
    Blocked,   // blocked by the call filter
    Refused,   // refused by the user ("Отклонить"): busy
    Dialled,   // a call the user dialled
};
// The outcome as the list shows it and the file keeps it.
QString CallOutcomeText(CallOutcome outcome);

struct CallRecord {
    QDateTime time; // when the call arrived (local time)
    QString number;
    QString name;
    CallOutcome outcome = CallOutcome::ByMachine;
    int seconds = 0; // from the answer to the end; 0 when not answered
    QString message; // the file name of the message left (in the messages folder), or empty

    bool operator==(const CallRecord&) const = default;
};

// The file is CSV (RFC 4180), UTF-8, a header line first, then one line per call: the time
// ("yyyy-MM-dd HH:mm:ss"), number, name, outcome (CallOutcomeText), seconds, message file name.
// No field holds a control character (each becomes a space) nor more than kFieldLength
// characters, so whatever a caller sends as a name stays on its line.
class CallLog : public QObject {
    Q_OBJECT
public:
    static constexpr int kKept = 10000;
    // Once the file holds this many more calls than kKept it is rewritten with the last kKept.
    static constexpr int kSlack = kKept / 10;
    static constexpr int kFieldLength = 200;
    // Of a larger file only the last this many bytes are read.
    static constexpr qint64 kMostBytes = 64 * 1024 * 1024;

    explicit CallLog(const QString& path, QObject* parent = nullptr);
    ~CallLog() override;

    const QString& path() const { return m_path; }
    // Reads the file; lines that cannot be read are skipped, and counted in *skipped. False with
    // the reason when the file is there but cannot be read at all.
    bool load(QString* error, int* skipped = nullptr);
    // Adds a call at the end of the file (and of records()); false with the reason when it
    // could not be written (it is kept in records() all the same).
    bool append(const CallRecord& record, QString* error = nullptr);
    // Oldest first, the last kKept.
    const QList<CallRecord>& records() const { return m_records; }
    // While the file is rewritten with the last kKept calls (on a worker thread).
    bool trimming() const { return m_trimming; }

    // The file's text: the header line, and the line of one call (with its end of line).
    static QByteArray HeaderLine();
    static QByteArray RecordLine(const CallRecord& record);
    // One line of the file (without its end of line) as a call; nothing when it is no call.
    static std::optional<CallRecord> ParseLine(QByteArrayView line);
    // A field as the file keeps it: control characters as spaces, at most kFieldLength.
    static QString CleanField(const QString& text);

signals:
    void appended(const CallRecord& record);
    // The file was rewritten with the last kKept calls, or could not be (with the reason).
    void trimmed(bool ok, const QString& error);

private:
    struct TrimResult {
        bool ok = false;
        QString error;
    };
    bool writeLines(const QByteArray& lines, QString* error);
    void trimIfLong();
    void finishTrim();

    QString m_path;
    QList<CallRecord> m_records;
    qsizetype m_fileCalls = 0;           // lines of calls in the file, read or not
    bool m_endsMidLine = false;          // the file's last line has no end (a write broken off)
    qsizetype m_trimAt = kKept + kSlack; // the file is rewritten once it holds more calls
    bool m_trimming = false;
    qsizetype m_trimmedTo = 0; // the calls the rewritten file holds
    // Calls added while the file is rewritten: written to the file as it was (kept open, so a
    // crash meanwhile keeps them there), and into the rewritten one once it is in place.
    QList<CallRecord> m_addedWhileTrimming;
    std::unique_ptr<QFile> m_fileBeingTrimmed;
    QThreadPool m_worker;
    QMutex m_resultLock;
    std::optional<TrimResult> m_result; // the worker's, under m_resultLock
};
