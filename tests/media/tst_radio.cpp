// SPDX-License-Identifier: GPL-3.0-or-later
// The radio's station grid and "dvorlin.fm": the file's lines, loading, new and delete, the two
// modes, damaged and Windows-1251 files; the media module's start-up step, which ends the
// program when the sound output cannot be made; playlists, proxies and the titles of ICY streams.
#include "core/AppState.h"
#include "core/Services.h"
#include "media/MediaModule.h"
#include "media/RadioPage.h"
#include "media/StationList.h"
#include "media/engine/IcyMetadata.h"
#include "media/engine/RadioStream.h"
#include "platform/audio/SoundCard.h"
#include "platform/text/TextCodec.h"
#include "support/ScriptedPrompter.h"
#include "support/TestDataFolder.h"

#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// Feeds small hand-written station files through the radio page and reads the result back from
// three places: the page's station list, its grid and the file itself. Most page tests write a
// file, load it, change rows or cells, save, and compare the lines on disk. List rows count the
// title row as row 0, so grid row n is list row n + 1 throughout. Each test function, and each
// data row of one, gets its own folder, prompter and page. The playlist, proxy and ICY tests call
// their parsers directly and do not touch that page.
class TestRadio : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void withoutFileSaveWritesOneEmptyStation();
    void threeStationsWriteEightLines();
    void oneRowLeavesOnlyTheTitleRow();
    void newMovesTheRowsDown();
    void deleteMovesTheRowsUp();
    void draggingARowMovesTheStation();
    void editingModeEditsInPlace();
    void damagedFileIsRefused();
    void countsBeyondAnyListAreRefused_data();
    void countsBeyondAnyListAreRefused();
    void lineBreakInAnEditedCellKeepsTheStationsApart();
    void windows1251FileIsRead();
    void startupEndsWithoutSoundOutput();
    void playlistFirstEntry_data();
    void playlistFirstEntry();
    void proxyText_data();
    void proxyText();
    void icyTitles_data();
    void icyTitles();
    void icyStreamInAnyPieces();

private:
    QString path() const { return m_folder->filePath(u"dvorlin.fm"_s); }
    QStringList savedLines() const;
    void writeStations(int count);

    // Members are destroyed from the last to the first, so the page goes before the prompter and
    // the folder, the same order cleanup() uses.
    std::unique_ptr<TestDataFolder> m_folder;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    std::unique_ptr<RadioPage> m_page;
};

void TestRadio::init()
{
    m_folder = std::make_unique<TestDataFolder>();
    m_prompter = std::make_unique<ScriptedPrompter>();
    m_page = std::make_unique<RadioPage>();
}

void TestRadio::cleanup()
{
    // Copied out first because the prompter is destroyed below. The check itself comes last:
    // QVERIFY2 returns from the function when it fails, and the resets would be skipped.
    const QStringList problems = m_prompter->problems();
    m_page.reset();
    m_prompter.reset();
    m_folder.reset();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
}

// QVERIFY cannot be used in a function that returns a value, so a missing file or a missing final
// line break comes back as a one-item marker list, which then shows up in the caller's failed
// comparison.
QStringList TestRadio::savedLines() const
{
    QFile file(path());
    if (!file.open(QIODevice::ReadOnly))
        return {u"<missing>"_s};
    const QByteArray bytes = file.readAll();
    if (!bytes.endsWith("\r\n"))
        return {u"<no CR LF at the end>"_s};
    // The final CR LF is cut off so that split() adds no empty item after the last line. Empty
    // cells still count: "2", "2" and two blank lines give four items.
    return QString::fromUtf8(bytes.chopped(2)).split(u"\r\n"_s);
}

// The file holds the column count, the row count, then two lines for each station. The row count
// includes the title row although its cells are not in the file, hence count + 1: three stations
// give "2", "4" and six more lines.
void TestRadio::writeStations(int count)
{
    QByteArray text = "2\r\n" + QByteArray::number(count + 1) + "\r\n";
    for (int i = 1; i <= count; ++i)
        text += "Станция " + QByteArray::number(i) + "\r\nhttp://127.0.0.1/" +
                QByteArray::number(i) + "\r\n";
    m_folder->write(u"dvorlin.fm"_s, text);
}

