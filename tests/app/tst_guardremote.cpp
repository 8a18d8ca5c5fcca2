// SPDX-License-Identifier: GPL-3.0-or-later
// The camera's guard while the owner is away, from the program itself: the owner phoning home
// (baresip as the caller) switches it with 9 after the password and hears it confirmed, and *3
// says its state with the outputs'; the pictures of an event reach the owner's mailbox through a
// real postfix into a real dovecot, once a gap however long someone walks about, with what waited
// in the next mail.
#include "app/TMyDvorlin.h"
#include "homecontrol/CameraPage.h"
#include "homecontrol/PadPage.h"
#include "homecontrol/engine/CameraGuard.h"
#include "mail/MailModule.h"
#include "mail/engine/MailMessage.h"
#include "platform/audio/SoundCard.h"
#include "platform/dbf/TableLayer.h"
#include "platform/ini/IniFile.h"
#include "support/MailServers.h"
#include "support/ScriptedPrompter.h"
#include "support/SipPeers.h"
#include "support/TestClock.h"
#include "support/TestDataFolder.h"
#include "telephony/AnsweringMachine.h"
#include "telephony/TelephonyModule.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

class TestGuardRemote : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void theOwnerSwitchesTheGuardByTelephone();
    void picturesReachTheOwnersMailboxOnceAGap();

private:
    void startWindow();
    CameraPage& camera() { return *m_window->findChild<CameraPage*>(); }
    QString log() const
    {
        QFile file(m_folder->paths().AppFolder + u"CAM/events.log"_s);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    bool said(const QString& phrase) const
    {
        return std::any_of(m_statuses.cbegin(), m_statuses.cend(), [&](const QString& status) {
            return status.startsWith(u"Говорю: «"_s + phrase);
        });
    }
    // The JPEG attachments of a mail, decoded.
    QList<QImage> pictures(const QByteArray& mail, QStringList* names) const;

    std::unique_ptr<TestDataFolder> m_folder;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    std::unique_ptr<TMyDvorlin> m_window;
    QStringList m_statuses;
};

void TestGuardRemote::init()
{
    m_folder = std::make_unique<TestDataFolder>();
    m_prompter = std::make_unique<ScriptedPrompter>();
    m_statuses.clear();
    SoundDevices devices;
    devices.sink = u"fakesink sync=false"_s;
    SoundDevices::install(devices);
    IniFile ini(m_folder->paths().IniFile);
    ini.writeInteger(u"CAMERA"_s, u"Width"_s, 320);
    ini.writeInteger(u"CAMERA"_s, u"Height"_s, 240);
    ini.writeString(u"CAMERA"_s, u"FrameRate"_s, u"30/1"_s);
}

void TestGuardRemote::cleanup()
{
    m_window.reset();
    const QStringList problems = m_prompter->problems();
    m_prompter.reset();
    m_folder.reset();
    SoundDevices::install(SoundDevices());
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
}

void TestGuardRemote::startWindow()
{
    m_window =
        std::make_unique<TMyDvorlin>(m_folder->paths(), m_folder->filePath(u"key/secret.key"_s));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_window->idle();
}

QList<QImage> TestGuardRemote::pictures(const QByteArray& mail, QStringList* names) const
{
    QList<QImage> images;
    for (const MailPart& part : ParseMailMessage(mail)) {
        if (!part.attachment)
            continue;
        *names << part.fileName;
        QImage image;
        image.loadFromData(part.content, "JPEG");
        images << image;
    }
    return images;
}

