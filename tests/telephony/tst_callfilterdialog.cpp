// SPDX-License-Identifier: GPL-3.0-or-later
// The "Фильтр звонков" dialog driven as a user does: a block-list pattern that cannot be one is
// refused with its reason (as typed in the boxes or edited in the table), entries are added and
// removed, the categories to choose from are the contact list's and those chosen before, and
// every edit is in force at once.
#include "support/ScriptedPrompter.h"
#include "support/TestDataFolder.h"
#include "telephony/CallFilterDialog.h"
#include "telephony/engine/CallScreening.h"

#include <QButtonGroup>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

class TestCallFilterDialog : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void refusedPatterns_data();
    void refusedPatterns();
    void addEditAndRemove();
    void categoriesToChoose();

private:
    void add(const QString& pattern, const QString& note);

    std::unique_ptr<TestDataFolder> m_folder;
    std::unique_ptr<CallFilterSettings> m_settings;
    std::unique_ptr<CallFilterDialog> m_dialog;
    std::unique_ptr<ScriptedPrompter> m_prompter;
};

void TestCallFilterDialog::init()
{
    m_folder = std::make_unique<TestDataFolder>();
    m_settings = std::make_unique<CallFilterSettings>(m_folder->filePath(u"callfilter.json"_s));
    m_prompter = std::make_unique<ScriptedPrompter>();
    m_dialog = std::make_unique<CallFilterDialog>(*m_settings);
    m_dialog->setCategories([] { return QStringList{u"Работа"_s, u"Семья"_s}; });
    m_dialog->show();
    m_settings->mark();
}

void TestCallFilterDialog::cleanup()
{
    QVERIFY2(m_prompter->problems().isEmpty(), qPrintable(m_prompter->problems().join(u'\n')));
    m_dialog.reset();
    m_prompter.reset();
    m_settings.reset();
    m_folder.reset();
}

void TestCallFilterDialog::add(const QString& pattern, const QString& note)
{
    m_dialog->newPatternBox()->setText(pattern);
    m_dialog->newNoteBox()->setText(note);
    QTest::mouseClick(m_dialog->addButton(), Qt::LeftButton);
}

void TestCallFilterDialog::refusedPatterns_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("why");
    QTest::newRow("no digits") << u"спам"_s << u"нет цифр"_s;
    QTest::newRow("star alone") << u"*"_s << u"нет цифр"_s;
    QTest::newRow("empty") << u""_s << u"нет цифр"_s;
    QTest::newRow("star inside") << u"+7*800"_s << u"только в конце"_s;
    QTest::newRow("star first") << u"*100#"_s << u"только в конце"_s;
}

void TestCallFilterDialog::refusedPatterns()
{
    QFETCH(QString, pattern);
    QFETCH(QString, why);
    m_prompter->pressButton(PromptButton::Ok);
    add(pattern, u"примечание"_s);
    QCOMPARE(m_prompter->asked().size(), 1);
    QVERIFY2(m_prompter->lastAsked().text.contains(why), qPrintable(m_prompter->lastAsked().text));
    QVERIFY(m_settings->values().blocked.isEmpty());
    QCOMPARE(m_dialog->blockList()->rowCount(), 0);
    // What was typed stays, to be mended.
    QCOMPARE(m_dialog->newPatternBox()->text(), pattern);

    // Typed over an entry in the table: refused too, and the entry stays as it was.
    add(u"+7800*"_s, u""_s);
    QCOMPARE(m_dialog->blockList()->rowCount(), 1);
    m_prompter->pressButton(PromptButton::Ok);
    m_dialog->blockList()->item(0, 0)->setText(pattern);
    QCOMPARE(m_prompter->asked().size(), 2);
    QCOMPARE(m_settings->values().blocked.at(0).pattern, u"+7800*"_s);
    QCOMPARE(m_dialog->blockList()->item(0, 0)->text(), u"+7800*"_s);
}