void TestRadio::withoutFileSaveWritesOneEmptyStation()
{
    // Nothing has been written to the folder yet, so this load meets no file. No error box is
    // scripted, as a missing list is an ordinary start.
    m_page->loadStations(path());
    QCOMPARE(m_page->grid()->columnCount(), 2);
    QCOMPARE(m_page->grid()->rowCount(), 1);
    QCOMPARE(m_page->grid()->horizontalHeaderItem(0)->text(), QString());
    QCOMPARE(m_page->grid()->columnWidth(0), 400);
    QCOMPARE(m_page->infoLine(1)->text(), u"not playing"_s);
    QVERIFY(m_page->saveStations());
    // The row count is 2 for the title row and the one empty station, whose name and address are
    // the two blank lines.
    QCOMPARE(savedLines(), QStringList({u"2"_s, u"2"_s, QString(), QString()}));
}

void TestRadio::threeStationsWriteEightLines()
{
    writeStations(3);
    m_page->loadStations(path());
    QCOMPARE(m_page->grid()->rowCount(), 3);
    // A list read from a file gets column titles and a 300-pixel first column; without a file the
    // titles are empty and the width is 400.
    QCOMPARE(m_page->grid()->horizontalHeaderItem(0)->text(), u"Станция"_s);
    QCOMPARE(m_page->grid()->horizontalHeaderItem(1)->text(), u"Волна"_s);
    QCOMPARE(m_page->grid()->columnWidth(0), 300);
    // Row 2 is counted in the list, so it is the second station, at grid row 1.
    m_page->setCurrentRow(2);
    m_page->refreshStatus();
    QCOMPARE(m_page->statusBar()->panel(2), u"Станция 2"_s);
    QVERIFY(m_page->saveStations());
    const QStringList lines = savedLines();
    QCOMPARE(lines.size(), 8);
    QCOMPARE(lines.mid(0, 4),
             QStringList({u"2"_s, u"4"_s, u"Станция 1"_s, u"http://127.0.0.1/1"_s}));
    QCOMPARE(lines.at(7), u"http://127.0.0.1/3"_s);
}

void TestRadio::oneRowLeavesOnlyTheTitleRow()
{
    // A row count of 1 covers the title row alone, so the list has one row and the grid none.
    m_folder->write(u"dvorlin.fm"_s, "2\r\n1\r\n");
    m_page->loadStations(path());
    QCOMPARE(m_page->grid()->rowCount(), 0);
    QCOMPARE(m_page->stations().rowCount(), 1);
}

void TestRadio::newMovesTheRowsDown()
{
    writeStations(5);
    m_page->loadStations(path());
    m_page->setCurrentRow(2);
    // The new row takes the current place, list row 2, and stays current. Stations 2 to 5 move to
    // list rows 3 to 6, and station 2 is then at grid row 2.
    m_page->newRow();
    QCOMPARE(m_page->grid()->rowCount(), 6);
    QCOMPARE(m_page->currentRow(), 2);
    QCOMPARE(m_page->stations().cell(1, 0), u"Станция 1"_s);
    QCOMPARE(m_page->stations().cell(2, 0), QString());
    QCOMPARE(m_page->stations().cell(2, 1), QString());
    for (int i = 2; i <= 5; ++i)
        QCOMPARE(m_page->stations().cell(i + 1, 0), u"Станция %1"_s.arg(i));
    QCOMPARE(m_page->grid()->item(2, 0)->text(), u"Станция 2"_s);
}

void TestRadio::deleteMovesTheRowsUp()
{
    writeStations(3);
    m_page->loadStations(path());
    m_page->setCurrentRow(1);
    // Station 2 moves up into row 1. The two deletes further down work on whatever is current by
    // then, taking the list from three rows to the title row alone.
    m_page->deleteRow();
    QCOMPARE(m_page->stations().rowCount(), 3);
    QCOMPARE(m_page->stations().cell(1, 0), u"Станция 2"_s);
    // The only station row can go too: the file then holds only the counts.
    m_page->deleteRow();
    m_page->deleteRow();
    QCOMPARE(m_page->stations().rowCount(), 1);
    QVERIFY(m_page->saveStations());
    QCOMPARE(savedLines(), QStringList({u"2"_s, u"1"_s}));
}

