// SPDX-License-Identifier: GPL-3.0-or-later
// The settings-dialog base on a small area of one number: the toolbar every settings dialog
// has, what each of its buttons means, and a dialog that refuses to be left.
#include "core/SettingsArea.h"
#include "support/ScriptedPrompter.h"
#include "ui/IconTheme.h"
#include "ui/SettingsDialog.h"

#include <QLineEdit>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Starts at 1, which keeps an untouched value apart from the 0 that stands for "nothing written".
struct Number {
    int value = 1;
    bool operator==(const Number&) const = default;
};

// An area kept in memory; its "file" is a number, and it can be told to fail writing.
class NumberArea : public SettingsAreaOf<Number> {
public:
    // Gives the area its values at once, so a dialog can be built on it without any file.
    NumberArea() { setRead(Number{}); }
    // `error` is set only on failure and must not be null then. A failed save leaves `written` as
    // it was.
    bool save(QString* error) override
    {
        if (!writable) {
            *error = u"Файл не записан."_s;
            return false;
        }
        written = values().value;
        return true;
    }
    // 0 until a save succeeds; the tests never save a 0, so it can be read as "not written".
    int written = 0;
    bool writable = true;
};

// One box for the number; a box without a number cannot be in force.
class NumberDialog : public SettingsDialog {
public:
    explicit NumberDialog(NumberArea& area)
        : SettingsDialog(area, {})
        , m_area(area)
    {
        setWindowTitle(u"Number"_s);
        box = new QLineEdit(this);
        auto* layout = new QVBoxLayout(this);
        placeToolBar(layout);
        layout->addWidget(box);
        // textChanged also fires for setText(), which is how the tests type. Text that is no
        // number leaves the area alone: after "7" and then "x" it still holds 7.
        connect(box, &QLineEdit::textChanged, this, [this](const QString& text) {
            bool ok = false;
            const int value = text.toInt(&ok);
            if (ok)
                m_area.change([value](Number& number) { number.value = value; });
        });
        // Last, since it writes to the box, which has to exist by then.
        showValues();
    }
    QLineEdit* box = nullptr;

protected:
    // An empty box counts as no number too, since toInt() fails on it. The user is told why before
    // the dialog refuses, whichever way of leaving was tried.
    bool boxesUsable(Leaving) override
    {
        bool ok = false;
        box->text().toInt(&ok);
        if (!ok)
            Prompter::current().inform(u"Не число."_s, windowTitle(), PromptIcon::Error, this);
        return ok;
    }
    // Takes the number from the area and not from the box, so a value put back by Cancel replaces
    // what was typed.
    void showValues() override { ShowText(box, QString::number(m_area.values().value)); }

private:
    // Not owned: the area must outlive the dialog, so the tests declare it first.
    NumberArea& m_area;
};

} // namespace

class TestSettingsDialog : public QObject {
    Q_OBJECT

private slots:
    // Once, before any dialog is made, because the toolbar test compares icon names.
    void initTestCase() { SetUpIconTheme(); }
    void theToolbarIsTheSameEverywhere();
    void eachButtonHasItsOneMeaning_data();
    void eachButtonHasItsOneMeaning();
    void aDialogThatCannotBeLeftStaysOpen_data();
    void aDialogThatCannotBeLeftStaysOpen();
};

void TestSettingsDialog::theToolbarIsTheSameEverywhere()
{
    NumberArea area;
    NumberDialog dialog(area);
    QList<QToolButton*> buttons;
    // Goes by the toolbar's own order. Anything that is not a QToolButton, such as a separator,
    // gives a null pointer and makes the comparison below fail.
    for (QAction* action : dialog.toolBar()->actions())
        buttons << qobject_cast<QToolButton*>(dialog.toolBar()->widgetForAction(action));
    QCOMPARE(buttons, (QList<QToolButton*>{dialog.closeButton(), dialog.cancelButton(),
                                           dialog.saveButton()}));
    QStringList names, hints, icons;
    for (QToolButton* button : std::as_const(buttons)) {
        names << button->objectName();
        hints << button->toolTip();
        icons << button->icon().name();
    }
    // The object names matter beyond this test: the other tests find their buttons by them.
    QCOMPARE(names, (QStringList{u"CloseButton"_s, u"CancelButton"_s, u"SaveButton"_s}));
    QCOMPARE(hints, (QStringList{u"Закрыть"_s, u"Отменить изменения"_s, u"Сохранить"_s}));
    QCOMPARE(icons, (QStringList{u"window-close"_s, u"edit-undo"_s, u"document-save"_s}));
}

