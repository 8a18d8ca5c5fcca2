// SPDX-License-Identifier: GPL-3.0-or-later
#include "telephony/RemoteLockout.h"

#include "platform/ini/IniFile.h"

#include <QStringList>

#include <algorithm>

namespace {

// Keeps recent failed calls in a sliding window and turns too many of them into a timed lock. The
// constructor loads the saved state once; after that failedCall and granted change the members
// first and then save them, so memory leads and the file follows. The number of lock-outs outlives
// each lock, because it sets the length of the next one, and only granted resets it.
const QString kSection = QStringLiteral("REMOTE");

} // namespace

RemoteLockout::RemoteLockout(QString iniFile)
    : m_iniFile(std::move(iniFile))
{
    load();
}

void RemoteLockout::load()
{
    if (m_iniFile.isEmpty())
        return;
    const IniFile ini(m_iniFile);
    for (const QString& text :
         ini.readString(kSection, QStringLiteral("FAILEDCALLS")).split(u',', Qt::SkipEmptyParts)) {
        const QDateTime when = QDateTime::fromString(text.trimmed(), Qt::ISODate);
        if (when.isValid())
            m_failed << when;
    }
    m_lockedUntil =
        QDateTime::fromString(ini.readString(kSection, QStringLiteral("LOCKEDUNTIL")), Qt::ISODate);
    // A negative number in the file is raised to zero, since failedCall uses it as a shift
    // distance.
    m_lockouts = std::max(0, ini.readInteger(kSection, QStringLiteral("LOCKOUTS"), 0));
}

void RemoteLockout::save() const
{
    if (m_iniFile.isEmpty())
        return;
    QStringList failed;
    for (const QDateTime& when : m_failed)
        failed << when.toString(Qt::ISODate);
    IniFile ini(m_iniFile);
    QString error;
    // A count that cannot be written still holds for the run.
    if (!ini.writeString(kSection, QStringLiteral("FAILEDCALLS"), failed.join(u','), &error) ||
        !ini.writeString(kSection, QStringLiteral("LOCKEDUNTIL"),
                         m_lockedUntil.isValid() ? m_lockedUntil.toString(Qt::ISODate) : QString(),
                         &error) ||
        !ini.writeInteger(kSection, QStringLiteral("LOCKOUTS"), m_lockouts, &error))
        qWarning("%s", qPrintable(error));
}

bool RemoteLockout::failedCall(const QDateTime& now)
{
    // The old end of the window is left out: at 12:00 a call from 11:50 is dropped and one from
    // 11:51 is kept. Times later than now, as after the clock is set back, are dropped too.
    const QDateTime since = now.addSecs(-qint64(kWindowMinutes) * 60);
    m_failed.erase(
        std::remove_if(m_failed.begin(), m_failed.end(),
                       [&](const QDateTime& when) { return when <= since || when > now; }),
        m_failed.end());
    m_failed << now;
    bool locks = false;
    if (m_failed.size() >= kFailedCalls) {
        // Fifteen minutes, doubled at each lock-out after the first.
        const int doublings = std::min(m_lockouts, 20);
        const qint64 minutes =
            std::min<qint64>(qint64(kFirstLockMinutes) << doublings, kLongestLockMinutes);
        m_lockedUntil = now.addSecs(minutes * 60);
        ++m_lockouts;
        // These calls are spent on this lock, so the next one needs three new failures.
        m_failed.clear();
        locks = true;
    }
    save();
    return locks;
}

void RemoteLockout::granted()
{
    // With nothing to clear, an ordinary successful call does not write to the settings file.
    if (m_failed.isEmpty() && m_lockouts == 0 && !m_lockedUntil.isValid())
        return;
    m_failed.clear();
    m_lockouts = 0;
    m_lockedUntil = QDateTime();
    save();
}
