// SPDX-License-Identifier: GPL-3.0-or-later
// Listening to Internet radio on the "Радио" page against real servers on 127.0.0.1: icecast2 fed
// by a source client that encodes MP3 as it plays, playlists it serves, and tinyproxy.
#include "media/RadioPage.h"
#include "media/RadioTuner.h"
#include "platform/audio/SoundCard.h"
#include "platform/text/TextCodec.h"
#include "support/MailServers.h"
#include "support/RadioServers.h"
#include "support/ScriptedPrompter.h"
#include "support/TestDataFolder.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace {

// An upper limit, not a delay: the QTRY macros poll and go on as soon as the condition holds, so
// the long limit costs time only when something fails.
constexpr int kPlayTimeoutMs = 30000;

} // namespace

class TestRadioStream : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void stationShowsNameBitRateAndEachTitle();
    void icyTitlesAreShownAsSent();
    void playlistsPlayTheirFirstStream_data();
    void playlistsPlayTheirFirstStream();
    void proxyIsUsedUnlessDirect();
    void badAddressShowsTheErrorCode_data();
    void badAddressShowsTheErrorCode();
    void secondOpenWhileConnectingBeeps();
    void closeStopsAndOpenPlaysAgain();
    void closingDuringASlowPlaylistLeavesNothingBehind();

private:
    void listen(const QString& address);
    // Index 0 holds the bit rate, 1 the station name or "not playing", and 2 the current title.
    QString line(int index) const { return m_page->infoLine(index)->text(); }

    IcecastServer m_icecast;
    std::unique_ptr<TestDataFolder> m_folder;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    std::unique_ptr<RadioPage> m_page;
    int m_beeps = 0;
};

void TestRadioStream::initTestCase()
{
    // No sound card here: the sound goes to a sink that keeps time as one would.
    SoundDevices devices;
    // With sync=true GStreamer's fakesink holds back each buffer until the clock reaches its time,
    // so the stream runs at its real pace instead of as fast as data arrives.
    devices.sink = u"fakesink sync=true"_s;
    SoundDevices::install(devices);
    QString error;
    QVERIFY2(m_icecast.start(&error), qPrintable(error));
}

// Qt Test calls this before every test function and again for each data row, so no station, proxy
// setting or beep count carries over.
void TestRadioStream::init()
{
    m_folder = std::make_unique<TestDataFolder>();
    m_prompter = std::make_unique<ScriptedPrompter>();
    m_page = std::make_unique<RadioPage>();
    m_beeps = 0;
    m_page->setBeep([this] { ++m_beeps; });
}

void TestRadioStream::cleanup()
{
    // The page goes first, while the prompter and the folder it worked with still exist. The
    // problems are copied out before the prompter is destroyed, and checked last because a failing
    // QVERIFY2 returns at once and would skip the resets.
    m_page.reset();
    const QStringList problems = m_prompter->problems();
    m_prompter.reset();
    m_folder.reset();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
}

// Puts the address into the only station row and presses Open.
void TestRadioStream::listen(const QString& address)
{
    const QString path = m_folder->filePath(u"dvorlin.fm"_s);
    m_folder->write(u"dvorlin.fm"_s, (u"2\r\n2\r\nСтанция\r\n"_s + address + u"\r\n"_s).toUtf8());
    m_page->loadStations(path);
    // The station sits at row 1, not 0. openStation() takes no address, so the row has to be
    // chosen before it is called.
    m_page->setCurrentRow(1);
    m_page->openStation();
}

