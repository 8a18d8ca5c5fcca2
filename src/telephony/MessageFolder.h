// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "telephony/MessageInfo.h"

#include <QFileSystemWatcher>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

// A message of the messages folder: its ".wav" file and what its info file tells.
struct FolderMessage {
    QString entry; // the file name without ".wav"
    std::optional<MessageInfo> info;

    // Not listened to yet (a message without an info file is an old one, not new).
    bool fresh() const { return info && !info->played; }
};

// The messages of a folder, kept in step with it. A folder left alone for months holds
// thousands of messages, and each has its info file to read (some 10 µs each when the disk
// has them in its cache, far more when not): the folder is read on the program's pool, once a
// change has settled (saving one message renames two files), and `changed` tells when the list
// is there. A change while it is read has it read again after.
class MessageFolder : public QObject {
    Q_OBJECT
public:
    // How long the folder has to stay as it is before it is read again.
    static constexpr int kSettleMs = 50;

    explicit MessageFolder(QObject* parent = nullptr);
    ~MessageFolder() override;

    // Follows the folder (made when it is not there); its list comes once it is read.
    void setFolder(const QString& folder);
    const QString& folder() const { return m_folder; }
    // Reads the folder again.
    void refresh();
    // In file-name order, as last read; empty until the first read has ended.
    const QList<FolderMessage>& messages() const { return m_messages; }
    // Whether a read is on its way.
    bool reading() const { return m_reading || m_settle.isActive(); }

    // The folder's messages, read here (for the pool).
    static QList<FolderMessage> Read(const QString& folder);

signals:
    void changed();

private:
    void read();

    QString m_folder;
    QList<FolderMessage> m_messages;
    QFileSystemWatcher m_watcher;
    QTimer m_settle;
    quint64 m_generation = 0; // a read of an earlier folder is dropped
    bool m_reading = false;
    bool m_again = false;
};
