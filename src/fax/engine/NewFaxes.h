// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

// A received fax the user has not opened yet.
struct NewFax {
    QString file; // the fax file, an absolute path
    QDateTime received;
    QString from; // the sender's fax number as it named itself; empty when it did not

    bool operator==(const NewFax&) const = default;
};

// The received faxes that are new until the user opens them on the fax page, kept across
// restarts in a small JSON file of their own (an object with "faxes": an array of {"file",
// "received", "from"}, the file named relative to the store's folder so that the data folder
// may be moved as a whole). The file is replaced as a whole at each change, through a
// temporary file in the same folder that is flushed to the disk and renamed over it: a crash
// or a power cut leaves the list before or after the change, never half of it.
class NewFaxes {
public:
    explicit NewFaxes(QString storeFile);

    const QString& storeFile() const { return m_store; }
    // Reads the store; faxes whose file is gone are left out. A missing store is an empty list;
    // one that cannot be read leaves the list empty, with the reason (it is replaced at the next
    // change).
    bool load(QString* error);
    // Newest first.
    const QList<NewFax>& faxes() const { return m_faxes; }
    bool contains(const QString& file) const;
    // Each change is written at once; false with the reason when the store could not be
    // written (the list in memory has the change all the same).
    bool add(const NewFax& fax, QString* error);
    // The fax has been opened: false when it was not new. `*error` is set when the store
    // could not be written.
    bool seen(const QString& file, QString* error);
    // Leaves out the faxes whose file is gone; false when there were none.
    bool prune(QString* error);

private:
    bool save(QString* error) const;
    static QString key(const QString& file);

    QString m_store;
    QList<NewFax> m_faxes;
};
