// SPDX-License-Identifier: GPL-3.0-or-later
// "Найти станцию" on the radio page against a stand-in of the community directory's API on
// 127.0.0.1 (tests/support/radio_directory.py): the criteria the server gets, paging as the list
// scrolls, a search given up for a new one, time-outs, oversized, broken and hostile replies,
// a failing server and the next, the page's proxy, the cache offline and after a day, adding a
// station to the grid and its file, listening to one on icecast, and the window opened from the
// main window.
#include "app/TMyDvorlin.h"
#include "media/MediaModule.h"
#include "media/RadioPage.h"
#include "media/RadioTuner.h"
#include "media/StationResultsModel.h"
#include "media/StationSearchWindow.h"
#include "media/engine/DirectorySettings.h"
#include "media/engine/RadioDirectory.h"
#include "media/engine/StationIcons.h"
#include "platform/audio/SoundCard.h"
#include "platform/ini/IniFile.h"
#include "support/DirectoryServer.h"
#include "support/RadioServers.h"
#include "support/ScriptedPrompter.h"
#include "support/TestClock.h"
#include "support/TestDataFolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QInputMethodEvent>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kReplyMs = 10000;
constexpr int kPlayMs = 30000;
const QString kSearch = u"/json/stations/search"_s;
const QString kUserAgent = u"MyDvorlin/0.1.0 (+https://mydvorlin.example.org)"_s;

// A server of the test's own that takes connections and counts them, and answers every request
// with `reply` (nothing at all when it is empty).
class BadServer : public QObject {
public:
    explicit BadServer(QByteArray reply)
        : m_reply(std::move(reply))
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                ++connections;
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    socket->readAll();
                    if (!m_reply.isEmpty()) {
                        socket->write(m_reply);
                        socket->disconnectFromHost();
                    }
                });
            }
        });
    }
    QString url() const { return u"http://127.0.0.1:%1"_s.arg(m_server.serverPort()); }
    int connections = 0;

private:
    QTcpServer m_server;
    QByteArray m_reply;
};

// Text typed in any script, as an input method hands it over (QTest's key clicks take Latin
// letters only).
void Type(QWidget* widget, const QString& text)
{
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(widget, &event);
}

void ClickTab(QTabWidget* tabs, int index)
{
    QTabBar* bar = tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    QCOMPARE(tabs->currentIndex(), index);
}

QStringList Names(const StationResultsModel& model)
{
    QStringList names;
    for (const DirectoryStation& station : model.stations())
        names << station.name;
    return names;
}

} // namespace

class TestStationSearch : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void criteriaReachTheServer_data();
    void criteriaReachTheServer();
    void moreStationsAsTheListScrolls();
    void aNextPageThatFailsKeepsWhatIsShown();
    void aNewSearchGivesUpTheSlowOne();
    void aServerThatNeverAnswersTimesOut();
    void repliesThatAreRefused_data();
    void repliesThatAreRefused();
    void hostileStationsNeverReachTheGrid();
    void aFailingServerThenTheNext_data();
    void aFailingServerThenTheNext();
    void theDirectoryGoesThroughThePagesProxy();
    void offlineTheWindowShowsWhatItHad();
    void pickListsAreAskedForAgainAfterADay();
    void addPutsTheStationIntoTheGridAndItsFile();
    void listenPlaysTheStationAndCountsOneClick();
    void noDirectoryTurnsTheSearchOff();
    void fromTheMainWindow();

private:
    void makePage(const QString& directory);
    StationSearchWindow* openWindow();
    // Types into the name box and clicks "Найти", as a user does.
    void searchName(const QString& name);
    void clickRow(int row);
    QLabel* status() const { return window()->findChild<QLabel*>(u"StationStatus"_s); }
    StationSearchWindow* window() const { return m_page->searchWindow(); }
    template <class T> T* field(const QString& name) const { return window()->findChild<T*>(name); }
    QJsonObject lastSearch() const;

    IcecastServer m_icecast;
    DirectoryServer m_server;
    std::unique_ptr<TestDataFolder> m_folder;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    std::unique_ptr<DirectorySettings> m_settings;
    std::unique_ptr<RadioPage> m_page;
};

