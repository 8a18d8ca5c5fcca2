// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "organizer/ListPage.h"

struct OrganizerState;
class TTaskFilter;
class TTasks;

// The "Задачи" page: the task list DBTask over TableTask, the project shown in TaskFilterView
// and the status bar. Finished tasks are painted money-green.
class TasksPage : public ListPage {
    Q_OBJECT
public:
    explicit TasksPage(QWidget* parent = nullptr);

    // Connects the page to the shared state once the tables are open and puts the list filter
    // in force.
    void attach(OrganizerState& state);

    // Puts the task filter of the shared state in force and shows the list anew.
    void applyFilter();

    // The project picker, shared with the diary's event dialog.
    TTaskFilter* picker() const { return m_picker; }
    // The task dialog, made when first needed.
    TTasks* editor();
    // Opens the project picker as the list's filter dialog; the filter changes only when a
    // project (or all) was chosen.
    void chooseFilter();

protected:
    RecordDialog* recordDialog() override;
    void recordSaved() override { applyFilter(); }
    void filterViewClicked() override { chooseFilter(); }
    void recordsImported(const ImportPlan& plan, const ImportOutcome& outcome) override;

private:
    OrganizerState* m_state = nullptr;
    TTaskFilter* m_picker = nullptr;
    TTasks* m_editor = nullptr;
};
