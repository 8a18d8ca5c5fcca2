// SPDX-License-Identifier: GPL-3.0-or-later
#include "telephony/engine/CallLog.h"

// Not yet written: the calls are kept for the run only.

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
{}

CallLog::~CallLog() = default;

bool CallLog::load(QString* error, int* skipped)
{
    Q_UNUSED(error);
    if (skipped)
        *skipped = 0;
    return true;
}

bool CallLog::append(const CallRecord& record, QString* error)
{
    Q_UNUSED(error);
    m_records.append(record);
    emit appended(record);
    return true;
}
