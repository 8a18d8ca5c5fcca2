// SPDX-License-Identifier: GPL-3.0-or-later
// The program as real processes: one copy at a time, SIGTERM closing it the normal way, and the
// installed program keeping its data in the user's folder.
#include "platform/ini/IniFile.h"
#include "support/SipPeers.h"
#include "support/TestDataFolder.h"
#include "telephony/MessageInfo.h"
#include "telephony/engine/WaveFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

class TestProgram : public QObject {
    Q_OBJECT

private slots:
    void init();
    void secondStartIsRefusedWhileTheFirstRuns();
    void installedProgramKeepsItsDataInTheUserFolder();
    void aStartAtLoginRunsAndEndsCleanly();
    void aMessageSurvivesAKill();

private:
    // Starts a program with its own runtime and home folders, offscreen.
    std::unique_ptr<QProcess> start(const QString& program, const QStringList& arguments = {});
    static bool waitForLine(QProcess& process, const QByteArray& line, int ms);

    std::unique_ptr<TestDataFolder> m_folder;
};

void TestProgram::init()
{
    m_folder = std::make_unique<TestDataFolder>();
    QDir(m_folder->path()).mkpath(QStringLiteral("run"));
    QFile::setPermissions(m_folder->filePath(QStringLiteral("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QDir(m_folder->path()).mkpath(QStringLiteral("home"));
}

std::unique_ptr<QProcess> TestProgram::start(const QString& program, const QStringList& arguments)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"),
                       m_folder->filePath(QStringLiteral("run")));
    environment.insert(QStringLiteral("HOME"), m_folder->filePath(QStringLiteral("home")));
    environment.remove(QStringLiteral("XDG_DATA_HOME"));
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->start(program, arguments);
    return process;
}

bool TestProgram::waitForLine(QProcess& process, const QByteArray& line, int ms)
{
    QByteArray seen;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        process.waitForReadyRead(200);
        seen += process.readAllStandardOutput();
        if (seen.contains(line))
            return true;
        if (process.state() == QProcess::NotRunning)
            return false;
    }
    return false;
}

void TestProgram::secondStartIsRefusedWhileTheFirstRuns()
{
    // A portable copy of the program: its own folder holds its data.
    const QString program = m_folder->filePath(QStringLiteral("app/mydvorlin"));
    QDir().mkpath(m_folder->filePath(QStringLiteral("app")));
    QVERIFY(QFile::copy(QStringLiteral(AUTOANSWER), program));

    auto first = start(program);
    QVERIFY2(waitForLine(*first, "RUNNING", 30000), first->readAllStandardError().constData());

    auto second = start(program, {u"--expect"_s, u"The program is already started."_s});
    QVERIFY(second->waitForFinished(30000));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QVERIFY2(second->exitCode() == 0, second->readAllStandardError().constData());
    const QByteArray said = second->readAllStandardOutput();
    QVERIFY2(said.contains("MESSAGE|The program is already started.|Press button OK"),
             said.constData());
    QVERIFY(!said.contains("RUNNING"));
    QCOMPARE(first->state(), QProcess::Running);

    // SIGTERM closes the first copy the normal way: its closing steps run.
    first->terminate();
    QVERIFY(first->waitForFinished(30000));
    QCOMPARE(first->exitStatus(), QProcess::NormalExit);
    QVERIFY2(first->exitCode() == 0, first->readAllStandardError().constData());
    QCOMPARE(IniFile(m_folder->filePath(QStringLiteral("app/dvorlin.ini")))
                 .readInteger(QStringLiteral("PAGES"), QStringLiteral("PAGE0"), -1),
             0);

    // Now a new start succeeds.
    auto third = start(program);
    QVERIFY2(waitForLine(*third, "RUNNING", 30000), third->readAllStandardError().constData());
    third->terminate();
    QVERIFY(third->waitForFinished(30000));
    QVERIFY2(third->exitCode() == 0, third->readAllStandardError().constData());
}

void TestProgram::installedProgramKeepsItsDataInTheUserFolder()
{
    const QString prefix = m_folder->filePath(QStringLiteral("prefix"));
    QProcess install;
    install.start(QStringLiteral("cmake"), {QStringLiteral("--install"), QStringLiteral(BUILD_DIR),
                                            QStringLiteral("--prefix"), prefix});
    QVERIFY(install.waitForFinished(120000));
    QVERIFY2(install.exitCode() == 0, install.readAllStandardError().constData());
    for (const char* file :
         {"bin/mydvorlin", "share/applications/mydvorlin.desktop",
          "share/icons/hicolor/scalable/apps/mydvorlin.svg", "share/MyDvorlin/Skins/Retro.qss"})
        QVERIFY2(QFile::exists(prefix + u'/' + QString::fromLatin1(file)), file);

    auto program = start(prefix + QStringLiteral("/bin/mydvorlin"));
    const QString data = m_folder->filePath(QStringLiteral("home/.local/share/MyDvorlin"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(data + QStringLiteral("/BASE/event.dbf")), 30000);
    QVERIFY(QFile::exists(data + QStringLiteral("/Skins/Retro.qss")));
    QVERIFY(QFile::exists(data + QStringLiteral("/dvorlin.dbf")));
    program->terminate();
    QVERIFY(program->waitForFinished(30000));
    QCOMPARE(program->exitCode(), 0);
    // Nothing was written beside the installed program.
    QCOMPARE(QDir(prefix + QStringLiteral("/bin"))
                 .entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("mydvorlin")});
}