void TestGuardRemote::theOwnerSwitchesTheGuardByTelephone()
{
    const int port = FreeLocalPort();
    QVERIFY(PrepareTelephoneFolder(m_folder->paths().IniFile, m_folder->paths().WavFolder,
                                   u"Direct IP"_s, port));
    // A still picture: nothing moves while the owner listens.
    IniFile(m_folder->paths().IniFile).writeString(u"CAMERA"_s, u"Device"_s, u"videotestsrc"_s);
    IniFile(m_folder->paths().IniFile)
        .writeString(u"PULT"_s, u"PORTDEVICE"_s, m_folder->filePath(u"outputs.reg"_s));
    startWindow();
    connect(m_window->module<TelephonyModule>()->machine(), &AnsweringMachine::statusChanged, this,
            [this](const QString& status) { m_statuses << status; });
    m_window->findChild<QLineEdit*>(u"PhonePWD1"_s)->setText(u"1234"_s);
    m_window->findChild<PadPage*>()->phoneMenuAction()->trigger();

    BaresipPeer caller;
    BaresipPeer::Options options;
    options.user = u"201"_s;
    options.source = m_folder->filePath(u"caller.wav"_s);
    QVERIFY(WriteTestWave(options.source, std::vector<int16_t>(8000 * 60)));
    QVERIFY(caller.start(options));
    QVERIFY(caller.command(u"dial"_s, u"sip:line@127.0.0.1:%1"_s.arg(port)));
    QTRY_VERIFY_WITH_TIMEOUT(m_statuses.count(u"Menu Auto Answer"_s) == 2, 15000);
    // Before the password, 9 does nothing to the guard.
    caller.typeKeys(u"9"_s);
    QTest::qWait(1500);
    QVERIFY(!camera().guardOn());
    caller.typeKeys(u"#1234#"_s);
    QTRY_VERIFY2_WITH_TIMEOUT(said(u"У вас нет новых сообщений»"_s),
                              qPrintable(m_statuses.join(u" | "_s)), 15000);
    QTest::qWait(2500);

    caller.typeKeys(u"9"_s);
    QTRY_VERIFY2_WITH_TIMEOUT(said(u"Охрана включена»"_s), qPrintable(m_statuses.join(u" | "_s)),
                              10000);
    QVERIFY(camera().guardOn());
    // At once, and the camera watched without a picture on the screen.
    QCOMPARE(camera().guard()->armingLeftMs(), 0);
    QVERIFY(camera().stream().isRunning() && !camera().stream().uses().preview);
    QVERIFY2(log().contains(u"\tОхрана включена (по телефону, 201"_s), qPrintable(log()));
    QTest::qWait(2500);

    // The state of every output, and the guard's last.
    caller.typeKeys(u"*3"_s);
    QTRY_VERIFY2_WITH_TIMEOUT(said(u"Включить свет в гостинной: выключено. "_s),
                              qPrintable(m_statuses.join(u" | "_s)), 10000);
    QVERIFY2(said(u"Включить свет в гостинной: выключено. Включить свет на кухне: выключено. "
                  "Включить телевизор: выключено. Включить музыкальный центр: выключено. Покормить "
                  "рыбок: выключено. Включить свет во дворе дома: выключено. Включить климат "
                  "контроль: выключено. Включить серену: выключено. Охрана включена»"_s),
             qPrintable(m_statuses.join(u" | "_s)));
    QTest::qWait(2000);

    caller.typeKeys(u"9"_s);
    QTRY_VERIFY2_WITH_TIMEOUT(said(u"Охрана выключена»"_s), qPrintable(m_statuses.join(u" | "_s)),
                              10000);
    QVERIFY(!camera().guardOn());
    QVERIFY(!camera().stream().isRunning());
    QTest::qWait(2000);
    QVERIFY(caller.command(u"hangup"_s));
    QTRY_VERIFY_WITH_TIMEOUT(caller.eventCount(u"CALL_CLOSED"_s) == 1, 10000);
    QVERIFY2(log().contains(u"\tОхрана выключена (по телефону, 201"_s), qPrintable(log()));
    // What the caller heard: besides the greeting (0.5 s) and the beep (0.25 s), seconds of
    // speech.
    QTRY_VERIFY_WITH_TIMEOUT(!caller.heard().empty(), 5000);
    const std::vector<int16_t> heard = caller.heard();
    const double loudSeconds = LoudSeconds(heard);
    QVERIFY2(loudSeconds > 0.75 + 3, qPrintable(QString::number(loudSeconds)));
}

