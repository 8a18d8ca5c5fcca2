// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/SettingsDialog.h"

#include <functional>

class CallFilterSettings;
class QButtonGroup;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTableWidget;

// The "Фильтр звонков" dialog: whose contacts ring through and after how many rings the machine
// answers them, what withheld numbers are taken for, what blocked callers get, and the block
// list, as the call filter's rules hold them for the run.
class CallFilterDialog : public SettingsDialog {
    Q_OBJECT
public:
    CallFilterDialog(CallFilterSettings& settings, QWidget* parent = nullptr);

    // Ids are those of KnownCallers, CallerTreatment and BlockAction.
    QButtonGroup* knownChoice() const { return m_known; }
    QListWidget* categoryList() const { return m_categories; }
    QSpinBox* ringsBox() const { return m_rings; }
    QButtonGroup* withheldChoice() const { return m_withheld; }
    QButtonGroup* blockActionChoice() const { return m_action; }
    // The block list: pattern and note a row; the boxes and buttons that add and remove rows.
    QTableWidget* blockList() const { return m_blocked; }
    QLineEdit* newPatternBox() const { return m_newPattern; }
    QLineEdit* newNoteBox() const { return m_newNote; }
    QPushButton* addButton() const { return m_add; }
    QPushButton* removeButton() const { return m_remove; }

    // Where the categories of the contacts come from (the contact list).
    void setCategories(std::function<QStringList()> categories)
    {
        m_categoryNames = std::move(categories);
    }

protected:
    void showValues() override;
    void showEvent(QShowEvent* event) override;

private:
    void fillCategories();
    void showBlockList();
    // Adds the pattern of the boxes; a pattern that cannot be one is said and not added.
    void addEntry();
    void removeEntries();
    void cellEdited(int row, int column);
    // Says why a text is no pattern; false then.
    bool patternUsable(const QString& pattern);

    CallFilterSettings& m_settings;
    QButtonGroup* m_known = nullptr;
    QListWidget* m_categories = nullptr;
    QSpinBox* m_rings = nullptr;
    QButtonGroup* m_withheld = nullptr;
    QButtonGroup* m_action = nullptr;
    QTableWidget* m_blocked = nullptr;
    QLineEdit* m_newPattern = nullptr;
    QLineEdit* m_newNote = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_remove = nullptr;
    std::function<QStringList()> m_categoryNames;
};