void TestStationSearch::initTestCase()
{
    // No sound card here: the sound goes to a sink that keeps time as one would.
    SoundDevices devices;
    devices.sink = u"fakesink sync=true"_s;
    SoundDevices::install(devices);
    QString error;
    QVERIFY2(m_icecast.start(&error), qPrintable(error));
    QVERIFY2(m_server.start(m_icecast.streamUrl(), &error), qPrintable(error));
}

void TestStationSearch::init()
{
    m_folder = std::make_unique<TestDataFolder>();
    m_prompter = std::make_unique<ScriptedPrompter>();
    m_server.clearLog();
}

void TestStationSearch::cleanup()
{
    m_page.reset();
    m_settings.reset();
    const QStringList problems = m_prompter->problems();
    m_prompter.reset();
    m_folder.reset();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
}

void TestStationSearch::makePage(const QString& directory)
{
    m_page.reset();
    const QString ini = m_folder->filePath(u"dvorlin.ini"_s);
    QVERIFY(IniFile(ini).writeString(u"RADIO"_s, u"DIRECTORY"_s, directory));
    m_settings = std::make_unique<DirectorySettings>(ini);
    m_page = std::make_unique<RadioPage>();
    m_page->setDirectory(m_settings.get(), m_folder->filePath(u"RADIO/"_s));
    m_page->loadStations(m_folder->filePath(u"dvorlin.fm"_s));
}

StationSearchWindow* TestStationSearch::openWindow()
{
    m_page->findButton()->click();
    StationSearchWindow* search = m_page->searchWindow();
    if (!search)
        return nullptr;
    // The first of the servers named, not one at random.
    search->directory().setRandom([] { return 0u; });
    if (!QTest::qWaitForWindowExposed(search))
        return nullptr;
    return search;
}

void TestStationSearch::searchName(const QString& name)
{
    auto* box = field<QLineEdit>(u"StationName"_s);
    box->clear();
    Type(box, name);
    QTest::mouseClick(field<QPushButton>(u"StationFind"_s), Qt::LeftButton);
}

void TestStationSearch::clickRow(int row)
{
    QTableView* view = window()->resultsView();
    view->scrollTo(view->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(view->model()->index(row, 1)).center());
    QCOMPARE(view->currentIndex().row(), row);
}

QJsonObject TestStationSearch::lastSearch() const
{
    const QList<QJsonObject> searches = m_server.requestsTo(kSearch);
    return searches.isEmpty() ? QJsonObject() : searches.last();
}

void TestStationSearch::criteriaReachTheServer_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("codec");
    QTest::addColumn<int>("bitrate");
    QTest::addColumn<bool>("russia"); // "Станции России" instead of "Найти"
    QTest::addColumn<QStringList>("found");
    QTest::addColumn<QJsonObject>("asked"); // besides order, reverse, hidebroken, offset, limit

    QTest::newRow("by name") << u"рок"_s << QString() << QString() << 0 << false
                             << QStringList{u"Радио Рок"_s} << QJsonObject{{u"name"_s, u"рок"_s}};
    // Russian jazz stations in three clicks: the button, the genre, "Станции России".
    QTest::newRow("Russian jazz") << QString() << u"jazz"_s << QString() << 0 << true
                                  << QStringList{u"Джаз Волна"_s, u"Тестовая волна"_s}
                                  << QJsonObject{{u"tag"_s, u"jazz"_s},
                                                 {u"countrycode"_s, u"RU"_s},
                                                 {u"language"_s, u"russian"_s}};
    QTest::newRow("a codec with a plus")
        << QString() << u"jazz"_s << u"AAC+"_s << 0 << false << QStringList{u"Swiss Jazz"_s}
        << QJsonObject{{u"tag"_s, u"jazz"_s}, {u"codec"_s, u"AAC+"_s}};
    QTest::newRow("least bit rate")
        << QString() << u"rock"_s << QString() << 128 << false << QStringList{u"Радио Рок"_s}
        << QJsonObject{{u"tag"_s, u"rock"_s}, {u"bitrateMin"_s, u"128"_s}};
}

