// SPDX-License-Identifier: GPL-3.0-or-later
// The camera's guard from the main window, with GStreamer's moving test picture as the camera:
// reached by its tabs, set up in its dialog (a mask painted with the mouse), switched on and off
// with its button; the pictures, the log line and the notice of an event, which leads back to the
// camera page; the guard's state on the pad page; the guard back on after a restart without a
// picture shown; a camera that cannot be had, told once and again when it is back.
#include "app/TMyDvorlin.h"
#include "homecontrol/CameraPage.h"
#include "homecontrol/PadPage.h"
#include "homecontrol/TTune_Guard.h"
#include "homecontrol/engine/CameraGuard.h"
#include "platform/ini/IniFile.h"
#include "support/RecordingServices.h"
#include "support/ScriptedPrompter.h"
#include "support/TestDataFolder.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kTopPage = 2; // "Управление"
constexpr int kPadPage = 0;
constexpr int kCameraPage = 1;

void ClickTab(QTabWidget* tabs, int index)
{
    QTabBar* bar = tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    QCOMPARE(tabs->currentIndex(), index);
}

} // namespace

class TestGuardPage : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void theGuardIsSetUpAndSwitchedFromTheWindow();
    void theGuardComesBackAfterARestartWithoutAPicture();
    void aCameraGoneWhileGuardingIsToldOnceAndAgainWhenBack();

private:
    void startWindow();
    CameraPage& camera() { return *m_window->findChild<CameraPage*>(); }
    QString log() const
    {
        QFile file(m_folder->paths().AppFolder + u"CAM/events.log"_s);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    QStringList pictures() const
    {
        return QDir(m_folder->paths().AppFolder + u"CAM"_s).entryList({u"*.jpg"_s}, QDir::Files);
    }

    std::unique_ptr<TestDataFolder> m_folder;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    std::unique_ptr<TMyDvorlin> m_window;
    RecordingNotifications m_notifications;
};

void TestGuardPage::init()
{
    m_folder = std::make_unique<TestDataFolder>();
    m_prompter = std::make_unique<ScriptedPrompter>();
    m_notifications = RecordingNotifications();
    IniFile ini(m_folder->paths().IniFile);
    ini.writeString(u"CAMERA"_s, u"Device"_s, u"videotestsrc:ball"_s);
    ini.writeInteger(u"CAMERA"_s, u"Width"_s, 320);
    ini.writeInteger(u"CAMERA"_s, u"Height"_s, 240);
    ini.writeString(u"CAMERA"_s, u"FrameRate"_s, u"30/1"_s);
}

void TestGuardPage::cleanup()
{
    if (m_window)
        m_window->services().withdraw<NotificationService>(m_notifications);
    m_window.reset();
    const QStringList problems = m_prompter->problems();
    m_prompter.reset();
    m_folder.reset();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
}

void TestGuardPage::startWindow()
{
    m_window =
        std::make_unique<TMyDvorlin>(m_folder->paths(), m_folder->filePath(u"key/secret.key"_s));
    m_window->services().offer<NotificationService>(m_notifications);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // The event queue has run empty once: the work that waits for the window starts.
    m_window->idle();
}