void TestGuardRemote::picturesReachTheOwnersMailboxOnceAGap()
{
    DovecotServer dovecot;
    PostfixServer postfix;
    QString error;
    QVERIFY2(dovecot.start({}, &error), qPrintable(error));
    QVERIFY2(postfix.start(dovecot, {}, &error), qPrintable(error));
    TestClock clock(QDateTime::currentDateTime());
    // One mailbox, sending through the test's postfix, which has no TLS.
    const DataPaths paths = m_folder->paths();
    IniFile ini(paths.IniFile);
    ini.writeString(u"MAIL"_s, u"OUT:owner@test"_s, u"NONE"_s);
    {
        dbf::DbfTable table;
        QVERIFY2(
            dbf::OpenTable(table, paths.MailCfgTable, QString(), &MailConfigTableLayout(), &error),
            qPrintable(error));
        QVERIFY(table.append() && table.setString(u"EMAIL"_s, u"owner@test"_s) &&
                table.setString(u"HOSTOUT"_s, u"127.0.0.1"_s) &&
                table.setString(u"PORTOUT"_s, QString::number(postfix.port())) && table.post());
        dbf::CloseTable(table);
    }
    // Someone walks about in front of the camera all the time; pictures go to the owner.
    ini.writeString(u"CAMERA"_s, u"Device"_s, u"videotestsrc:ball"_s);
    ini.writeBool(u"GUARD"_s, u"MAIL"_s, true);
    ini.writeString(u"GUARD"_s, u"ADDRESS"_s, u"owner@test"_s);
    ini.writeInteger(u"GUARD"_s, u"PICTURES"_s, 2);
    startWindow();
    m_window->services().get<GuardService>().SwitchGuard(true, u"тест"_s);

    QVERIFY2(dovecot.waitForMessages(1, 30000), qPrintable(postfix.log() + log()));
    const QByteArray first = dovecot.messages().first();
    const MailHeaders headers = ParseMailHeaders(first);
    QVERIFY2(
        headers.subject.startsWith(u"Охрана: движение "_s + clock.now().toString(u"dd.MM.yyyy"_s)),
        qPrintable(headers.subject));
    QStringList names;
    const QList<QImage> images = pictures(first, &names);
    QCOMPARE(images.size(), 2);
    for (const QImage& image : images)
        QCOMPARE(image.size(), QSize(320, 240));
    QVERIFY2(names.first().endsWith(u"_1.jpg"_s) && names.last().endsWith(u"_2.jpg"_s),
             qPrintable(names.join(u", "_s)));
    // The pictures stay in CAM/.
    QVERIFY(QFile::exists(paths.AppFolder + u"CAM/"_s + names.first()));

    // More events in the gap: no more mail meanwhile.
    CameraGuard& guard = *camera().guard();
    const int events = guard.events();
    QTRY_VERIFY_WITH_TIMEOUT(guard.events() >= events + 2, 15000);
    QTest::qWait(1000);
    MailModule& mail = *m_window->module<MailModule>();
    QVERIFY(mail.outbox().entries().isEmpty());
    QCOMPARE(dovecot.messages().size(), 1);
    QVERIFY(guard.mailTimer().isActive());
    // The gap is over: what waited goes in one mail.
    clock.advanceSeconds(61);
    guard.mailTick();
    QVERIFY2(dovecot.waitForMessages(2, 30000), qPrintable(postfix.log() + log()));
    const QByteArray second = dovecot.messages().at(1);
    QVERIFY2(ParseMailHeaders(second).subject.contains(u" и ещё "_s),
             qPrintable(ParseMailHeaders(second).subject));
    names.clear();
    const QList<QImage> later = pictures(second, &names);
    QVERIFY(later.size() >= 4 && later.size() <= CameraGuard::kMailPictures);
    for (const QImage& image : later)
        QVERIFY(!image.isNull());
    m_window->services().get<GuardService>().SwitchGuard(false, u"тест"_s);
    QCOMPARE(log().count(u"\tПисьмо на owner@test: "_s), 2);
}

QTEST_MAIN(TestGuardRemote)
#include "tst_guardremote.moc"
