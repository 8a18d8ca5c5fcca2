// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// The community radio directory's JSON API as a stand-in on 127.0.0.1 (radio_directory.py,
// with its fixtures in radiodirectory/), logging every request it gets.
class DirectoryServer {
public:
    DirectoryServer();
    ~DirectoryServer();

    // `stream` is the address the station "Тестовая волна" is listened to at.
    bool start(const QString& stream, QString* error);
    void stop();

    int port() const { return m_port; }
    QString url() const;
    // The requests so far, oldest first: {"path", "query": {name: value}, "ua", "accept"}.
    QList<QJsonObject> requests() const;
    // Those whose path is `path`, or begins with it when it ends in '/'.
    QList<QJsonObject> requestsTo(const QString& path) const;
    void clearLog() const;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};

// A port of 127.0.0.1 that nothing listens on: connecting to it is refused.
int RefusingPort();
