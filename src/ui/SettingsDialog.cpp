// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/SettingsDialog.h"

#include "core/SettingsArea.h"
#include "ui/ToolButtons.h"
#include "ui/prompts/Prompter.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QLineEdit>
#include <QToolBar>
#include <QToolButton>

namespace {

// Runs the part that settings dialogs share: a toolbar with three buttons, and the steps for
// leaving the dialog. showEvent() marks the area, edits then go straight into it, and its changed
// signal has showValues() bring the boxes up to date. Close and save first pass boxesUsable() and
// end in accept(); cancel ends in reject(), which takes the area back to the mark.
const char* const kCloseHint = "Закрыть";
const char* const kCancelHint = "Отменить изменения";
const char* const kSaveHint = "Сохранить";

} // namespace

// The area is held by reference and must outlive the dialog. The boxes are not filled here,
// because showValues() is pure virtual and a derived class is not yet built at this point.
SettingsDialog::SettingsDialog(SettingsArea& area, const ButtonNames& names, QWidget* parent)
    : QDialog(parent)
    , m_area(area)
{
    setModal(true);
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("SettingsToolBar"));
    const QList<QToolButton*> buttons =
        AddToolButtons(m_toolBar, {{names.close, "window-close", kCloseHint},
                                   {names.cancel, "edit-undo", kCancelHint},
                                   {names.save, "document-save", kSaveHint}});
    // The buttons come back in the order of the list above, so a change of that order must be made
    // here and in ButtonHints() too.
    m_close = buttons[0];
    m_cancel = buttons[1];
    m_save = buttons[2];
    connect(m_close, &QToolButton::clicked, this, &SettingsDialog::closeKeeping);
    connect(m_cancel, &QToolButton::clicked, this, &SettingsDialog::cancelChanges);
    connect(m_save, &QToolButton::clicked, this, &SettingsDialog::save);
    connect(&m_area, &SettingsArea::changed, this, [this] { showValues(); });
}

QStringList SettingsDialog::ButtonHints()
{
    return {QString::fromUtf8(kCloseHint), QString::fromUtf8(kCancelHint),
            QString::fromUtf8(kSaveHint)};
}

bool SettingsDialog::changedSinceOpening() const
{
    return m_area.changedSinceMark();
}

bool SettingsDialog::boxesUsable(Leaving)
{
    return true;
}

bool SettingsDialog::closeKeeping()
{
    if (!boxesUsable(Leaving::Close))
        return false;
    accept();
    return true;
}

// Goes through reject(), which QDialog also calls for Escape and the close box, so these ways out
// undo the edits alike.
void SettingsDialog::cancelChanges()
{
    reject();
}

void SettingsDialog::reject()
{
    m_area.restore();
    // Also a box whose text never came in force (no number) shows the value again.
    showValues();
    QDialog::reject();
}

bool SettingsDialog::save()
{
    if (!boxesUsable(Leaving::Save))
        return false;
    QString error;
    // A failed write leaves the dialog open with its edits still in force, so the user can try
    // again or cancel.
    if (!m_area.save(&error)) {
        Prompter::current().inform(error, windowTitle(), PromptIcon::Error, this);
        return false;
    }
    accept();
    return true;
}

void SettingsDialog::placeToolBar(QBoxLayout* layout)
{
    layout->setMenuBar(m_toolBar);
}

void SettingsDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Taken at showing, not in the constructor, so that a cancel keeps what changed in the area
    // between the two.
    m_area.mark();
}

void SettingsDialog::ShowText(QLineEdit* box, const QString& text)
{
    // setText() moves the cursor to the end, which would disturb typing whenever an edit comes
    // back through the changed signal.
    if (box->text() != text)
        box->setText(text);
}

void SettingsDialog::ShowChecked(QAbstractButton* box, bool checked)
{
    if (box->isChecked() != checked)
        box->setChecked(checked);
}

void SettingsDialog::ShowChoice(QButtonGroup* group, int id)
{
    if (group->checkedId() == id)
        return;
    if (QAbstractButton* item = group->button(id)) {
        item->setChecked(true);
    } else if (QAbstractButton* checked = group->checkedButton()) {
        // No choice: none of the items is checked.
        const bool exclusive = group->exclusive();
        // An exclusive group refuses to uncheck its checked button, so the rule is lifted for the
        // one call and then put back as it was.
        group->setExclusive(false);
        checked->setChecked(false);
        group->setExclusive(exclusive);
    }
}
