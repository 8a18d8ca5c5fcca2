// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "messenger/engine/IcqClient.h"

#include <QDialog>
#include <QWidget>

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

// The search for users: by number, e-mail, name or random group, one of them chosen by its radio
// button; "Advanced" opens the white pages. Closing only hides it.
class TUserSearchForm : public QWidget {
    Q_OBJECT
public:
    enum Kind { ByNumber, ByEmail, ByName, Random, None };

    explicit TUserSearchForm(QWidget* parent);

    Kind checkedKind() const;
    QRadioButton* radio(Kind kind) const { return m_radios[kind]; }
    QLineEdit* numberBox() const { return m_number; }
    QLineEdit* emailBox() const { return m_email; }
    QLineEdit* nickBox() const { return m_nick; }
    QLineEdit* firstBox() const { return m_first; }
    QLineEdit* lastBox() const { return m_last; }
    QComboBox* groupList() const { return m_groups; }
    QPushButton* advancedButton() const { return m_advanced; }
    QPushButton* searchButton() const { return m_search; }
    QTreeWidget* results() const { return m_results; }
    QAction* addToListAction() const { return m_addToList; }
    QAction* infoAction() const { return m_info; }
    QString statusText() const;

    // "Searching...": the results are cleared.
    void searching();
    void addResult(const IcqFoundUser& user);
    void notFound();
    // The selected result's number and icon; empty when none.
    QString selectedNumber() const;
    int selectedIcon() const;
    static int ResultIcon(const QTreeWidgetItem* row);

private:
    void check(Kind kind);
    // Shows the result menu's items as they stand (both need a selected row).
    void updateMenu();

    QRadioButton* m_radios[4] = {};
    QButtonGroup* m_radioGroup = nullptr;
    QLineEdit* m_number = nullptr;
    QLineEdit* m_email = nullptr;
    QLineEdit* m_nick = nullptr;
    QLineEdit* m_first = nullptr;
    QLineEdit* m_last = nullptr;
    QComboBox* m_groups = nullptr;
    QPushButton* m_advanced = nullptr;
    QPushButton* m_search = nullptr;
    QTreeWidget* m_results = nullptr;
    QLabel* m_status = nullptr;
    QAction* m_addToList = nullptr;
    QAction* m_info = nullptr;
};

// The white pages' criteria; modal, closing hides it. Every list starts with an empty "any".
class TUserSearchWPForm : public QDialog {
    Q_OBJECT
public:
    explicit TUserSearchWPForm(QWidget* parent);

    IcqWhitePagesQuery query() const;
    QLineEdit* box(const QString& caption) const;
    QComboBox* list(const QString& caption) const;
    QPushButton* searchButton() const { return m_search; }

signals:
    // "Search!": the search runs with this window showing, then it closes.
    void searchRequested();

private:
    QHash<QString, QLineEdit*> m_boxes;
    QHash<QString, QComboBox*> m_lists;
    QCheckBox* m_onlineOnly = nullptr;
    QPushButton* m_search = nullptr;
};
