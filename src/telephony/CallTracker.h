// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Line.h"
#include "telephony/engine/CallLog.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

// Follows every call on the line from its arrival (or its dialling) to its end and makes its
// line of the list of calls: who, what became of it, how long it was talked on after the
// answer, and the message left.
class CallTracker : public QObject {
    Q_OBJECT
public:
    // `contactName` names a number from the contacts; `done` gets each call as it ends.
    CallTracker(LineService& line,
                std::function<std::optional<QString>(const QString&)> contactName,
                std::function<void(const CallRecord&)> done, QObject* parent = nullptr);
    ~CallTracker() override;

    // The call screening blocked a caller: its line, at once.
    void blocked(const QString& number, const QString& name);
    // The owner refused the call ringing now.
    void refused();
    // A message of the call in progress was saved.
    void messageSaved(const QString& path);
    // The call in progress, if any.
    bool active() const { return m_active; }
    const CallRecord& current() const { return m_record; }

private:
    void start(const QString& number, const QString& name, CallOutcome outcome);
    void holderChanged(LineHolder holder);
    QString nameOf(const QString& number, const QString& name) const;
    // A call the machine answered is listed once its message is on disk (it is written after
    // the call has ended), or after a short wait when none comes.
    void flushPending();

    LineService& m_line;
    std::function<std::optional<QString>(const QString&)> m_contactName;
    std::function<void(const CallRecord&)> m_done;
    CallRecord m_record;
    bool m_active = false;
    bool m_incoming = false;
    bool m_refused = false;
    QDateTime m_answeredAt;
    std::optional<CallRecord> m_pending;
    QTimer m_pendingWait;
};