void TestCallFilterDialog::addEditAndRemove()
{
    add(u" +7 495 111-22-33 "_s, u"звонил ночью"_s);
    add(u"8800*"_s, u"реклама"_s);
    QCOMPARE(m_settings->values().blocked,
             (QList<BlockedEntry>{{u"+7 495 111-22-33"_s, u"звонил ночью"_s},
                                  {u"8800*"_s, u"реклама"_s}}));
    QVERIFY(m_dialog->newPatternBox()->text().isEmpty());
    // In force at once: the filter blocks it already.
    QVERIFY(m_settings->screen().blockedBy(u"+78001234567"_s));
    // The same pattern again is said, not repeated.
    m_prompter->pressButton(PromptButton::Ok);
    add(u"8800*"_s, u""_s);
    QCOMPARE(m_settings->values().blocked.size(), 2);

    // The note and the pattern edited in the table.
    m_dialog->blockList()->item(1, 1)->setText(u"бесплатные"_s);
    m_dialog->blockList()->item(1, 0)->setText(u"8 800 555*"_s);
    QCOMPARE(m_settings->values().blocked.at(1), (BlockedEntry{u"8 800 555*"_s, u"бесплатные"_s}));
    QVERIFY(!m_settings->screen().blockedBy(u"+78001234567"_s));

    m_dialog->blockList()->selectRow(0);
    QTest::mouseClick(m_dialog->removeButton(), Qt::LeftButton);
    QCOMPARE(m_settings->values().blocked,
             (QList<BlockedEntry>{{u"8 800 555*"_s, u"бесплатные"_s}}));
    QCOMPARE(m_dialog->blockList()->rowCount(), 1);
    QCOMPARE(m_dialog->blockList()->item(0, 0)->text(), u"8 800 555*"_s);
    // Cancel puts back the empty list, and the table shows it.
    m_settings->restore();
    QCOMPARE(m_dialog->blockList()->rowCount(), 0);
}

void TestCallFilterDialog::categoriesToChoose()
{
    // A category chosen before and gone from the contact list stays shown, chosen.
    m_settings->change([](ScreeningRules& rules) {
        rules.known = KnownCallers::ChosenCategories;
        rules.knownCategories = {u"Дача"_s, u" семья"_s};
    });
    m_dialog->hide();
    m_dialog->show();
    QListWidget* list = m_dialog->categoryList();
    QVERIFY(list->isEnabled());
    QStringList shown, checked;
    for (int row = 0; row < list->count(); ++row) {
        shown << list->item(row)->text();
        if (list->item(row)->checkState() == Qt::Checked)
            checked << list->item(row)->text();
    }
    QCOMPARE(shown, (QStringList{u"Работа"_s, u"Семья"_s, u"Дача"_s}));
    QCOMPARE(checked, (QStringList{u"Семья"_s, u"Дача"_s}));
    // Filling the list chose nothing.
    QCOMPARE(m_settings->values().knownCategories, (QStringList{u"Дача"_s, u" семья"_s}));

    list->item(0)->setCheckState(Qt::Checked);
    QCOMPARE(m_settings->values().knownCategories,
             (QStringList{u"Работа"_s, u"Семья"_s, u"Дача"_s}));
    // Everybody: the categories are not asked.
    m_dialog->knownChoice()->button(int(KnownCallers::AllContacts))->click();
    QCOMPARE(m_settings->values().known, KnownCallers::AllContacts);
    QVERIFY(!list->isEnabled());
    m_dialog->withheldChoice()->button(int(CallerTreatment::Blocked))->click();
    m_dialog->blockActionChoice()->button(int(BlockAction::FixedWave))->click();
    m_dialog->ringsBox()->setValue(2);
    QCOMPARE(m_settings->values().withheld, CallerTreatment::Blocked);
    QCOMPARE(m_settings->values().blockAction, BlockAction::FixedWave);
    QCOMPARE(m_settings->values().knownRings, 2);
    QCOMPARE(m_dialog->ringsBox()->maximum(), 99);
    QCOMPARE(m_dialog->ringsBox()->minimum(), 1);
}

QTEST_MAIN(TestCallFilterDialog)
#include "tst_callfilterdialog.moc"