void TestRadioStream::stationShowsNameBitRateAndEachTitle()
{
    // Attached before listen(), or the first Connecting update would be missed.
    QSignalSpy updates(m_page->tuner(), &RadioTuner::update);
    listen(m_icecast.streamUrl());
    QTRY_VERIFY_WITH_TIMEOUT(m_page->tuner()->isPlaying(), kPlayTimeoutMs);
    QCOMPARE(line(1), QString::fromUtf8(IcecastServer::kStationName));
    QCOMPARE(line(0), u"bitrate: %1"_s.arg(IcecastServer::kBitRate));

    // Connecting first, then the server's status line and the buffering, in that order.
    QList<int> codes;
    // Argument 0 of the signal is the code and argument 1 its text.
    for (const QList<QVariant>& update : updates)
        codes << update.at(0).toInt();
    QVERIFY(!codes.isEmpty());
    QCOMPARE(codes.first(), int(RadioTuner::Connecting));
    const qsizetype status = codes.indexOf(RadioTuner::ServerStatus);
    // indexOf() gives -1 when no status came, and index 0 is already taken by Connecting, so this
    // one test covers both.
    QVERIFY(status > 0);
    QCOMPARE(updates.at(status).at(1).toString(), u"HTTP 200 OK"_s);
    QVERIFY(codes.indexOf(RadioTuner::Buffering) > status);
    // Compared with the last Buffering, not the first: for Connecting, ServerStatus, Buffering,
    // Buffering, StationName it checks 4 > 3. A missing name gives -1 and fails.
    QVERIFY(codes.indexOf(RadioTuner::StationName) > codes.lastIndexOf(RadioTuner::Buffering));

    QString error;
    // The semicolon matters because it also ends a field in the stream's ICY metadata, so a title
    // cut at the first one would show as "Second". Each title is awaited before the next replaces
    // it.
    for (const QString& title : {u"Первая песня"_s, u"Second; song"_s}) {
        QVERIFY2(m_icecast.setTitle(title, &error), qPrintable(error));
        QTRY_COMPARE_WITH_TIMEOUT(line(2), title, kPlayTimeoutMs);
    }
    QCOMPARE(line(1), QString::fromUtf8(IcecastServer::kStationName));
}

// A server of the test's own in the ICY form, as SHOUTcast sends: a title in Windows-1251, a
// block that ends in a bare "StreamTitle=" (GStreamer's ICY demuxer reads past the end of its
// copy of that one), and a title that looks like markup. Each title is shown as it was sent.
void TestRadioStream::icyTitlesAreShownAsSent()
{
    constexpr int kInterval = 16000;
    const QByteArray sound = m_icecast.sound();
    QVERIFY(sound.size() > 8 * kInterval);
    const auto block = [](const QByteArray& text) -> QByteArray {
        const qsizetype sixteens = (text.size() + 15) / 16;
        return char(sixteens) + text + QByteArray(sixteens * 16 - text.size(), '\0');
    };
    const QString cyrillic = u"Ария - Беспечный ангел"_s;
    const QString markup = u"<b>Песня</b>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;"_s;
    const QList<QByteArray> blocks = {
        block("StreamTitle='" + ToCp1251(cyrillic) + "';"),
        block("StreamTitle="),
        QByteArray(1, '\0'),
        QByteArray(1, '\0'),
        QByteArray(1, '\0'),
        block("StreamTitle='" + markup.toUtf8() + "';StreamUrl='';"),
    };
    // Five seconds of sound with the first blocks, then the rest with the last one.
    QByteArray first;
    QByteArray rest;
    for (qsizetype at = 0, n = 0; at < sound.size(); at += kInterval, ++n) {
        QByteArray& part = n < 5 ? first : rest;
        part += sound.mid(at, kInterval);
        if (at + kInterval <= sound.size())
            part += blocks.value(n, QByteArray(1, '\0'));
    }
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    QTcpSocket* client = nullptr;
    connect(&server, &QTcpServer::newConnection, this, [&] {
        client = server.nextPendingConnection();
        client->write("HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\nicy-name: Своя волна\r\n"
                      "icy-br: 128\r\nicy-metaint: " +
                      QByteArray::number(kInterval) + "\r\n\r\n" + first);
    });
    listen(u"http://127.0.0.1:%1/live"_s.arg(server.serverPort()));
    QTRY_VERIFY_WITH_TIMEOUT(m_page->tuner()->isPlaying(), kPlayTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(line(2), cyrillic, kPlayTimeoutMs);
    client->write(rest);
    QTRY_COMPARE_WITH_TIMEOUT(line(2), markup, kPlayTimeoutMs);
    // Shown as the text it is: markup would take the tags and entities for room of their own.
    QLabel* title = m_page->infoLine(2);
    QVERIFY(title->sizeHint().width() >= title->fontMetrics().horizontalAdvance(markup));
    QCOMPARE(line(1), u"Своя волна"_s);
}

// The pls row lists File2 ahead of File1, so the first entry there means the lowest number and not
// the first line.
void TestRadioStream::playlistsPlayTheirFirstStream_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("contents");
    // %1 is the stream, %2 an address that plays nothing: the first entry must be taken.
    QTest::newRow("pls") << u"list.pls"_s
                         << u"[playlist]\r\nNumberOfEntries=2\r\nFile2=%2\r\nFile1=%1\r\n"_s;
    // Lines starting with # have to be skipped to reach the address. This row ends its lines with
    // LF and the next one with CRLF.
    QTest::newRow("m3u") << u"list.m3u"_s << u"#EXTM3U\n#EXTINF:-1,Test\n%1\n%2\n"_s;
    QTest::newRow("m3u8") << u"list.m3u8"_s << u"%1\r\n%2\r\n"_s;
    QTest::newRow("asx") << u"list.asx"_s
                         << u"<ASX version=\"3.0\"><Entry><Ref href=\"%1\"/></Entry>"
                            "<Entry><Ref href=\"%2\"/></Entry></ASX>"_s;
}

