// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QStringList>

class QListWidget;

// A dialog that offers a list to choose one entry from: OK takes the marked entry, a double
// click takes the one clicked.
class ChoiceDialog : public QDialog {
    Q_OBJECT
public:
    ChoiceDialog(const QString& objectName, const QString& caption, const QString& label,
                 QWidget* parent = nullptr);

    // Fills the list; `current` is marked (the first entry when it is out of range).
    void setChoices(const QStringList& entries, int current);
    // Renames the OK button.
    void setAcceptText(const QString& text);
    QListWidget* list() const { return m_list; }
    // The marked entry's row; -1 when none is.
    int chosenRow() const;

private:
    QListWidget* m_list = nullptr;
    class QDialogButtonBox* m_buttons = nullptr;
};