void TestProgram::aStartAtLoginRunsAndEndsCleanly()
{
    const QString program = m_folder->filePath(QStringLiteral("app/mydvorlin"));
    QDir().mkpath(m_folder->filePath(QStringLiteral("app")));
    QVERIFY(QFile::copy(QStringLiteral(AUTOANSWER), program));
    IniFile ini(m_folder->filePath(QStringLiteral("app/dvorlin.ini")));
    QVERIFY(ini.writeInteger(QStringLiteral("PAGES"), QStringLiteral("PAGE0"), 3));

    // With no desktop tray here the window comes up minimized; the program runs as ever.
    auto atLogin = start(program, {QStringLiteral("--minimized")});
    QVERIFY2(waitForLine(*atLogin, "RUNNING", 30000), atLogin->readAllStandardError().constData());
    QTRY_VERIFY_WITH_TIMEOUT(
        QFile::exists(m_folder->filePath(QStringLiteral("app/BASE/event.dbf"))), 30000);
    atLogin->terminate();
    QVERIFY(atLogin->waitForFinished(30000));
    QCOMPARE(atLogin->exitStatus(), QProcess::NormalExit);
    QVERIFY2(atLogin->exitCode() == 0, atLogin->readAllStandardError().constData());
    // Its closing steps ran: the page memory was written back.
    QCOMPARE(ini.readInteger(QStringLiteral("PAGES"), QStringLiteral("PAGE0"), -1), 3);
    QCOMPARE(ini.readInteger(QStringLiteral("PAGES"), QStringLiteral("PAGE1"), -1), 0);
}

void TestProgram::aMessageSurvivesAKill()
{
    // The program answering on its own, as it was left: a caller speaks for ten seconds and
    // more, and six seconds into the message the program is killed.
    const QString folder = m_folder->filePath(u"app/"_s);
    const QString program = folder + u"mydvorlin"_s;
    QDir().mkpath(folder);
    QVERIFY(QFile::copy(QStringLiteral(AUTOANSWER), program));
    const int port = FreeLocalPort();
    QVERIFY(PrepareTelephoneFolder(folder + u"dvorlin.ini"_s, folder + u"WAV/"_s, u"Direct IP"_s,
                                   port));
    IniFile(folder + u"dvorlin.ini"_s).writeInteger(u"PHONE"_s, u"ANSWERMODE"_s, 1);
    auto first = start(program);
    QVERIFY2(waitForLine(*first, "RUNNING", 30000), first->readAllStandardError().constData());

    BaresipPeer caller;
    BaresipPeer::Options options;
    options.user = u"201"_s;
    options.source = m_folder->filePath(u"caller.wav"_s);
    QVERIFY(WriteTestWave(options.source, ToneSamples(440, 60000)));
    QVERIFY(caller.start(options));
    QVERIFY(caller.command(u"dial"_s, u"sip:line@127.0.0.1:%1"_s.arg(port)));
    const QDir tel(folder + u"TEL"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!tel.entryList({u"*.wav.part"_s}, QDir::Files).isEmpty(), 20000);
    QTest::qWait(6000);
    first->kill();
    QVERIFY(first->waitForFinished(10000));
    QCOMPARE(first->exitStatus(), QProcess::CrashExit);
    caller.stop();

    // Started again, it finds the message as far as it came.
    auto second = start(program);
    QVERIFY2(waitForLine(*second, "RUNNING", 30000), second->readAllStandardError().constData());
    const QStringList messages = tel.entryList({u"Call*.wav"_s}, QDir::Files);
    QCOMPARE(messages.size(), 1);
    const QString wave = tel.filePath(messages.first());
    QVERIFY2(WaveSeconds(wave) >= 5, qPrintable(QString::number(WaveSeconds(wave))));
    const std::optional<MessageInfo> info = ReadMessageInfo(wave);
    QVERIFY(info);
    QVERIFY(info->interrupted);
    QVERIFY(!info->played);
    QCOMPARE(info->number, u"201"_s);
    QVERIFY(tel.entryList({u"*.part"_s}, QDir::Files).isEmpty());
    second->terminate();
    QVERIFY(second->waitForFinished(30000));
    QVERIFY2(second->exitCode() == 0, second->readAllStandardError().constData());
}

QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
