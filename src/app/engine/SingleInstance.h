// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The marker that lets one copy of the program run at a time: an exclusive flock on a file in
// the user's runtime folder. The kernel drops the lock when the process ends, after a crash too.
class SingleInstance {
public:
    explicit SingleInstance(QString name);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this copy now holds the marker; false when another copy holds it.
    bool acquire();
    void release();
    const QString& path() const { return m_path; }

private:
    QString m_path;
    int m_fd = -1;
};
