// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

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

class CallLog : public QObject {
    Q_OBJECT
public:
    static constexpr int kKept = 10000;

    explicit CallLog(const QString& path, QObject* parent = nullptr);
    ~CallLog() override;

    const QString& path() const { return m_path; }
    // Reads the file; lines that cannot be read are skipped, and counted in *skipped. False with
    // the reason when the file is there but cannot be read at all.
    bool load(QString* error, int* skipped = nullptr);
    // Adds a call at the end of the file (and of records()); false with the reason when it
    // could not be written (it is kept in records() all the same).
    bool append(const CallRecord& record, QString* error = nullptr);
    // Oldest first.
    const QList<CallRecord>& records() const { return m_records; }

signals:
    void appended(const CallRecord& record);

private:
    QString m_path;
    QList<CallRecord> m_records;
};