void TestGuardPage::theGuardIsSetUpAndSwitchedFromTheWindow()
{
    startWindow();
    ClickTab(m_window->topPages(), kTopPage);
    ClickTab(m_window->subPages(kTopPage), kCameraPage);
    QToolButton* guard = camera().guardButton();
    QVERIFY(guard && guard->isVisible() && guard->isEnabled());
    QCOMPARE(guard->text(), u"Охрана"_s);
    QVERIFY(!guard->toolTip().isEmpty());
    QCOMPARE(camera().guardStateLabel()->text(), u"Охрана выключена"_s);

    // The settings: at once, two pictures an event, and an area painted over with the mouse.
    QList<QRect> painted;
    m_prompter->answerDialog([&](QDialog& dialog) {
        auto& tune = dynamic_cast<TTune_Guard&>(dialog);
        dialog.show();
        [&] {
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        }();
        dialog.findChild<QSpinBox*>(u"GuardArmDelay"_s)->setValue(0);
        tune.picturesBox()->setValue(2);
        GuardMaskEditor* mask = tune.maskEditor();
        const QRect picture = mask->pictureRect();
        const QPoint from = picture.topLeft() + QPoint(picture.width() / 10, picture.height() / 10);
        const QPoint to =
            picture.topLeft() + QPoint(picture.width() * 3 / 10, picture.height() / 2);
        QTest::mousePress(mask, Qt::LeftButton, {}, from);
        QTest::mouseMove(mask, (from + to) / 2);
        QTest::mouseMove(mask, to);
        QTest::mouseRelease(mask, Qt::LeftButton, {}, to);
        painted = mask->mask();
        tune.saveButton()->click();
        return dialog.result();
    });
    QTest::mouseClick(camera().tuneGuardButton(), Qt::LeftButton);
    QCOMPARE(painted.size(), 1);
    QVERIFY2(std::abs(painted.first().left() - 100) <= 5 &&
                 std::abs(painted.first().top() - 100) <= 5 &&
                 std::abs(painted.first().right() - 300) <= 5 &&
                 std::abs(painted.first().bottom() - 500) <= 5,
             qPrintable(u"%1,%2 %3x%4"_s.arg(painted.first().left())
                            .arg(painted.first().top())
                            .arg(painted.first().width())
                            .arg(painted.first().height())));
    const IniFile ini(m_folder->paths().IniFile);
    QCOMPARE(ini.readString(u"GUARD"_s, u"ARMDELAY"_s), u"0"_s);
    QCOMPARE(ini.readString(u"GUARD"_s, u"PICTURES"_s), u"2"_s);
    QVERIFY(!ini.readString(u"GUARD"_s, u"MASK"_s).isEmpty());

    // On: the ball moves, and the event is there: its pictures, a line of the log, a notice.
    QTest::mouseClick(guard, Qt::LeftButton);
    QVERIFY(camera().guardOn());
    QVERIFY(guard->isChecked());
    QCOMPARE(ini.readString(u"GUARD"_s, u"ON"_s), u"1"_s);
    QTRY_VERIFY2_WITH_TIMEOUT(log().contains(u"\tДвижение: изменилось "_s), qPrintable(log()),
                              10000);
    QVERIFY2(log().contains(u"\tОхрана включена (кнопкой «Охрана»)\n"_s), qPrintable(log()));
    QVERIFY(pictures().size() >= 2);
    QVERIFY(pictures().first().contains(
        QRegularExpression(u"^\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d_1\\.jpg$"_s)));
    QTRY_COMPARE(m_notifications.actionNotices.size(), 1);
    const auto& notice = m_notifications.actionNotices.first();
    QCOMPARE(notice.summary, u"Охрана: движение"_s);
    QImage shown;
    QVERIFY(shown.loadFromData(notice.image, "JPEG"));
    QCOMPARE(notice.actions, QStringList{u"show"_s});
    QVERIFY2(
        camera().guardStateLabel()->text().startsWith(u"Охрана включена; последнее движение: "_s),
        qPrintable(camera().guardStateLabel()->text()));

    // The pad page says it beside the line's state.
    ClickTab(m_window->subPages(kTopPage), kPadPage);
    m_window->idle();
    auto* pad = m_window->findChild<PadPage*>();
    QVERIFY(pad->guardStateLabel()->isVisible());
    QCOMPARE(pad->guardStateLabel()->text(), u"Охрана включена"_s);
    // The camera keeps watch with the camera page out of sight; the notice leads back to it.
    QVERIFY(camera().session().watching() && camera().stream().isRunning());
    QVERIFY(m_notifications.choose(u"default"_s));
    QCOMPARE(m_window->subPages(kTopPage)->currentIndex(), kCameraPage);
    // Someone walking about all the while is one notice in the gap, not one an event.
    QTRY_VERIFY_WITH_TIMEOUT(camera().guard()->events() >= 3, 10000);
    QCOMPARE(m_notifications.actionNotices.size(), 1);

    // Off.
    QTest::mouseClick(guard, Qt::LeftButton);
    QVERIFY(!camera().guardOn());
    QVERIFY(!guard->isChecked());
    QCOMPARE(ini.readString(u"GUARD"_s, u"ON"_s), u"0"_s);
    QVERIFY2(log().contains(u"\tОхрана выключена (кнопкой «Охрана»)\n"_s), qPrintable(log()));
    QCOMPARE(camera().guardStateLabel()->text(), u"Охрана выключена"_s);
    QVERIFY(!camera().session().watching());
}

