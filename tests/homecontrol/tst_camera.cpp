// SPDX-License-Identifier: GPL-3.0-or-later
// The "Web-камера" page with GStreamer's test picture standing in for a camera: switching on and
// off, the picture in the panel, leaving the page and coming back, the still picture
// "Image.bmp", the choice of camera and format, and the status texts.
#include "homecontrol/CameraDialogs.h"
#include "homecontrol/CameraPage.h"
#include "platform/ini/IniFile.h"
#include "support/ScriptedPrompter.h"
#include "support/TestDataFolder.h"

#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <QtEndian>

using namespace Qt::Literals::StringLiterals;

namespace {

// An upper limit and not a delay: the wait ends as soon as the picture is there, and only a
// failing test takes the full ten seconds.
constexpr int kFrameTimeoutMs = 10000;

} // namespace

// init() gives each test a fresh folder, prompter and page, so settings and pictures never carry
// over. The tests switch the page through its own methods and watch three things: whether it is
// on, whether the stream runs, and what the capture window shows.
class TestCamera : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void switchingOnTwiceMakesOneCaptureWindow();
    void switchingOffDropsThePicture();
    void snapshotOverwritesImageBmp();
    void leavingAndReturningBringsThePictureBack();
    void withoutCameraThePanelStaysEmpty();
    void dialogsChooseCameraAndFormat();
    void dialogsAndSnapshotNeedTheCaptureWindow();

private:
    QString ini() const { return m_folder->filePath(u"MyDvorlin.ini"_s); }
    // Call this only with the page on and visible. It waits for a new frame, so calling it again
    // later in a test proves that the stream is still alive.
    bool pictureArrives() const;

    std::unique_ptr<TestDataFolder> m_folder;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    std::unique_ptr<CameraPage> m_page;
    // The status texts since init(), oldest first.
    QStringList m_status;
};

// The settings must be in the folder before the page is attached to it. The small format of 320 by
// 240 differs from the panel's size, which lets the tests tell the camera's picture from the
// scaled one.
void TestCamera::init()
{
    m_folder = std::make_unique<TestDataFolder>();
    m_folder->write(u"MyDvorlin.ini"_s, "[CAMERA]\r\nDevice=videotestsrc\r\nWidth=320\r\n"
                                        "Height=240\r\nFrameRate=30/1\r\n");
    m_prompter = std::make_unique<ScriptedPrompter>();
    m_page = std::make_unique<CameraPage>();
    m_page->attach(ini(), m_folder->path());
    m_status.clear();
    // The sink is set after attach(), so the list holds only what the page reports from here on.
    m_page->setStatusSink([this](const QString& text) { m_status << text; });
    m_page->resize(700, 560);
    // The page has to be visible, because hiding it stops the stream.
    m_page->show();
}

// The page goes first, while the folder and the prompter it works with still exist. The problems
// are copied out before the prompter is deleted, and checked last: a failed check returns at once
// and would leave the rest undone.
void TestCamera::cleanup()
{
    m_page.reset();
    const QStringList problems = m_prompter->problems();
    m_prompter.reset();
    m_folder.reset();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
}

// A frame of the camera reaches the capture window.
bool TestCamera::pictureArrives() const
{
    // The count is taken before waiting, so a frame shown earlier does not pass for a new one.
    const int before = m_page->stream().framesShown();
    // The wait keeps the event loop running, without which no frame could be delivered to the
    // window.
    return QTest::qWaitFor(
        [&] {
            // The window is tested first, since there is none while the page is off or hidden and
            // the last condition reads its pixmap.
            return m_page->captureWindow() && m_page->stream().framesShown() > before &&
                   !m_page->captureWindow()->pixmap().isNull();
        },
        kFrameTimeoutMs);
}

void TestCamera::switchingOnTwiceMakesOneCaptureWindow()
{
    m_page->switchOn();
    m_page->switchOn();
    QVERIFY(m_page->isOn());
    // The capture window is a QLabel in the panel, so counting labels shows that the second
    // switching on made no other.
    QCOMPARE(m_page->videoPanel()->findChildren<QLabel*>().size(), 1);
    QVERIFY(pictureArrives());
    // The window has the panel's size; the picture is scaled to it.
    QCOMPARE(m_page->captureWindow()->size(), m_page->videoPanel()->size());
    QCOMPARE(m_page->captureWindow()->pixmap().size(), m_page->videoPanel()->size());
    QCOMPARE(m_page->driverName(), u"Тестовое изображение"_s);
    // Looked for anywhere in the list, as other texts may follow it.
    QVERIFY2(m_status.contains(u"Изображение 320 × 240"_s), qPrintable(m_status.join(u" | ")));
}

void TestCamera::switchingOffDropsThePicture()
{
    m_page->switchOn();
    QVERIFY(pictureArrives());
    m_page->switchOff();
    QVERIFY(!m_page->isOn());
    QVERIFY(!m_page->captureWindow());
    QVERIFY(!m_page->stream().isRunning());
    QCOMPARE(m_status.last(), u"Камера отключена"_s);
    // Switching off a page that is off already must do no harm.
    m_page->switchOff();
    QVERIFY(!m_page->isOn());
}

