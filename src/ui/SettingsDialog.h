// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class QAbstractButton;
class QBoxLayout;
class QButtonGroup;
class QLineEdit;
class QToolBar;
class QToolButton;
class SettingsArea;

// A settings dialog: boxes that edit one settings area, and the toolbar every settings dialog
// has, with the same three buttons in the same order and the same meaning:
//
//   close   the values shown stay in force for the run; nothing is written;
//   cancel  what was in force when the dialog came up is in force again (Escape and the
//           window's close box do the same);
//   save    the area's section is written.
//
// Each then closes the dialog. What the boxes show is in force from the moment it is typed or
// clicked, saved or not: a dialog puts each edit into its area at once, and shows the area's
// values again whenever they change (showValues()).
class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    // The object names of the three buttons.
    struct ButtonNames {
        const char* close = "CloseButton";
        const char* cancel = "CancelButton";
        const char* save = "SaveButton";
    };

    SettingsDialog(SettingsArea& area, const ButtonNames& names, QWidget* parent = nullptr);

    SettingsArea& area() const { return m_area; }
    QToolBar* toolBar() const { return m_toolBar; }
    QToolButton* closeButton() const { return m_close; }
    QToolButton* cancelButton() const { return m_cancel; }
    QToolButton* saveButton() const { return m_save; }

    // Whether a value in force changed since the dialog came up.
    bool changedSinceOpening() const;

    // The three buttons. Close and save leave the dialog open, and say why, while a box holds
    // what cannot be in force; save also when the section cannot be written.
    bool closeKeeping();
    void cancelChanges();
    bool save();

    void reject() override;

    // The hints of the three buttons, in their order.
    static QStringList ButtonHints();

protected:
    enum class Leaving { Close, Save };
    // Whether the boxes hold what can be in force, before the dialog is left by close or save;
    // a dialog with a box that does not says why, puts the focus there and returns false.
    virtual bool boxesUsable(Leaving how);
    // Shows the area's values in the boxes (a box that already shows its value is left alone,
    // so that typing is never disturbed).
    virtual void showValues() = 0;
    // The toolbar goes above everything else of the dialog's layout.
    void placeToolBar(QBoxLayout* layout);
    void showEvent(QShowEvent* event) override;

    // Shows a value in a box, unless the box shows it already.
    static void ShowText(QLineEdit* box, const QString& text);
    static void ShowChecked(QAbstractButton* box, bool checked);
    static void ShowChoice(QButtonGroup* group, int id);

private:
    SettingsArea& m_area;
    QToolBar* m_toolBar = nullptr;
    QToolButton* m_close = nullptr;
    QToolButton* m_cancel = nullptr;
    QToolButton* m_save = nullptr;
};