void TestGuardPage::theGuardComesBackAfterARestartWithoutAPicture()
{
    IniFile ini(m_folder->paths().IniFile);
    // On when the program ended, with a delay that is only for switching on at the computer.
    ini.writeBool(u"GUARD"_s, u"ON"_s, true);
    ini.writeInteger(u"GUARD"_s, u"ARMDELAY"_s, 300);
    startWindow();
    QTRY_VERIFY(camera().guardOn());
    QVERIFY(!camera().isVisible());
    QVERIFY(camera().stream().isRunning());
    // Watched alone: no preview.
    QVERIFY(!camera().stream().uses().preview);
    QVERIFY(!camera().captureWindow());
    QCOMPARE(camera().guard()->armingLeftMs(), 0);
    QVERIFY2(log().contains(u"\tОхрана включена (после перезапуска программы)\n"_s),
             qPrintable(log()));
    QTRY_VERIFY_WITH_TIMEOUT(!pictures().isEmpty(), 10000);

    // Looking at the picture meanwhile takes nothing from the guard.
    ClickTab(m_window->topPages(), kTopPage);
    ClickTab(m_window->subPages(kTopPage), kCameraPage);
    camera().switchOn();
    QVERIFY(camera().stream().uses().preview && camera().stream().uses().watcher);
    QTRY_VERIFY(!camera().captureWindow()->pixmap().isNull());
    const int watched = camera().guard()->framesWatched();
    QTRY_VERIFY(camera().guard()->framesWatched() > watched + 3);
    // Leaving the page leaves the guard's camera on.
    ClickTab(m_window->subPages(kTopPage), kPadPage);
    QVERIFY(camera().stream().isRunning());
    QVERIFY(!camera().stream().uses().preview);
}

void TestGuardPage::aCameraGoneWhileGuardingIsToldOnceAndAgainWhenBack()
{
    IniFile ini(m_folder->paths().IniFile);
    ini.writeString(u"CAMERA"_s, u"Device"_s, u"/dev/no-such-camera"_s);
    startWindow();
    GuardService& guard = m_window->services().get<GuardService>();
    QVERIFY(guard.GuardAvailable());
    guard.SwitchGuard(true, u"по телефону, 201"_s);
    QVERIFY(guard.GuardOn());
    QCOMPARE(guard.GuardStateText(), u"Охрана включена, камера недоступна"_s);
    QCOMPARE(m_notifications.notices.size(), 1);
    QVERIFY2(m_notifications.notices.first().startsWith(
                 u"Охрана: Камера недоступна, новая попытка каждые 30 с: Камера "
                 "«/dev/no-such-camera» не включилась"_s),
             qPrintable(m_notifications.notices.first()));
    QVERIFY2(camera().guardStateLabel()->text().startsWith(
                 u"Охрана включена, камера недоступна: Камера «/dev/no-such-camera»"_s),
             qPrintable(camera().guardStateLabel()->text()));
    // Tried again every 30 s, not told again.
    QVERIFY(camera().session().retryTimer().isActive());
    camera().session().retry();
    camera().session().retry();
    QCOMPARE(m_notifications.notices.size(), 1);
    // Plugged in again.
    ini.writeString(u"CAMERA"_s, u"Device"_s, u"videotestsrc"_s);
    camera().session().retry();
    QCOMPARE(m_notifications.notices.size(), 2);
    QCOMPARE(m_notifications.notices.last(), u"Охрана: Камера снова работает"_s);
    QCOMPARE(guard.GuardStateText(), u"Охрана включена"_s);
    const QString logged = log();
    QCOMPARE(logged.count(u"\tКамера недоступна"_s), 1);
    QCOMPARE(logged.count(u"\tКамера снова работает"_s), 1);
    QVERIFY2(logged.contains(u"\tОхрана включена (по телефону, 201)\n"_s), qPrintable(logged));
}

QTEST_MAIN(TestGuardPage)
#include "tst_guardpage.moc"