void TestStationSearch::criteriaReachTheServer()
{
    QFETCH(QString, name);
    QFETCH(QString, tag);
    QFETCH(QString, codec);
    QFETCH(int, bitrate);
    QFETCH(bool, russia);
    QFETCH(QStringList, found);
    QFETCH(QJsonObject, asked);
    makePage(m_server.url());
    QVERIFY(openWindow());
    auto* tags = field<QComboBox>(u"StationTag"_s);
    // The genres come from the directory.
    QTRY_VERIFY_WITH_TIMEOUT(tags->findText(u"jazz"_s) >= 0, kReplyMs);
    // Typed just before the click: the click does not wait for the pause after typing.
    if (!name.isEmpty())
        Type(field<QLineEdit>(u"StationName"_s), name);
    if (!tag.isEmpty())
        tags->setCurrentIndex(tags->findText(tag));
    auto* codecs = field<QComboBox>(u"StationCodec"_s);
    codecs->setCurrentIndex(codecs->findData(codec));
    auto* bitrates = field<QComboBox>(u"StationBitrate"_s);
    bitrates->setCurrentIndex(bitrates->findData(bitrate));
    QTest::mouseClick(field<QPushButton>(russia ? u"StationRussia"_s : u"StationFind"_s),
                      Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(Names(window()->results()), found, kReplyMs);

    const QJsonObject request = lastSearch();
    QJsonObject expected = asked;
    expected.insert(u"order"_s, u"votes"_s);
    expected.insert(u"reverse"_s, u"true"_s);
    expected.insert(u"hidebroken"_s, u"true"_s);
    expected.insert(u"offset"_s, u"0"_s);
    expected.insert(u"limit"_s, u"100"_s);
    QCOMPARE(request.value(u"query"_s).toObject(), expected);
    QCOMPARE(request.value(u"ua"_s).toString(), kUserAgent);
    QCOMPARE(request.value(u"accept"_s).toString(), u"application/json"_s);
    QCOMPARE(status()->text(), u"Найдено станций: %1."_s.arg(found.size()));
}

void TestStationSearch::moreStationsAsTheListScrolls()
{
    makePage(m_server.url());
    QVERIFY(openWindow());
    auto* tags = field<QComboBox>(u"StationTag"_s);
    tags->setEditText(u"paging"_s);
    QTest::mouseClick(field<QPushButton>(u"StationFind"_s), Qt::LeftButton);
    const StationResultsModel& results = window()->results();
    QTRY_COMPARE_WITH_TIMEOUT(results.rowCount(), 100, kReplyMs);
    QVERIFY(status()->text().contains(u"прокрутите"_s));
    QTableView* view = window()->resultsView();
    view->scrollToBottom();
    QTRY_COMPARE_WITH_TIMEOUT(results.rowCount(), 200, kReplyMs);
    view->scrollToBottom();
    QTRY_COMPARE_WITH_TIMEOUT(results.rowCount(), 230, kReplyMs);
    QCOMPARE(status()->text(), u"Найдено станций: 230."_s);
    // The last page was not full: there is no next one to ask for.
    view->scrollToBottom();
    QTest::qWait(300);
    QStringList offsets;
    for (const QJsonObject& request : m_server.requestsTo(kSearch)) {
        const QJsonObject query = request.value(u"query"_s).toObject();
        QCOMPARE(query.value(u"limit"_s).toString(), u"100"_s);
        offsets << query.value(u"offset"_s).toString();
    }
    QCOMPARE(offsets, (QStringList{u"0"_s, u"100"_s, u"200"_s}));
    QStringList expected;
    for (int n = 1; n <= 230; ++n)
        expected << u"Волна %1"_s.arg(n, 3, 10, QLatin1Char('0'));
    QCOMPARE(Names(results), expected);
}

void TestStationSearch::aNextPageThatFailsKeepsWhatIsShown()
{
    makePage(m_server.url());
    QVERIFY(openWindow());
    field<QComboBox>(u"StationTag"_s)->setEditText(u"обрыв"_s);
    QTest::mouseClick(field<QPushButton>(u"StationFind"_s), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(window()->results().rowCount(), 100, kReplyMs);
    window()->resultsView()->scrollToBottom();
    QTRY_COMPARE_WITH_TIMEOUT(
        status()->text(),
        u"Следующие станции не загрузились: сервер каталога ответил ошибкой 500."_s, kReplyMs);
    QCOMPARE(window()->results().rowCount(), 100);
    // Scrolled down again, they are asked for again.
    window()->resultsView()->scrollToTop();
    window()->resultsView()->scrollToBottom();
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requestsTo(kSearch).size(), 3, kReplyMs);
    QCOMPARE(m_server.requestsTo(kSearch).last().value(u"query"_s).toObject().value(u"offset"_s),
             QJsonValue(u"100"_s));
}

void TestStationSearch::aNewSearchGivesUpTheSlowOne()
{
    makePage(m_server.url());
    QVERIFY(openWindow());
    // The stand-in answers this one after two seconds, with "Радио Рок".
    searchName(u"медленно"_s);
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requestsTo(kSearch).size(), 1, kReplyMs);
    QVERIFY(window()->directory().isSearching());
    searchName(u"Swiss"_s);
    QTRY_COMPARE_WITH_TIMEOUT(Names(window()->results()), QStringList{u"Swiss Jazz"_s}, kReplyMs);
    QTest::qWait(2500);
    QCOMPARE(Names(window()->results()), QStringList{u"Swiss Jazz"_s});
    QCOMPARE(status()->text(), u"Найдено станций: 1."_s);

    // Enter in a box searches once, also where it picks an entry of the box's list.
    m_server.clearLog();
    auto* box = field<QLineEdit>(u"StationName"_s);
    box->clear();
    Type(box, u"Рок"_s);
    QTest::keyClick(box, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(Names(window()->results()), QStringList{u"Радио Рок"_s}, kReplyMs);
    box->clear();
    auto* tags = field<QComboBox>(u"StationTag"_s);
    QTRY_VERIFY_WITH_TIMEOUT(tags->findText(u"jazz"_s) >= 0, kReplyMs);
    tags->lineEdit()->setFocus();
    Type(tags->lineEdit(), u"jazz"_s);
    QTest::keyClick(tags->lineEdit(), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(Names(window()->results()),
                              (QStringList{u"Джаз Волна"_s, u"Тестовая волна"_s, u"Swiss Jazz"_s}),
                              kReplyMs);
    QTest::qWait(300);
    QStringList asked;
    for (const QJsonObject& request : m_server.requestsTo(kSearch)) {
        const QJsonObject query = request.value(u"query"_s).toObject();
        asked << query.value(u"name"_s).toString() + u'/' + query.value(u"tag"_s).toString();
    }
    QCOMPARE(asked, (QStringList{u"Рок/"_s, u"/jazz"_s}));
}

void TestStationSearch::aServerThatNeverAnswersTimesOut()
{
    makePage(m_server.url());
    m_settings->change([](DirectoryValues& values) { values.timeoutMs = 300; });
    QVERIFY(openWindow());
    searchName(u"молчание"_s);
    QTRY_COMPARE_WITH_TIMEOUT(status()->text(),
                              u"Поиск не удался: сервер каталога не ответил за 0.3 с."_s, 5000);
    QVERIFY(!window()->directory().isSearching());
    QCOMPARE(window()->results().rowCount(), 0);
}

void TestStationSearch::repliesThatAreRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("said");
    QTest::newRow("announced over 8 MB") << u"огромный"_s << u"больше 8 МБ"_s;
    QTest::newRow("over 8 MB unannounced") << u"бесконечный"_s << u"больше 8 МБ"_s;
    QTest::newRow("cut off") << u"сломанный"_s << u"повреждён"_s;
    QTest::newRow("an error") << u"ошибка"_s << u"ошибкой 500"_s;
}

void TestStationSearch::repliesThatAreRefused()
{
    QFETCH(QString, name);
    QFETCH(QString, said);
    makePage(m_server.url());
    QVERIFY(openWindow());
    searchName(u"рок"_s);
    QTRY_COMPARE_WITH_TIMEOUT(window()->results().rowCount(), 1, kReplyMs);
    searchName(name);
    QTRY_VERIFY2_WITH_TIMEOUT(status()->text().contains(said), qPrintable(status()->text()),
                              kReplyMs);
    QVERIFY(status()->text().startsWith(u"Поиск не удался: "_s));
    // What was shown stays until a search brings something else.
    QCOMPARE(Names(window()->results()), QStringList{u"Радио Рок"_s});
    QVERIFY(!window()->directory().isSearching());
}

void TestStationSearch::hostileStationsNeverReachTheGrid()
{
    makePage(m_server.url());
    QVERIFY(openWindow());
    searchName(u"враждебный"_s);
    const QStringList kept{u"Честная станция"_s, u"Большая картинка"_s, u"Чужой путь"_s,
                           u"Имя с переводом строки"_s};
    QTRY_COMPARE_WITH_TIMEOUT(Names(window()->results()), kept, kReplyMs);
    // Their icons are asked for once each, and neither a picture of 50000 pixels a side nor
    // one of 300 KB is shown.
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requestsTo(u"/icons/huge.png"_s).size(), 1, kReplyMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requestsTo(u"/icons/big.png"_s).size(), 1, kReplyMs);
    QTest::qWait(500);
    for (int row = 0; row < 2; ++row)
        QVERIFY(!window()->results().index(row, 0).data(Qt::DecorationRole).isValid());

    for (int row = 0; row < kept.size(); ++row) {
        clickRow(row);
        QTest::mouseClick(field<QPushButton>(u"StationAdd"_s), Qt::LeftButton);
    }
    const StationList& grid = m_page->stations();
    QCOMPARE(grid.rowCount(), 5);
    for (int row = 1; row < grid.rowCount(); ++row)
        QVERIFY2(IsListenableAddress(grid.cell(row, 1)), qPrintable(grid.cell(row, 1)));
    const QByteArray file = m_folder->read(u"dvorlin.fm"_s);
    QVERIFY(file.contains("icy://icy.radio.test:8000/live"));
    for (const char* scheme : {"javascript:", "file:", "data:"})
        QVERIFY2(!file.contains(scheme), scheme);
    // No path of the server's own was made from a station's identifier.
    for (const QJsonObject& request : m_server.requests())
        QVERIFY(!request.value(u"path"_s).toString().contains(u"stats"_s));
}

