// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/dbf/DbfTable.h"
#include "platform/dbf/TableLayer.h"
#include "platform/paths/DataPaths.h"
#include "platform/secrets/SecretStore.h"

#include <QList>
#include <QObject>
#include <QString>

// A table the main password protects. When the password changes the tables are re-enciphered
// by rising `order`; their table objects are closed first and stay closed until rekeyFinished
// (the re-key has table objects of its own); a missing one is made with its layout first.
struct ProtectedTable {
    int order = 0;
    QString path;
    const dbf::TableLayout* layout = nullptr;
    dbf::DbfTable* table = nullptr;
};

// What every subsystem shares for the whole run: the data paths, the key that wraps stored
// secrets, the main password with the outcome of the password gate, and the configuration table.
class AppState : public QObject {
    Q_OBJECT
public:
    explicit AppState(const DataPaths& dataPaths,
                      const QString& secretKeyFile = SecretStore::defaultKeyFilePath());

    DataPaths paths;
    SecretStore secrets;

    // The main password in force, and whether the start-up password gate failed.
    QString MainPassword;
    bool StartupFailed = false;

    // Serves the configuration table, and the other small tables in turn during a re-key.
    dbf::DbfTable TableCfg;

    // The subsystems name the tables of theirs that the main password protects.
    void protectTable(const ProtectedTable& table);
    // A subsystem whose table objects go takes its tables back.
    void unprotectTable(const QString& path);
    // In the order they are re-enciphered.
    const QList<ProtectedTable>& protectedTables() const { return m_protected; }

signals:
    // The protected tables are about to be re-enciphered (their table objects get closed), and
    // have been: `changed` when the new password is now in force, false when it stayed as it was.
    void rekeyStarted();
    void rekeyFinished(bool changed);

private:
    QList<ProtectedTable> m_protected;
};