void TestRadio::draggingARowMovesTheStation()
{
    writeStations(4);
    m_page->loadStations(path());
    // Station 1 dragged by its header below station 3.
    QHeaderView* header = m_page->grid()->verticalHeader();
    // Moves the section at place 0 to place 2, as a mouse drag of the header would. Station 1 ends
    // up third, at list row 3, and is the current row.
    header->moveSection(0, 2);
    QStringList names;
    for (int row = 1; row < m_page->stations().rowCount(); ++row)
        names << m_page->stations().cell(row, 0);
    QCOMPARE(names, QStringList({u"Станция 2"_s, u"Станция 3"_s, u"Станция 1"_s, u"Станция 4"_s}));
    QCOMPARE(m_page->grid()->item(2, 0)->text(), u"Станция 1"_s);
    QCOMPARE(m_page->currentRow(), 3);
    // The header must be back in its natural order after the drag, with the contents moved
    // instead. If sections stayed swapped, grid row n would no longer be list row n + 1.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(header->logicalIndex(i), i);
    QVERIFY(m_page->saveStations());
    // The first two lines are the counts, so mid(2, 2) is the first station's name and address.
    QCOMPARE(savedLines().mid(2, 2), QStringList({u"Станция 2"_s, u"http://127.0.0.1/2"_s}));
}