void TestStationSearch::aFailingServerThenTheNext_data()
{
    QTest::addColumn<QByteArray>("reply"); // of the first server; none: it never answers
    QTest::addColumn<bool>("refuses");
    QTest::newRow("refuses the connection") << QByteArray() << true;
    QTest::newRow("answers 503") << QByteArray(
                                        "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n"
                                        "Connection: close\r\n\r\n")
                                 << false;
    QTest::newRow("never answers") << QByteArray() << false;
}

void TestStationSearch::aFailingServerThenTheNext()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, refuses);
    BadServer bad(reply);
    const QString first = refuses ? u"http://127.0.0.1:%1"_s.arg(RefusingPort()) : bad.url();
    makePage(first + u" "_s + m_server.url());
    m_settings->change([](DirectoryValues& values) { values.timeoutMs = 1000; });
    QVERIFY(openWindow());
    searchName(u"рок"_s);
    QTRY_COMPARE_WITH_TIMEOUT(Names(window()->results()), QStringList{u"Радио Рок"_s}, kReplyMs);
    QCOMPARE(window()->directory().currentServer(), m_server.url());
    // The server that failed is not asked first again.
    const int connections = bad.connections;
    searchName(u"Swiss"_s);
    QTRY_COMPARE_WITH_TIMEOUT(Names(window()->results()), QStringList{u"Swiss Jazz"_s}, kReplyMs);
    QCOMPARE(bad.connections, connections);
    if (!refuses)
        QVERIFY(connections >= 1);
}