void TestRadioStream::playlistsPlayTheirFirstStream()
{
    QFETCH(QString, name);
    QFETCH(QString, contents);
    const QString nowhere = m_icecast.url(u"/nothing.mp3"_s);
    // The two-argument arg() fills %1 and %2 in one pass, so a percent sign inside the first
    // address cannot be taken for a place marker.
    QVERIFY(m_icecast.addFile(name, contents.arg(m_icecast.streamUrl(), nowhere).toUtf8()));
    listen(m_icecast.url(u"/"_s + name));
    QTRY_VERIFY_WITH_TIMEOUT(m_page->tuner()->isPlaying(), kPlayTimeoutMs);
    QCOMPARE(line(1), QString::fromUtf8(IcecastServer::kStationName));
}

void TestRadioStream::proxyIsUsedUnlessDirect()
{
    ProxyServer proxy;
    QString error;
    QVERIFY2(proxy.start(u"listener"_s, u"secret"_s, &error), qPrintable(error));
    const QString mount = QString::fromUtf8(IcecastServer::kMount);

    m_page->proxyBox()->setText(u"listener:secret@127.0.0.1:%1"_s.arg(proxy.port()));
    listen(m_icecast.streamUrl());
    QTRY_VERIFY_WITH_TIMEOUT(m_page->tuner()->isPlaying(), kPlayTimeoutMs);
    QVERIFY2(proxy.requestsFor(mount) >= 1, qPrintable(proxy.log()));
    // Opening a station may take more than one request, so the count is kept as a baseline for the
    // direct connection below.
    const int throughProxy = proxy.requestsFor(mount);

    // Direct: the box still names the proxy, and nothing goes through it.
    m_page->directConnection()->setChecked(true);
    // The running stream came through the proxy, so it is closed and a new connection made for the
    // changed choice to show.
    m_page->closeStation();
    m_page->openStation();
    // Waiting for the end of connecting, not for playing, lets a failed attempt be reported at
    // once instead of after the full timeout.
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->tuner()->isConnecting(), kPlayTimeoutMs);
    QVERIFY(m_page->tuner()->isPlaying());
    QCOMPARE(proxy.requestsFor(mount), throughProxy);

    // A wrong password is refused by the proxy: the stream does not play.
    m_page->directConnection()->setChecked(false);
    m_page->proxyBox()->setText(u"listener:wrong@127.0.0.1:%1"_s.arg(proxy.port()));
    m_prompter->pressButton(PromptButton::Ok);
    m_page->openStation();
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->tuner()->isConnecting(), kPlayTimeoutMs);
    QVERIFY(!m_page->tuner()->isPlaying());
    QCOMPARE(m_prompter->lastAsked().text, u"Can't play the stream\r\n(error code: 15)"_s);
}

void TestRadioStream::badAddressShowsTheErrorCode_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("code");
    QTest::newRow("nobody listens") << u"http://127.0.0.1:%1/radio"_s.arg(FreeTcpPort()) << 5;
    QTest::newRow("no such mount") << m_icecast.url(u"/nothing.mp3"_s) << 3;
    QTest::newRow("playlist of nothing")
        << m_icecast.url(u"/empty.pls"_s) << RadioStream::kNoStreamInPlaylist;
    // A list from the network that names a file of this computer opens nothing.
    QTest::newRow("playlist naming a local file")
        << m_icecast.url(u"/local.m3u"_s) << RadioStream::kNoStreamInPlaylist;
}

