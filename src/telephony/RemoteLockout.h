// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

// Calls that gave a wrong telephone password, counted across calls, and the lock-out they
// bring, so that the password cannot be found by calling again and again: after three such
// calls within ten minutes remote access is refused for fifteen minutes, twice as long at
// each further lock-out until a call gets in. Kept in the settings file (section REMOTE), so
// that a restart does not open the door again.
class RemoteLockout {
public:
    static constexpr int kFailedCalls = 3;
    static constexpr int kWindowMinutes = 10;
    static constexpr int kFirstLockMinutes = 15;
    // The longest lock-out, however often the door was tried.
    static constexpr int kLongestLockMinutes = 7 * 24 * 60;

    // Without a settings file the count lives for the run.
    explicit RemoteLockout(QString iniFile = QString());

    bool locked(const QDateTime& now) const
    {
        return m_lockedUntil.isValid() && now < m_lockedUntil;
    }
    const QDateTime& lockedUntil() const { return m_lockedUntil; }
    // A call in which a wrong password was given (once per call); true when it locks the door.
    bool failedCall(const QDateTime& now);
    // A call that got in: the count starts again.
    void granted();

private:
    void load();
    void save() const;

    QString m_iniFile;
    QList<QDateTime> m_failed;
    QDateTime m_lockedUntil;
    int m_lockouts = 0;
};