void TestStationSearch::theDirectoryGoesThroughThePagesProxy()
{
    ProxyServer proxy;
    QString error;
    QVERIFY2(proxy.start(QString(), QString(), &error), qPrintable(error));
    makePage(m_server.url());
    m_page->proxyBox()->setText(u"127.0.0.1:%1"_s.arg(proxy.port()));
    QVERIFY(openWindow());
    searchName(u"рок"_s);
    QTRY_COMPARE_WITH_TIMEOUT(Names(window()->results()), QStringList{u"Радио Рок"_s}, kReplyMs);
    QVERIFY2(proxy.requestsFor(u"name=%D1%80%D0%BE%D0%BA"_s) == 1, qPrintable(proxy.log()));
    // "Direct connection" is for the directory what it is for the streams.
    m_page->directConnection()->setChecked(true);
    searchName(u"Swiss"_s);
    QTRY_COMPARE_WITH_TIMEOUT(Names(window()->results()), QStringList{u"Swiss Jazz"_s}, kReplyMs);
    QCOMPARE(proxy.requestsFor(u"name=Swiss"_s), 0);
}

void TestStationSearch::offlineTheWindowShowsWhatItHad()
{
    makePage(m_server.url());
    QVERIFY(openWindow());
    auto* tags = field<QComboBox>(u"StationTag"_s);
    tags->setEditText(u"jazz"_s);
    QTest::mouseClick(field<QPushButton>(u"StationFind"_s), Qt::LeftButton);
    const QStringList jazz{u"Джаз Волна"_s, u"Тестовая волна"_s, u"Swiss Jazz"_s};
    QTRY_COMPARE_WITH_TIMEOUT(Names(window()->results()), jazz, kReplyMs);
    // The icon of the first row is fetched once it is shown.
    QTRY_VERIFY_WITH_TIMEOUT(window()->results().index(0, 0).data(Qt::DecorationRole).isValid(),
                             kReplyMs);
    QCOMPARE(m_server.requestsTo(u"/icons/small.png"_s).size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(field<QComboBox>(u"StationCountry"_s)->findData(u"RU"_s) >= 0,
                             kReplyMs);

    // The next run has no directory to reach: the window opens with what it had, at once.
    makePage(u"http://127.0.0.1:%1"_s.arg(RefusingPort()));
    m_server.clearLog();
    m_page->findButton()->click();
    QVERIFY(window());
    QCOMPARE(Names(window()->results()), jazz);
    QVERIFY2(status()->text().startsWith(u"Результаты прошлого поиска от "_s),
             qPrintable(status()->text()));
    QCOMPARE(field<QComboBox>(u"StationTag"_s)->currentText(), u"jazz"_s);
    QVERIFY(field<QComboBox>(u"StationCountry"_s)->findData(u"RU"_s) >= 0);
    const QVariant icon = window()->results().index(0, 0).data(Qt::DecorationRole);
    QVERIFY(icon.isValid());
    QCOMPARE(icon.value<QImage>().size(), QSize(StationIcons::kSide, StationIcons::kSide));

    // Searching again says why nothing new came and keeps the stations it had.
    QTest::mouseClick(field<QPushButton>(u"StationFind"_s), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(status()->text().startsWith(u"Каталог недоступен (нет связи"_s),
                             kReplyMs);
    QVERIFY2(status()->text().contains(u"Показаны сохранённые результаты от"_s),
             qPrintable(status()->text()));
    QCOMPARE(Names(window()->results()), jazz);
    QCOMPARE(m_server.requests().size(), 0);
}

void TestStationSearch::pickListsAreAskedForAgainAfterADay()
{
    TestClock clock(QDateTime(QDate(2024, 5, 1), QTime(12, 0)));
    const QStringList lists{u"/json/countries"_s, u"/json/languages"_s, u"/json/tags"_s};
    const auto asked = [this, &lists] {
        int count = 0;
        for (const QString& list : lists)
            count += int(m_server.requestsTo(list).size());
        return count;
    };
    for (const auto& [hours, expected] : {std::pair{0, 3}, std::pair{23, 3}, std::pair{25, 6}}) {
        clock.set(QDateTime(QDate(2024, 5, 1), QTime(12, 0)).addSecs(hours * 3600));
        makePage(m_server.url());
        QVERIFY(openWindow());
        // A search after the lists: once it is back, lists asked for are there too.
        searchName(u"рок"_s);
        QTRY_COMPARE_WITH_TIMEOUT(window()->results().rowCount(), 1, kReplyMs);
        QTest::qWait(200);
        QCOMPARE(asked(), expected);
        QTRY_VERIFY(field<QComboBox>(u"StationLanguage"_s)->findText(u"russian"_s) >= 0);
    }
    // Asked for by station count, with the broken stations left out.
    const QJsonObject tags = m_server.requestsTo(u"/json/tags"_s).last();
    QCOMPARE(tags.value(u"query"_s).toObject().value(u"order"_s).toString(), u"stationcount"_s);
    QCOMPARE(tags.value(u"query"_s).toObject().value(u"hidebroken"_s).toString(), u"true"_s);
}

void TestStationSearch::addPutsTheStationIntoTheGridAndItsFile()
{
    makePage(m_server.url());
    QVERIFY(openWindow());
    searchName(u"рок"_s);
    QTRY_COMPARE_WITH_TIMEOUT(window()->results().rowCount(), 1, kReplyMs);
    auto* add = field<QPushButton>(u"StationAdd"_s);
    QVERIFY(!add->isEnabled());
    clickRow(0);
    QVERIFY(add->isEnabled());
    QTest::mouseClick(add, Qt::LeftButton);
    // The empty row of a list without a file is taken, and the list saved as Save saves it.
    QCOMPARE(m_page->grid()->rowCount(), 1);
    QCOMPARE(m_page->grid()->item(0, 0)->text(), u"Радио Рок"_s);
    QCOMPARE(m_page->grid()->item(0, 1)->text(), u"http://rock.radio.test/rock"_s);
    const QByteArray saved = "2\r\n2\r\nРадио Рок\r\nhttp://rock.radio.test/rock\r\n";
    QCOMPARE(m_folder->read(u"dvorlin.fm"_s), saved);
    QCOMPARE(status()->text(), u"«Радио Рок» добавлена в список радиостанций."_s);
    // Once only.
    QTest::mouseClick(add, Qt::LeftButton);
    QCOMPARE(status()->text(), u"«Радио Рок» уже есть в списке радиостанций."_s);
    QCOMPARE(m_folder->read(u"dvorlin.fm"_s), saved);

    searchName(u"Swiss"_s);
    QTRY_COMPARE_WITH_TIMEOUT(Names(window()->results()), QStringList{u"Swiss Jazz"_s}, kReplyMs);
    clickRow(0);
    QTest::mouseClick(add, Qt::LeftButton);
    QCOMPARE(m_folder->read(u"dvorlin.fm"_s),
             QByteArray(saved).replace("2\r\n2\r\n", "2\r\n3\r\n") +
                 "Swiss Jazz\r\nhttps://swiss.radio.test/jazz.aacp\r\n");
    QCOMPARE(m_page->currentRow(), 2);
}

void TestStationSearch::listenPlaysTheStationAndCountsOneClick()
{
    makePage(m_server.url());
    QVERIFY(openWindow());
    searchName(u"Тестовая"_s);
    QTRY_COMPARE_WITH_TIMEOUT(Names(window()->results()), QStringList{u"Тестовая волна"_s},
                              kReplyMs);
    clickRow(0);
    QTest::mouseClick(field<QPushButton>(u"StationListen"_s), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(m_page->tuner()->isPlaying(), kPlayMs);
    QCOMPARE(m_page->infoLine(1)->text(), QString::fromUtf8(IcecastServer::kStationName));
    // Nothing was added to the grid by listening.
    QCOMPARE(m_page->stations().cell(1, 1), QString());
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requestsTo(u"/json/url/"_s).size(), 1, kReplyMs);
    QTest::qWait(300);
    const QList<QJsonObject> clicks = m_server.requestsTo(u"/json/url/"_s);
    QCOMPARE(clicks.size(), 1);
    QCOMPARE(clicks.first().value(u"path"_s).toString(),
             u"/json/url/b7b2c1d0-0000-4000-8000-00000000a001"_s);
    QCOMPARE(clicks.first().value(u"ua"_s).toString(), kUserAgent);
    m_page->closeStation();
}

void TestStationSearch::noDirectoryTurnsTheSearchOff()
{
    makePage(u"-"_s);
    QVERIFY(!m_page->findButton()->isEnabled());
    m_page->findButton()->click();
    QVERIFY(!m_page->searchWindow());
    m_settings->change([this](DirectoryValues& values) { values.directory = m_server.url(); });
    QVERIFY(m_page->findButton()->isEnabled());
    QVERIFY(openWindow());
    searchName(u"рок"_s);
    QTRY_COMPARE_WITH_TIMEOUT(Names(window()->results()), QStringList{u"Радио Рок"_s}, kReplyMs);
    // Turned off while the window is open, it says so.
    m_settings->change([](DirectoryValues& values) { values.directory = u"-"_s; });
    QVERIFY(!m_page->findButton()->isEnabled());
    searchName(u"Swiss"_s);
    QTRY_VERIFY_WITH_TIMEOUT(status()->text().contains(u"отключён"_s), kReplyMs);
}

// The whole way a user goes: the "Медиа" page, "Радио", "Найти станцию", "Станции России", a
// station added to the list.
void TestStationSearch::fromTheMainWindow()
{
    const DataPaths paths = m_folder->paths();
    QVERIFY(IniFile(paths.IniFile).writeString(u"RADIO"_s, u"DIRECTORY"_s, m_server.url()));
    TMyDvorlin main(paths, m_folder->filePath(u"key/secret.key"_s));
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    ClickTab(main.topPages(), 3);
    auto* radio = main.findChild<RadioPage*>();
    QVERIFY(radio);
    QTabWidget* subPages = main.subPages(3);
    ClickTab(subPages, subPages->indexOf(radio));
    QToolButton* find = radio->findButton();
    QVERIFY(find->isVisible());
    QCOMPARE(find->text(), u"Найти станцию"_s);
    QTest::mouseClick(find, Qt::LeftButton);
    StationSearchWindow* search = radio->searchWindow();
    QVERIFY(search);
    QVERIFY(QTest::qWaitForWindowExposed(search));
    QCOMPARE(search->windowTitle(), u"Найти станцию"_s);
    QTest::mouseClick(search->findChild<QPushButton*>(u"StationRussia"_s), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(Names(search->results()),
                              (QStringList{u"Джаз Волна"_s, u"Радио Рок"_s, u"Тестовая волна"_s}),
                              kReplyMs);
    QTableView* view = search->resultsView();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(view->model()->index(1, 1)).center());
    QTest::mouseClick(search->findChild<QPushButton*>(u"StationAdd"_s), Qt::LeftButton);
    QCOMPARE(radio->stations().cell(1, 0), u"Радио Рок"_s);
    QFile file(paths.StationList);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("Радио Рок\r\nhttp://rock.radio.test/rock\r\n"));
    // Its cache is in the data folder.
    QVERIFY(QFile::exists(paths.AppFolder + u"RADIO/results.json"_s));
}

QTEST_MAIN(TestStationSearch)
#include "tst_stationsearch.moc"