void TestRadioStream::badAddressShowsTheErrorCode()
{
    QFETCH(QString, address);
    QFETCH(int, code);
    QVERIFY(m_icecast.addFile(u"empty.pls"_s, "[playlist]\r\nNumberOfEntries=0\r\n"));
    const QString local = m_folder->filePath(u"local.mp3"_s);
    m_folder->write(u"local.mp3"_s, "not sound");
    QVERIFY(m_icecast.addFile(u"local.m3u"_s, QUrl::fromLocalFile(local).toEncoded() + "\n"));
    m_prompter->pressButton(PromptButton::Ok);
    listen(address);
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->tuner()->isConnecting(), kPlayTimeoutMs);
    QCOMPARE(m_prompter->asked().size(), 1);
    QCOMPARE(m_prompter->lastAsked().text,
             u"Can't play the stream\r\n(error code: %1)"_s.arg(code));
    QVERIFY(m_prompter->lastAsked().caption.isEmpty());
    QCOMPARE(line(1), u"not playing"_s);
    QVERIFY(!m_page->tuner()->isPlaying());
}

void TestRadioStream::secondOpenWhileConnectingBeeps()
{
    listen(m_icecast.streamUrl());
    // There is no wait after listen(), so the first connection is still being made.
    m_page->openStation();
    QCOMPARE(m_beeps, 1);
    QTRY_VERIFY_WITH_TIMEOUT(m_page->tuner()->isPlaying(), kPlayTimeoutMs);
    // Still one beep: the refused open did not come back later, and the first connection went on
    // undisturbed.
    QCOMPARE(m_beeps, 1);
}

void TestRadioStream::closeStopsAndOpenPlaysAgain()
{
    QString error;
    QVERIFY2(m_icecast.setTitle(u"Песня"_s, &error), qPrintable(error));
    listen(m_icecast.streamUrl());
    QTRY_VERIFY_WITH_TIMEOUT(m_page->tuner()->isPlaying(), kPlayTimeoutMs);
    m_page->closeStation();
    // Checked without polling: the tuner has to have stopped by the time closeStation() returns.
    QVERIFY(!m_page->tuner()->isPlaying());
    // The lines keep what they showed.
    QCOMPARE(line(1), QString::fromUtf8(IcecastServer::kStationName));
    // No row is chosen again, so closing must leave the current one in place.
    m_page->openStation();
    QTRY_VERIFY_WITH_TIMEOUT(m_page->tuner()->isPlaying(), kPlayTimeoutMs);
}

// A server that sends its playlist a byte at a time and never ends it: the station is closed
// while the list is still coming, and the bytes that come after it have somewhere to go (the
// sanitizers' build sees a write into freed memory otherwise).
void TestRadioStream::closingDuringASlowPlaylistLeavesNothingBehind()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    QList<QTcpSocket*> clients;
    connect(&server, &QTcpServer::newConnection, this, [&] {
        QTcpSocket* client = server.nextPendingConnection();
        clients << client;
        client->write("HTTP/1.0 200 OK\r\nContent-Type: audio/x-mpegurl\r\n\r\n");
    });
    QTimer dribble;
    connect(&dribble, &QTimer::timeout, this, [&] {
        for (QTcpSocket* client : std::as_const(clients))
            client->write("#");
    });
    dribble.start(5);
    listen(u"http://127.0.0.1:%1/slow.m3u"_s.arg(server.serverPort()));
    QTRY_VERIFY_WITH_TIMEOUT(!clients.isEmpty(), 10000);
    QTest::qWait(500);
    QVERIFY(m_page->tuner()->isConnecting());
    m_page->closeStation();
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->tuner()->isConnecting(), 10000);
    // The list goes on coming for a while after.
    QTest::qWait(500);
    QVERIFY(!m_page->tuner()->isPlaying());
    // And the page still plays a station after it.
    listen(m_icecast.streamUrl());
    QTRY_VERIFY_WITH_TIMEOUT(m_page->tuner()->isPlaying(), kPlayTimeoutMs);
}

// Supplies main() with a QApplication, which the page's widgets need. The moc file is included
// below because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestRadioStream)
#include "tst_radiostream.moc"
