// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "organizer/ListPage.h"

#include <utility>

struct OrganizerState;
class QTabBar;
class TCntcFilter;
class TContact;

// The "Контакты" page: the contact list DBCntc over TableCntc, the category shown in
// CntcFilterView, the alphabet tabs TabControlAY and the status bar.
class ContactsPage : public ListPage {
    Q_OBJECT
public:
    explicit ContactsPage(QWidget* parent = nullptr);

    // The tab texts: a blank for all surnames, then the capital letters with Ё after Е.
    static const QString kAlphabet;

    // Connects the page to the shared state once the tables are open: the alphabet tab of the
    // saved letter is selected and the list filter is put in force.
    void attach(OrganizerState& state);

    // Puts the contact filter of the shared state in force and shows the list anew.
    void applyFilter();

    QTabBar* letters() const { return m_letters; }
    TCntcFilter* picker() const { return m_picker; }
    // The contact dialog, made when first needed.
    TContact* editor();

    // The contact dialog on a new contact with the number in the home phone and the name split
    // into first name and surname; false before the contact list is there.
    bool offerNewContact(const QString& number, const QString& name);
    // "Иван Петров" as first name and surname; one word is the first name.
    static std::pair<QString, QString> SplitCallerName(const QString& name);

    // Opens the category picker as the list's filter dialog, then puts the filter in force.
    void chooseFilter();

protected:
    RecordDialog* recordDialog() override;
    void recordSaved() override { applyFilter(); }
    QString statusTitle() const override;
    void filterViewClicked() override { chooseFilter(); }
    void recordsImported(const ImportPlan& plan, const ImportOutcome& outcome) override;

private:
    void chooseLetter(int tab);

    OrganizerState* m_state = nullptr;
    QTabBar* m_letters = nullptr;
    TCntcFilter* m_picker = nullptr;
    TContact* m_editor = nullptr;
};