void TestRadio::editingModeEditsInPlace()
{
    writeStations(2);
    m_page->loadStations(path());
    QVERIFY(!m_page->isEditing());
    QCOMPARE(m_page->grid()->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(m_page->grid()->selectionBehavior(), QAbstractItemView::SelectRows);
    m_page->setEditing(true);
    QCOMPARE(m_page->grid()->selectionBehavior(), QAbstractItemView::SelectItems);
    // Setting an item's text signals a change just as typing into the cell does. Grid row 1 is
    // list row 2.
    m_page->grid()->item(1, 1)->setText(u"http://example.org/stream.pls"_s);
    QCOMPARE(m_page->stations().cell(2, 1), u"http://example.org/stream.pls"_s);
}

void TestRadio::damagedFileIsRefused()
{
    // Both counts are words, so the file is refused with an error box and must stay byte for byte
    // as it was; the user may still want to repair it by hand.
    const QByteArray damaged = "two\r\nmany\r\nname\r\n";
    m_folder->write(u"dvorlin.fm"_s, damaged);
    m_prompter->pressButton(PromptButton::Ok);
    m_page->loadStations(path());
    QCOMPARE(m_prompter->lastAsked().icon, PromptIcon::Error);
    QCOMPARE(m_page->grid()->rowCount(), 1);
    QCOMPARE(m_folder->read(u"dvorlin.fm"_s), damaged);
    // A file cut short gives empty cells rather than failing.
    m_folder->write(u"dvorlin.fm"_s, "2\r\n3\r\nOnly name\r\n");
    m_page->loadStations(path());
    QCOMPARE(m_page->stations().rowCount(), 3);
    QCOMPARE(m_page->stations().cell(1, 0), u"Only name"_s);
    QCOMPARE(m_page->stations().cell(2, 1), QString());
}

void TestRadio::countsBeyondAnyListAreRefused_data()
{
    QTest::addColumn<QByteArray>("counts");
    // A few bytes that would have the page build millions of empty cells.
    QTest::newRow("64 columns of 100000 rows") << QByteArray("64\r\n100000\r\n");
    // The limit is not on rows alone: two columns of 100000 rows are read at the end of the test,
    // while three columns of as many are refused.
    QTest::newRow("3 columns of 100000 rows") << QByteArray("3\r\n100000\r\nName\r\n");
    QTest::newRow("more rows than any list") << QByteArray("2\r\n100001\r\n");
    // Only 130 cells in all, so the column count has a limit of its own.
    QTest::newRow("more columns than any list") << QByteArray("65\r\n2\r\n");
}

void TestRadio::countsBeyondAnyListAreRefused()
{
    QFETCH(QByteArray, counts);
    // A good list is loaded first so that the refusal can be seen to leave it alone: both stations
    // must still be in the page after the error box.
    writeStations(2);
    m_page->loadStations(path());
    m_folder->write(u"dvorlin.fm"_s, counts);
    m_prompter->pressButton(PromptButton::Ok);
    m_page->loadStations(path());
    QCOMPARE(m_prompter->lastAsked().icon, PromptIcon::Error);
    QCOMPARE(m_page->grid()->rowCount(), 2);
    QCOMPARE(m_page->stations().cell(2, 0), u"Станция 2"_s);
    QCOMPARE(m_folder->read(u"dvorlin.fm"_s), counts);

    // The longest list there may be still reads.
    m_folder->write(u"dvorlin.fm"_s, "2\r\n100000\r\nFirst\r\n");
    // Read straight into a list, without a page, so no grid of 100000 rows is built. "First" lands
    // in row 1 because the file has no title cells.
    StationList longest;
    QString error;
    QVERIFY2(longest.read(path(), &error), qPrintable(error));
    QCOMPARE(longest.rowCount(), 100000);
    QCOMPARE(longest.cell(1, 0), u"First"_s);
}

// A name pasted with its line breaks into a cell: each cell is one line of the file, so the
// stations after it must not move into each other's places when the list is saved and read.
void TestRadio::lineBreakInAnEditedCellKeepsTheStationsApart()
{
    writeStations(2);
    m_page->loadStations(path());
    m_page->setEditing(true);
    // Each break character becomes one space, so the lone \n gives one and \r\n gives two, as the
    // comparison below expects.
    m_page->grid()->item(0, 0)->setText(u"Первая\nстрока\r\nещё"_s);
    QVERIFY(m_page->saveStations());
    // Two counts and two lines for each of two stations. A CR LF left inside the name would make
    // it seven.
    QCOMPARE(savedLines().size(), 6);
    m_page->loadStations(path());
    QCOMPARE(m_page->stations().rowCount(), 3);
    QCOMPARE(m_page->stations().cell(1, 0), u"Первая строка  ещё"_s);
    QCOMPARE(m_page->stations().cell(1, 1), u"http://127.0.0.1/1"_s);
    QCOMPARE(m_page->stations().cell(2, 0), u"Станция 2"_s);
    QCOMPARE(m_page->stations().cell(2, 1), u"http://127.0.0.1/2"_s);
}

// The name is read from Windows-1251 bytes but saved as UTF-8: savedLines() decodes UTF-8 and must
// find the same name.
void TestRadio::windows1251FileIsRead()
{
    m_folder->write(u"dvorlin.fm"_s,
                    "2\r\n2\r\n" + ToCp1251(u"Радио Россия") + "\r\nhttp://127.0.0.1/r\r\n");
    m_page->loadStations(path());
    QCOMPARE(m_page->stations().cell(1, 0), u"Радио Россия"_s);
    QVERIFY(m_page->saveStations());
    QCOMPARE(savedLines().at(2), u"Радио Россия"_s);
}

void TestRadio::startupEndsWithoutSoundOutput()
{
    AppState app(m_folder->paths(), m_folder->filePath(u"key"_s));
    Services services;
    MediaModule module(app, services);
    // No call has been made while this is -1. The replaced endProcess only notes the exit code, so
    // the test program itself goes on running.
    int ended = -1;
    module.endProcess = [&ended](int code) {
        ended = code;
    };
    QWidget window;
    const QList<ModulePage> pages = module.createPages(&window);
    writeStations(2);
    // Set before the steps run, since they load the station list from this path; the three rows
    // checked below are the title row and two stations.
    app.paths.StationList = path();

    QStringList failures;
    for (const SequenceStep& step : module.startupSteps())
        step.run(failures);
    QCOMPARE(ended, -1);
    auto* radio = qobject_cast<RadioPage*>(pages.at(1).page);
    QCOMPARE(radio->stations().rowCount(), 3);

    // The installed devices are shared by the whole program. They are put back before the checks,
    // because a failing check returns at once and would leave the missing sink to the tests after
    // this one.
    const SoundDevices before = SoundDevices::current();
    SoundDevices missing;
    missing.sink = u"no-such-sink-element"_s;
    SoundDevices::install(missing);
    m_prompter->pressButton(PromptButton::Ok);
    for (const SequenceStep& step : module.startupSteps())
        step.run(failures);
    SoundDevices::install(before);
    QVERIFY(ended > 0);
    // Only the start of the text is compared, as the error code after it is not fixed here.
    QVERIFY2(m_prompter->lastAsked().text.startsWith(u"Can't initialize device\r\n(error code: "_s),
             qPrintable(m_prompter->lastAsked().text));
    QVERIFY(m_prompter->lastAsked().caption.isEmpty());
    // Deleted while the window, module and application state still exist. A child widget removes
    // itself from its parent when deleted, so the window will not delete it again.
    for (const ModulePage& page : pages)
        delete page.page;
}

void TestRadio::playlistFirstEntry_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("entry");
    // The entry is chosen by its number, not its place: File3 stands first, yet File1 wins. Blanks
    // around the name and the address are dropped.
    QTest::newRow("pls, lowest number first")
        << QByteArray(
               "[playlist]\r\nFile3=http://c/3\r\nFile1 = http://a/1 \r\nFile2=http://b/2\r\n")
        << u"http://a/1"_s;
    QTest::newRow("pls in lower case")
        << QByteArray("[Playlist]\nfile1=http://a/1\n") << u"http://a/1"_s;
    QTest::newRow("pls without entries")
        << QByteArray("[playlist]\nNumberOfEntries=0\n") << QString();
    // The byte order mark has to be skipped before looking for '#', otherwise the first line would
    // pass for an address.
    QTest::newRow("m3u skips comments and blank lines")
        << QByteArray("\xEF\xBB\xBF#EXTM3U\r\n\r\n#EXTINF:-1,Radio\r\n  http://a/stream  "
                      "\r\nhttp://b/\r\n")
        << u"http://a/stream"_s;
    QTest::newRow("m3u, relative entry")
        << QByteArray("live/128.mp3\n") << u"http://host/lists/live/128.mp3"_s;
    QTest::newRow("m3u of comments only") << QByteArray("#EXTM3U\n# nothing\n") << QString();
    QTest::newRow("asx, any case")
        << QByteArray("<asx version=\"3.0\"><entry><REF HREF=\"mms://a/1\"/></entry>"
                      "<entry><ref href=\"http://b/2\"/></entry></asx>")
        << u"mms://a/1"_s;
    // Unquoted attributes and a bare & are errors to an XML parser, so the address has to be found
    // without strict XML, and kept whole past the &.
    QTest::newRow("asx, not well-formed")
        << QByteArray("<ASX version=3><Entry><Ref href=http://a/1?x=1&y=2></Entry></ASX>")
        << u"http://a/1?x=1&y=2"_s;
}

