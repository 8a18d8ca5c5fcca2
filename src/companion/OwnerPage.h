// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/PageFrame.h"

#include <QHash>
#include <QList>
#include <QPair>

class AppState;
class MainPasswordChange;
class QLabel;
class QPushButton;
class QLineEdit;
class QProgressBar;
class QToolButton;

// The "Имя" page: the owner's personal data (kept in the settings file), the main password
// that enciphers the tables and the telephone password of the control pad. One button saves it
// all; a changed main password re-enciphers every protected table first.
class OwnerPage : public PageFrame {
    Q_OBJECT
public:
    explicit OwnerPage(QWidget* parent = nullptr);

    // A telephone password shorter than this is warned about.
    static constexpr int kShortestPhonePassword = 4;
    QLabel* phonePasswordWarning() const { return m_phoneWarning; }

    // Fills the edits from the settings file and the configuration table; false with the
    // reason when the stored telephone password cannot be read (it is then kept as it is
    // stored until a new one is typed and saved).
    bool attach(AppState& state, QString* error = nullptr);

    // The data edit of a MAIN key (FAMILY, NAME, ...), and the four password edits.
    QLineEdit* dataEdit(const QString& key) const { return m_data.value(key); }
    QLineEdit* mainPassword1() const { return m_main1; }
    QLineEdit* mainPassword2() const { return m_main2; }
    QLineEdit* phonePassword1() const { return m_phone1; }
    QLineEdit* phonePassword2() const { return m_phone2; }
    QProgressBar* gauge() const { return m_gauge; }
    // Beside the gauge while the tables are re-enciphered: stops it while the copies are made.
    QPushButton* cancelButton() const { return m_cancel; }
    QToolButton* saveButton() const { return m_save; }

    // The telephone password in force: what the first telephone-password edit holds now.
    QString phonePassword() const;

    // The save button's work; false when something stopped it. A changed main password
    // re-enciphers the tables on a worker thread while the window goes on: save() then only
    // starts it, and the rest of the save follows when it has ended. saveFinished tells the end
    // of every save that went past the checks.
    bool save();
    bool isSaving() const;

signals:
    void saveFinished(bool saved);

private:
    // What the save stores, as the page showed it when the save began.
    struct Entries {
        QString mainPassword;
        QString phonePassword;
        bool phoneTyped = false;
        QList<QPair<QString, QString>> data; // MAIN key, text
    };
    // Stores the passwords in the configuration table and the personal data in the settings.
    bool store(const Entries& entries);
    void rekeyEnded(bool changed, bool cancelled, const QString& error);

    AppState* m_state = nullptr;
    MainPasswordChange* m_change = nullptr;
    Entries m_pending; // waiting for the re-key
    // The stored telephone password could not be read: saving leaves it alone while both of
    // its edits are empty.
    bool m_phoneUnreadable = false;
    QHash<QString, QLineEdit*> m_data;
    QLineEdit* m_main1 = nullptr;
    QLineEdit* m_main2 = nullptr;
    QLineEdit* m_phone1 = nullptr;
    QLineEdit* m_phone2 = nullptr;
    QLabel* m_phoneWarning = nullptr;
    QProgressBar* m_gauge = nullptr;
    QPushButton* m_cancel = nullptr;
    QToolButton* m_save = nullptr;
};
