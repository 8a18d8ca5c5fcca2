// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/engine/BackgroundSettings.h"

#include <QDialog>

class QCheckBox;
class QPushButton;

// The question asked when the window is closed while the machine answers: keep answering in
// the tray or quit, with "Больше не спрашивать" to make the answer the setting.
class CloseToTrayDialog : public QDialog {
    Q_OBJECT
public:
    explicit CloseToTrayDialog(QWidget* parent = nullptr);

    // Tray or Quit as chosen; Ask when the dialog was cancelled (the window stays).
    CloseChoice choice() const { return m_choice; }
    bool dontAskAgain() const;

    QPushButton* trayButton() const { return m_tray; }
    QPushButton* quitButton() const { return m_quit; }
    QCheckBox* dontAskBox() const { return m_dontAsk; }

    // Shows the question afresh (nothing chosen, the box clear).
    void reset();

private:
    CloseChoice m_choice = CloseChoice::Ask;
    QPushButton* m_tray = nullptr;
    QPushButton* m_quit = nullptr;
    QCheckBox* m_dontAsk = nullptr;
};
