// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/AppState.h"
#include "platform/dbf/TableLayer.h"

#include <QFutureWatcher>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <vector>

// The layout of the configuration table "dvorlin.dbf": a missing one is made with it.
const dbf::TableLayout& ConfigTableLayout();

// The configuration table "dvorlin.dbf": one record, opened for each use and closed at once.
// Values are read with surrounding blanks removed; FPHONEPWD, ICQPWD and the mail passwords
// are kept wrapped under the user's key and come back plain (an old unwrapped value is taken as
// it is and wrapped at the next write).
namespace ConfigTable {

// Creates "dvorlin.dbf" with one empty record when it is missing, under the main password in
// force.
bool EnsureExists(AppState& state, QString* error);

// Reads the fields with the given password (the password gate reads with a blank one first).
bool Read(AppState& state, const QString& password, const QStringList& fields,
          QHash<QString, QString>* values, QString* error);
// Reads one field with the main password in force.
bool ReadText(AppState& state, const QString& field, QString* value, QString* error);

// Writes the fields into the record with the main password in force.
bool Write(AppState& state, const QList<QPair<QString, QString>>& values, QString* error);

bool IsSecretField(const QString& field);

} // namespace ConfigTable

// Re-enciphers every protected table under the new password as one step (all or nothing),
// creating any that is missing first, then makes it the main password. The configuration
// table's FMAINPWD goes over with the key, so that the stored password always opens the tables
// it is stored with. The subsystems hear of it through the state's rekeyStarted and
// rekeyFinished, and open their tables again. Runs in the caller's thread.
bool ChangeMainPassword(AppState& state, const QString& newPassword,
                        const dbf::RekeyProgress& progress, QString* error);

struct RekeyOutcome {
    bool changed = false;
    QString error;
};

// The same change with the tables re-enciphered on a worker thread, so that the window goes on
// meanwhile: start() makes the missing tables and announces rekeyStarted here; the copies are
// made there, with table objects of their own; the end comes back here, where the new password
// is put in force and rekeyFinished announced. Until then the protected tables are reserved:
// OpenTable refuses them, so that nothing else reads or writes them halfway.
class MainPasswordChange : public QObject {
    Q_OBJECT
public:
    explicit MainPasswordChange(AppState& state, QObject* parent = nullptr);
    // Gone while the copies are made (the window closes): the re-key still runs to its end on
    // its own, and the program waits for it before it exits.
    ~MainPasswordChange() override;

    // False with the reason when it could not start; nothing has changed then.
    bool start(const QString& newPassword, QString* error);
    bool isRunning() const { return m_running; }
    // Stops it while the copies are made: every table stays as it was, under the password in
    // force. Once every copy is made the tables are replaced, and that is never cut short.
    void cancel();

signals:
    // How far it has come over all the tables, 0 to 100.
    void progress(int percent);
    // `cancelled` when cancel() stopped it; the error says why when it failed otherwise.
    void finished(bool changed, bool cancelled, const QString& error);

private:
    void end();

    AppState& m_state;
    QFutureWatcher<RekeyOutcome> m_watcher;
    std::unique_ptr<dbf::TableReservation> m_reservation;
    std::shared_ptr<std::atomic_bool> m_cancel;
    QString m_password;
    bool m_running = false;
};
