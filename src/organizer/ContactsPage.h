// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/widgets/PageFrame.h"

struct AppState;
class QAction;
class QLineEdit;
class QTabBar;
class QTableView;
class TableListModel;
class TCntcFilter;
class TContact;
class TPreViewPRN;

// The "Контакты" page: the contact list DBCntc over TableCntc, the category shown in
// CntcFilterView, the alphabet tabs TabControlAY and the status bar.
class ContactsPage : public PageFrame {
    Q_OBJECT
public:
    explicit ContactsPage(QWidget* parent = nullptr);

    // The tab texts: a blank for all surnames, then the capital letters with Ё after Е.
    static const QString kAlphabet;
    ~ContactsPage() override;

    // Connects the page to the shared state once the tables are open: the alphabet tab of the
    // saved letter is selected and the list filter is put in force.
    void attach(AppState& state);

    // Puts the contact filter of the shared state in force and shows the list anew.
    void applyFilter();

    QTableView* grid() const { return m_grid; }
    QTabBar* letters() const { return m_letters; }
    QLineEdit* filterView() const { return m_filterView; }
    TableListModel* model() const { return m_model; }
    TCntcFilter* picker() const { return m_picker; }
    TContact* editor() const { return m_editor; }

    // The contact dialog, for a new contact or for the current one.
    void addContact();
    void editContact();

    // Opens the category picker as the list's filter dialog, then puts the filter in force.
    void chooseFilter();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void chooseLetter(int tab);
    void showCurrentRecord();
    void followGrid();

    AppState* m_state = nullptr;
    QTableView* m_grid = nullptr;
    QTabBar* m_letters = nullptr;
    QLineEdit* m_filterView = nullptr;
    TableListModel* m_model = nullptr;
    TCntcFilter* m_picker = nullptr;
    TContact* m_editor = nullptr;
    TPreViewPRN* m_preview = nullptr;
};
