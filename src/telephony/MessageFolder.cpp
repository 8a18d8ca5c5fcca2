// SPDX-License-Identifier: GPL-3.0-or-later
#include "telephony/MessageFolder.h"

#include "core/Background.h"

#include <QDir>
#include <QFutureWatcher>

MessageFolder::MessageFolder(QObject* parent)
    : QObject(parent)
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    connect(&m_settle, &QTimer::timeout, this, &MessageFolder::read);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { m_settle.start(); });
}

// A read under way ends on the pool; its watcher goes with this object, and its result with it.
MessageFolder::~MessageFolder() = default;

void MessageFolder::setFolder(const QString& folder)
{
    if (!m_watcher.directories().isEmpty())
        m_watcher.removePaths(m_watcher.directories());
    m_folder = folder;
    ++m_generation;
    const bool listed = !m_messages.isEmpty();
    m_messages.clear();
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        m_watcher.addPath(folder);
    }
    if (listed)
        emit changed();
    m_settle.stop();
    m_again = false;
    m_reading = false;
    read();
}

void MessageFolder::refresh()
{
    m_settle.stop();
    read();
}

QList<FolderMessage> MessageFolder::Read(const QString& folder)
{
    QList<FolderMessage> found;
    if (folder.isEmpty())
        return found;
    const QDir dir(folder);
    // The messages only: the folder also keeps their info files, the list of calls and the
    // remote-access log.
    for (const QString& file : dir.entryList({QStringLiteral("*.wav")}, QDir::Files, QDir::Name))
        found.append({file.chopped(4), ReadMessageInfo(dir.filePath(file))});
    return found;
}

void MessageFolder::read()
{
    if (m_reading) {
        m_again = true;
        return;
    }
    m_reading = true;
    m_again = false;
    const quint64 generation = m_generation;
    auto* watcher = new QFutureWatcher<QList<FolderMessage>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        // A read of the folder before it was changed for another tells nothing of this one.
        if (generation != m_generation)
            return;
        m_reading = false;
        m_messages = watcher->result();
        emit changed();
        if (m_again)
            read();
    });
    watcher->setFuture(RunInBackground<QList<FolderMessage>>(
        [folder = m_folder](QPromise<QList<FolderMessage>>& promise) {
            promise.addResult(Read(folder));
        }));
}