void TestRadio::playlistFirstEntry()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, entry);
    // The second argument is the playlist's own address, against which relative entries are
    // resolved: "live/128.mp3" replaces "radio.m3u" under /lists/. Without an entry the URL is
    // empty, and so is its text.
    QCOMPARE(FirstPlaylistEntry(text, QUrl(u"http://host/lists/radio.m3u"_s)).toString(), entry);
}

void TestRadio::proxyText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    const int system = int(RadioProxy::Mode::System);
    const int server = int(RadioProxy::Mode::Server);
    // Text of blanks only counts as no proxy setting and selects the system's.
    QTest::newRow("empty") << u"  "_s << system << QString() << QString() << QString();
    QTest::newRow("server only") << u"proxy:3128"_s << server << u"proxy:3128"_s << QString()
                                 << QString();
    // The last @ ends the login and the first colon ends the user name. Here that gives "me",
    // "p@ss" and "proxy:3128"; in the next row "me:a:b" gives "me" and "a:b".
    QTest::newRow("with login") << u" me:p@ss@proxy:3128 "_s << server << u"proxy:3128"_s << u"me"_s
                                << u"p@ss"_s;
    QTest::newRow("password with a colon")
        << u"me:a:b@10.0.0.1:80"_s << server << u"10.0.0.1:80"_s << u"me"_s << u"a:b"_s;
}

void TestRadio::proxyText()
{
    QFETCH(QString, text);
    QFETCH(int, mode);
    const RadioProxy proxy = RadioProxy::FromText(text);
    QCOMPARE(int(proxy.mode), mode);
    // QTEST takes the expected value from the named data column, so these three columns need no
    // QFETCH.
    QTEST(proxy.server, "server");
    QTEST(proxy.user, "user");
    QTEST(proxy.password, "password");
}