void TestCamera::snapshotOverwritesImageBmp()
{
    const QString path = m_folder->filePath(u"Image.bmp"_s);
    // An older file lies in the way, so the snapshot has to replace it and not merely create one.
    m_folder->write(u"Image.bmp"_s, "an older picture");
    m_page->switchOn();
    QVERIFY(pictureArrives());
    QVERIFY(m_page->takeSnapshot());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // A Windows bitmap: "BM", the file's size, then the picture at the camera's format.
    QVERIFY(bytes.startsWith("BM"));
    // A bitmap stores its length in four little-endian bytes from offset 2. If it equals the real
    // size, the file is complete and nothing of the older one trails behind it.
    QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 2), quint32(bytes.size()));
    QImageReader reader(path);
    QCOMPARE(reader.format(), QByteArray("bmp"));
    // The still has the camera's 320 by 240, not the size to which the panel scales the picture.
    QCOMPARE(reader.read().size(), QSize(320, 240));
    // The preview goes on after the snapshot.
    QVERIFY(pictureArrives());
}

void TestCamera::leavingAndReturningBringsThePictureBack()
{
    m_page->switchOn();
    QVERIFY(pictureArrives());
    m_page->hide();
    QVERIFY(!m_page->captureWindow());
    QVERIFY(!m_page->stream().isRunning());
    // Hiding takes away the window and the stream but not the switch. The page stays on, and by
    // this it knows to start again when it is shown.
    QVERIFY(m_page->isOn());
    m_page->show();
    QVERIFY(pictureArrives());
    QCOMPARE(m_page->videoPanel()->findChildren<QLabel*>().size(), 1);
}

void TestCamera::withoutCameraThePanelStaysEmpty()
{
    // The setting changes after attach(), so it works only because the page reads the camera anew
    // when switched on.
    IniFile(ini()).writeString(u"CAMERA"_s, u"Device"_s, u"/dev/no-such-camera"_s);
    m_page->switchOn();
    // On means that the user has switched the camera on, not that a picture comes. The window is
    // made even without a stream, as it carries the explanation.
    QVERIFY(m_page->isOn());
    QVERIFY(m_page->captureWindow());
    QVERIFY(!m_page->stream().isRunning());
    QVERIFY(m_page->captureWindow()->pixmap().isNull());
    QVERIFY(!m_status.isEmpty());
    // The window says why it is empty, which sources there are, and where to choose one.
    const QString said = m_page->captureWindow()->text();
    QVERIFY2(said.startsWith(u"Камера «/dev/no-such-camera» не включилась: "_s), qPrintable(said));
    QVERIFY2(said.contains(u"«Тестовое изображение»"_s), qPrintable(said));
    QVERIFY2(said.contains(u"«Настроить видео-источник»"_s), qPrintable(said));
    // Without a frame there is nothing to save, and the snapshot says so by returning false.
    QVERIFY(!m_page->takeSnapshot());
    // The page is switched off first, so that the next switching on starts afresh with the changed
    // setting.
    m_page->switchOff();
    QVERIFY(!m_page->isOn());

    // With no camera chosen and none in the computer, the same, plainly.
    if (!ListCameras().isEmpty())
        return;
    IniFile(ini()).writeString(u"CAMERA"_s, u"Device"_s, QString());
    m_page->switchOn();
    QVERIFY2(m_page->captureWindow()->text().startsWith(u"Камера не найдена"_s),
             qPrintable(m_page->captureWindow()->text()));
}

void TestCamera::dialogsChooseCameraAndFormat()
{
    // Starting from a camera that fails makes sure the picture below can come only from the choice
    // made in the dialog.
    IniFile(ini()).writeString(u"CAMERA"_s, u"Device"_s, u"/dev/no-such-camera"_s);
    m_page->switchOn();
    // The test picture is always offered, after the computer's cameras.
    m_prompter->answerDialog([](QDialog& dialog) {
        // Casting to a reference throws if another dialog came up, so a wrong one cannot be
        // answered by mistake.
        auto& source = dynamic_cast<CameraSourceDialog&>(dialog);
        // With the test picture at the end, the last row is right however many cameras the
        // computer has.
        source.list()->setCurrentRow(source.list()->count() - 1);
        return int(QDialog::Accepted);
    });
    m_page->chooseSource();
    QCOMPARE(IniFile(ini()).readString(u"CAMERA"_s, u"Device"_s), u"videotestsrc"_s);
    // The page is not switched again here: choosing a source restarts the stream by itself.
    QVERIFY(pictureArrives());

    m_prompter->answerDialog([](QDialog& dialog) {
        auto& format = dynamic_cast<CameraFormatDialog&>(dialog);
        const QList<QListWidgetItem*> found =
            format.list()->findItems(u"640 × 480, 15 кадр/с"_s, Qt::MatchExactly);
        // If the format is not offered, the row is -1 and the dialog is cancelled. The settings
        // then stay at 320 and the check below fails, instead of some other format being accepted.
        const int row = found.isEmpty() ? -1 : format.list()->row(found.first());
        format.list()->setCurrentRow(row);
        return row >= 0 ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    m_page->chooseFormat();
    const IniFile settings(ini());
    QCOMPARE(settings.readInteger(u"CAMERA"_s, u"Width"_s, 0), 640);
    QCOMPARE(settings.readString(u"CAMERA"_s, u"FrameRate"_s), u"15/1"_s);
    QVERIFY(pictureArrives());
    // The file alone would not prove the change; the frame's own size shows that the running
    // stream took the new format.
    QCOMPARE(m_page->stream().lastFrame().size(), QSize(640, 480));
}

// The page is never switched on here. Both choices return without opening a dialog, and the
// refused snapshot leaves no file.
void TestCamera::dialogsAndSnapshotNeedTheCaptureWindow()
{
    m_page->chooseSource();
    m_page->chooseFormat();
    QVERIFY(!m_page->takeSnapshot());
    QVERIFY(m_prompter->asked().isEmpty());
    QVERIFY(!m_folder->exists(u"Image.bmp"_s));
}

// The page is a widget, so the tests need the full application.
QTEST_MAIN(TestCamera)
#include "tst_camera.moc"
