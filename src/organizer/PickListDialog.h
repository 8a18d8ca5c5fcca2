// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "organizer/PickList.h"

#include <QDialog>

#include <optional>

class QAbstractButton;
class QButtonGroup;
class QListWidget;
struct OrganizerState;

// The filter dialog of a list ("Фильтр"): the names of a pick list and the archive choice, with
// select, all, new, delete and close. It reads and sets the list's filter state and FilterChosen.
class PickListDialog : public QDialog {
    Q_OBJECT
public:
    PickListDialog(const QString& objectName, OrganizerState& state, PickList list,
                   QString& filterValue, int& archive, QWidget* parent = nullptr);

    QListWidget* names() const { return m_names; }
    QButtonGroup* archiveChoice() const { return m_archive; }
    // The toolbar buttons, in order: select, all, new, delete, close.
    QList<QAbstractButton*> buttons() const { return m_buttons; }

    // Reads the names anew (after the main password changed, for instance).
    void reload();

    // Opens the picker to choose the value of one record's box rather than the list filter:
    // the chosen name (empty after all) when it was closed by select or all, nothing when it
    // was closed otherwise. The list's filter value stays as it was; the archive choice made
    // in the picker does become the list's.
    std::optional<QString> pickValue();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void select();
    void selectAll();
    void addName();
    void removeName();

    OrganizerState& m_state;
    PickList m_list;
    QString& m_filterValue;
    int& m_archiveValue;
    QListWidget* m_names = nullptr;
    QButtonGroup* m_archive = nullptr;
    QList<QAbstractButton*> m_buttons;
};

// The category picker of the contacts.
class TCntcFilter : public PickListDialog {
    Q_OBJECT
public:
    explicit TCntcFilter(OrganizerState& state, QWidget* parent = nullptr);
};

// The project picker of the tasks (and the diary's project box).
class TTaskFilter : public PickListDialog {
    Q_OBJECT
public:
    explicit TTaskFilter(OrganizerState& state, QWidget* parent = nullptr);
};