void TestRadio::icyTitles_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<QString>("title");
    QTest::newRow("title and address")
        << QByteArray("StreamTitle='Artist - Song';StreamUrl='http://radio.example/';") +
               QByteArray(3, '\0')
        << u"Artist - Song"_s;
    QTest::newRow("address first, any case")
        << QByteArray("StreamUrl='http://a/';streamtitle='Song';") << u"Song"_s;
    QTest::newRow("UTF-8") << u"StreamTitle='Кино — Группа крови';"_s.toUtf8()
                           << u"Кино — Группа крови"_s;
    // These bytes are not valid UTF-8, so they are read as Windows-1251 instead.
    QTest::newRow("Windows-1251") << QByteArray("StreamTitle='" +
                                                ToCp1251(u"Ария - Беспечный ангел") + "';")
                                  << u"Ария - Беспечный ангел"_s;
    // A quoted title ends at a quote followed by a semicolon. The quote in "It's" and the
    // semicolon after "here" each stand alone and remain part of it.
    QTest::newRow("quote and semicolon inside")
        << QByteArray("StreamTitle='It's here; now';") << u"It's here; now"_s;
    QTest::newRow("last field without its semicolon")
        << QByteArray("StreamTitle='Song'") << u"Song"_s;
    QTest::newRow("without quotes") << QByteArray("StreamTitle=Song;x=1;") << u"Song"_s;
    QTest::newRow("blanks round it") << QByteArray("StreamTitle=' Song \t';") << u"Song"_s;
    QTest::newRow("empty") << QByteArray("StreamTitle='';") << QString();
    QTest::newRow("address only") << QByteArray("StreamUrl='http://a/';") << QString();
    // Blocks that had GStreamer's ICY demuxer read past the end of its copy.
    QTest::newRow("bare name") << QByteArray("StreamTitle=\0\0\0\0", 16) << QString();
    QTest::newRow("bare name before the end of a field")
        << QByteArray("StreamUrl=';StreamTitle=';") << QString();
    // The text stops at the zero byte even inside the quotes, so "B" is dropped and the unclosed
    // title is "A".
    QTest::newRow("padding ends the text") << QByteArray("StreamTitle='A\0B';", 18) << u"A"_s;
}

void TestRadio::icyTitles()
{
    QFETCH(QByteArray, block);
    QTEST(IcyStreamTitle(block), "title");
}

// Sound with metadata blocks after every 8 bytes of it, cut anywhere by the network: the sound
// comes out alone and whole, the titles in order.
void TestRadio::icyStreamInAnyPieces()
{
    // Builds a block as it stands in the stream: a byte counting 16-byte units, then the text
    // padded with zeros. "StreamTitle='One';" has 18 bytes, so the count is (18 + 15) / 16 = 2 and
    // 14 zeros follow.
    const auto block = [](const QByteArray& text) -> QByteArray {
        const qsizetype sixteens = (text.size() + 15) / 16;
        return char(sixteens) + text + QByteArray(sixteens * 16 - text.size(), '\0');
    };
    const QByteArray stream = "ABCDEFGH" + block("StreamTitle='One';") + "IJKLMNOP" +
                              QByteArray(1, '\0') + "QRSTUVWX" +
                              block("StreamTitle='" + ToCp1251(u"Два") + "';StreamUrl='';") + "YZ";
    // Size 1 cuts between all bytes, also just after a length byte and inside a title; the largest
    // size hands over the stream in one call. Each size needs a new IcyStream, since it carries
    // its place in the stream from one take() to the next.
    for (int piece = 1; piece <= stream.size(); ++piece) {
        IcyStream icy(8);
        QByteArray sound;
        QStringList titles;
        for (qsizetype at = 0; at < stream.size(); at += piece)
            sound += icy.take(
                QByteArrayView(stream).sliced(at, std::min<qsizetype>(piece, stream.size() - at)),
                &titles);
        QCOMPARE(sound, QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
        // The lone zero byte after "IJKLMNOP" is an empty block; it adds no title and does not end
        // up in the sound.
        QCOMPARE(titles, QStringList({u"One"_s, u"Два"_s}));
    }
    // With no interval, every byte is sound.
    IcyStream plain(0);
    QStringList none;
    // The length bytes and metadata text come back too, as nothing marks them off from the sound.
    QCOMPARE(plain.take(stream, &none), stream);
    QVERIFY(none.isEmpty());
}

// The moc file is included after the class because TestRadio, with its Q_OBJECT, is declared in a
// .cpp and not in a header.
QTEST_MAIN(TestRadio)
#include "tst_radio.moc"