void TestSettingsDialog::eachButtonHasItsOneMeaning_data()
{
    QTest::addColumn<QString>("leave"); // a button, or Escape
    QTest::addColumn<int>("inForce");   // after the dialog is left
    QTest::addColumn<int>("written");   // 0: nothing
    QTest::addColumn<int>("result");
    // Each row starts from 3 with 7 typed in. Close keeps the 7 without writing it, Cancel and
    // Escape go back to 3, and Save keeps the 7 and writes it.
    QTest::newRow("close") << u"CloseButton"_s << 7 << 0 << int(QDialog::Accepted);
    QTest::newRow("cancel") << u"CancelButton"_s << 3 << 0 << int(QDialog::Rejected);
    QTest::newRow("escape") << u"Escape"_s << 3 << 0 << int(QDialog::Rejected);
    QTest::newRow("save") << u"SaveButton"_s << 7 << 7 << int(QDialog::Accepted);
}

void TestSettingsDialog::eachButtonHasItsOneMeaning()
{
    QFETCH(QString, leave);
    QFETCH(int, inForce);
    QFETCH(int, written);
    QFETCH(int, result);
    NumberArea area;
    // Changed before the dialog is made, so that Cancel has to return to 3, the value at opening,
    // and not to the default 1.
    area.change([](Number& number) { number.value = 3; });
    NumberDialog dialog(area);
    QCOMPARE(dialog.box->text(), u"3"_s);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(!dialog.changedSinceOpening());
    // What is typed is in force at once, and shown again when the area changes.
    dialog.box->setText(u"7"_s);
    QCOMPARE(area.values().value, 7);
    QVERIFY(dialog.changedSinceOpening());
    if (leave == u"Escape"_s)
        QTest::keyClick(&dialog, Qt::Key_Escape);
    else
        dialog.findChild<QToolButton*>(leave)->click();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), result);
    QCOMPARE(area.values().value, inForce);
    // Checked on the hidden dialog: after Cancel the box must show 3 again, not the 7 typed.
    QCOMPARE(dialog.box->text(), QString::number(inForce));
    QCOMPARE(area.written, written);
    // Opened again: nothing changed since.
    dialog.show();
    // Each opening takes a new starting point. After Close the 7 is still in force, yet it no
    // longer counts as a change.
    QVERIFY(!dialog.changedSinceOpening());
}

void TestSettingsDialog::aDialogThatCannotBeLeftStaysOpen_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("text"); // of the box
    QTest::addColumn<bool>("writable");
    QTest::addColumn<QString>("said");
    QTest::newRow("close, no number") << u"CloseButton"_s << u"x"_s << true << u"Не число."_s;
    QTest::newRow("save, no number") << u"SaveButton"_s << u"x"_s << true << u"Не число."_s;
    // 5 is a proper number, so the box is accepted and it is the save that fails.
    QTest::newRow("save, not written")
        << u"SaveButton"_s << u"5"_s << false << u"Файл не записан."_s;
}

void TestSettingsDialog::aDialogThatCannotBeLeftStaysOpen()
{
    QFETCH(QString, button);
    QFETCH(QString, text);
    QFETCH(bool, writable);
    QFETCH(QString, said);
    NumberArea area;
    area.writable = writable;
    NumberDialog dialog(area);
    dialog.show();
    dialog.box->setText(text);
    ScriptedPrompter prompter;
    // One answer for one box. It is queued before the click, because the question is asked while
    // click() is still running.
    prompter.pressButton(PromptButton::Ok);
    dialog.findChild<QToolButton*>(button)->click();
    QVERIFY(dialog.isVisible());
    QCOMPARE(prompter.lastAsked().text, said);
    // The message carries the dialog's title in all three rows, whether the box or the save was at
    // fault.
    QCOMPARE(prompter.lastAsked().caption, u"Number"_s);
    QCOMPARE(area.written, 0);
    // A second question would find nothing queued and be listed here, so this also shows that the
    // user is told just once.
    QVERIFY(prompter.problems().isEmpty());
}

QTEST_MAIN(TestSettingsDialog)
#include "tst_settingsdialog.moc"
