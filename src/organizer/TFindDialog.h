// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "organizer/ListCommands.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QRadioButton;

// The find dialog of the lists ("FindDialog1"): modeless, it stays open, and each press of its
// find button asks the list in front to search once.
class TFindDialog : public QDialog {
    Q_OBJECT
public:
    explicit TFindDialog(QWidget* parent = nullptr);

    QString text() const;
    FindOptions options() const;

    QLineEdit* textBox() const { return m_text; }
    QCheckBox* wholeWord() const { return m_wholeWord; }
    QCheckBox* matchCase() const { return m_matchCase; }
    QRadioButton* up() const { return m_up; }
    QRadioButton* down() const { return m_down; }

signals:
    void findRequested();

private:
    QLineEdit* m_text = nullptr;
    QCheckBox* m_wholeWord = nullptr;
    QCheckBox* m_matchCase = nullptr;
    QRadioButton* m_up = nullptr;
    QRadioButton* m_down = nullptr;
};
