// SPDX-License-Identifier: GPL-3.0-or-later
// A first start as a user clicks through it: every page is reached by its tab, every toolbar
// command is looked at, and every settings button is clicked and opens its dialog.
#include "app/TMyDvorlin.h"
#include "ipcall/VoipPage.h"
#include "support/ScriptedPrompter.h"
#include "support/TestDataFolder.h"

#include <QAction>
#include <QDialog>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

using namespace Qt::StringLiterals;

namespace {

// A settings button and the dialog it opens.
struct SettingsButton {
    QString page;
    QString button;
    QString dialog;
};

// Clicks the tab of the page, as the user does.
void clickTab(QTabWidget* tabs, int index)
{
    QTabBar* bar = tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    QCOMPARE(tabs->currentIndex(), index);
}

// The toolbar's commands and buttons by name, with whether the user can press them.
QMap<QString, bool> toolbarItems(QWidget* page)
{
    QMap<QString, bool> items;
    for (QToolBar* toolbar : page->findChildren<QToolBar*>()) {
        for (QAction* action : toolbar->actions()) {
            if (action->isSeparator())
                continue;
            if (auto* widgetAction = qobject_cast<QWidgetAction*>(action)) {
                QWidget* widget = toolbar->widgetForAction(widgetAction);
                items.insert(widget->objectName(), widget->isEnabled());
            } else {
                items.insert(action->objectName(), action->isEnabled());
            }
        }
    }
    return items;
}

} // namespace

class TestWalkthrough : public QObject {
    Q_OBJECT

private slots:
    void everyCommandAndSettingsButtonFromTheWindow();
};

void TestWalkthrough::everyCommandAndSettingsButtonFromTheWindow()
{
    TestDataFolder folder;
    ScriptedPrompter prompter;
    TMyDvorlin window(folder.paths(), folder.filePath(u"key/secret.key"_s));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect screen = window.screen()->availableGeometry();
    QVERIFY(window.width() <= screen.width() && window.height() <= screen.height());

    // What a user cannot use yet on a first start, and why; everything else must be enabled.
    const QMap<QString, QStringList> waiting = {
        // Nothing to copy, cut, delete or undo in an empty notebook.
        {u"NotebookPage"_s, {u"EditCopy1"_s, u"EditCut1"_s, u"EditDelete1"_s, u"EditUndo1"_s}},
        // No mailbox read yet: nothing to open, answer, mark or purge, no connection to end,
        // nothing under way to stop.
        {u"MailPage"_s,
         {u"MailDisconnectAction"_s, u"MailMarkAction"_s, u"MailOpenAction"_s, u"MailPurgeAction"_s,
          u"MailReplyAction"_s, u"MailStopAction"_s}},
        // "Connect IP" waits for an address, "Disconnect IP" for a call.
        {u"VoipPage"_s, {u"ConnectIP"_s, u"DisconnectIP"_s}},
    };
    const QList<SettingsButton> settings = {
        {u"DiaryPage"_s, u"ToolButtonTuneEvent"_s, u"TTune_Event"_s},
        {u"PhonePage"_s, u"ToolButtonTunePhone"_s, u"Tune_Phone"_s},
        {u"PhonePage"_s, u"ToolButtonTuneModem"_s, u"Tune_Modem"_s},
        {u"PhonePage"_s, u"ToolButtonTuneAnswer"_s, u"Tune_Answer"_s},
        {u"FaxPage"_s, u"ToolButton141"_s, u"TTune_Fax"_s},
        {u"FaxPage"_s, u"ToolButton149"_s, u"TTune_Convert"_s},
        {u"FaxPage"_s, u"ToolButton153"_s, u"Tune_Modem"_s},
        {u"MailPage"_s, u"ToolButtonTuneEmail"_s, u"TTune_Email"_s},
        {u"VoipPage"_s, u"ToolButtonTuneVoIP"_s, u"TTune_VoIP"_s},
        {u"IcqPage"_s, u"ToolButtonTuneICQ"_s, u"TTune_ICQ"_s},
        {u"PadPage"_s, u"ToolButton155"_s, u"Tune_Answer"_s},
        {u"PadPage"_s, u"ToolButtonTuneOutputs"_s, u"TTune_Outputs"_s},
        {u"CameraPage"_s, u"ToolButtonTuneGuard"_s, u"TTune_Guard"_s},
    };

    QStringList problems;
    QStringList opened;
    int pages = 0;
    for (int top = 0; top < window.topPages()->count(); ++top) {
        clickTab(window.topPages(), top);
        QTabWidget* subPages = window.subPages(top);
        for (int sub = 0; sub < subPages->count(); ++sub) {
            clickTab(subPages, sub);
            QWidget* page = subPages->currentWidget();
            QVERIFY(page->isVisible());
            ++pages;
            const QMap<QString, bool> items = toolbarItems(page);
            QStringList disabled;
            for (auto item = items.cbegin(); item != items.cend(); ++item)
                if (!item.value())
                    disabled << item.key();
            QStringList expected = waiting.value(page->objectName());
            std::sort(expected.begin(), expected.end());
            if (disabled != expected)
                problems << u"%1: disabled %2, expected %3"_s.arg(
                    page->objectName(), disabled.join(u", "_s), expected.join(u", "_s));

            for (const SettingsButton& entry : settings) {
                if (entry.page != page->objectName())
                    continue;
                auto* button = page->findChild<QToolButton*>(entry.button);
                QVERIFY2(button, qPrintable(entry.button));
                QVERIFY2(button->isVisible() && button->isEnabled(), qPrintable(entry.button));
                QString shown;
                prompter.answerDialog([&](QDialog& dialog) {
                    dialog.show();
                    if (!QTest::qWaitForWindowExposed(&dialog))
                        problems << dialog.objectName() + u" is not shown"_s;
                    shown = dialog.objectName();
                    const QSize needed = dialog.minimumSizeHint().expandedTo(dialog.minimumSize());
                    if (dialog.width() > screen.width() || dialog.height() > screen.height() ||
                        needed.width() > dialog.width() || needed.height() > dialog.height())
                        problems << u"%1 does not fit: %2x%3 on %4x%5"_s.arg(shown)
                                        .arg(dialog.width())
                                        .arg(dialog.height())
                                        .arg(screen.width())
                                        .arg(screen.height());
                    dialog.reject();
                    return int(QDialog::Rejected);
                });
                QTest::mouseClick(button, Qt::LeftButton);
                QTRY_COMPARE(shown, entry.dialog);
                opened << entry.button;
            }
        }
    }
    QCOMPARE(pages, 16);
    // The IP phone started once the window was up, without holding the window back.
    QTRY_VERIFY(window.findChild<VoipPage*>()->logLines().contains(u"Ready..."_s));
    QVERIFY2(opened.size() == settings.size(), qPrintable(opened.join(u", "_s)));
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    QVERIFY2(prompter.problems().isEmpty(), qPrintable(prompter.problems().join(u'\n')));
}

QTEST_MAIN(TestWalkthrough)
#include "tst_walkthrough.moc"
