// SPDX-License-Identifier: GPL-3.0-or-later
// The fax folder lists as the files in them change: a fax that grows in place shows its new
// size, files that come and go keep the current row on its file, and a list sorted by size
// follows the sizes. The list of new faxes, across restarts.
#include "fax/FaxFolderModel.h"
#include "fax/engine/NewFaxes.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

using namespace Qt::StringLiterals;

namespace {

void writeBytes(const QString& path, qsizetype count,
                QIODevice::OpenMode mode = QIODevice::WriteOnly)
{
    QFile file(path);
    QVERIFY(file.open(mode));
    file.write(QByteArray(count, 'x'));
}

QStringList names(const FaxFolderModel& model)
{
    QStringList shown;
    for (int row = 0; row < model.rowCount(); ++row)
        shown << model.index(row, FaxFolderModel::Name).data().toString();
    return shown;
}

QString sizeTip(const FaxFolderModel& model, int row)
{
    return model.index(row, FaxFolderModel::Size).data(Qt::ToolTipRole).toString();
}

QString bytes(qint64 count)
{
    return u"%1 байт"_s.arg(QLocale(QLocale::Russian).toString(count));
}

} // namespace

class TestFaxFolder : public QObject {
    Q_OBJECT

private slots:
    void aGrowingFaxShowsItsSize();
    void filesComeAndGoUnderTheCurrentRow();
    void sortedBySizeFollowsTheSizes();
    void newFaxesStayUntilSeenAndMoveWithTheirFolder();
    void aStoreOfNewFaxesThatCannotBeReadIsReplaced_data();
    void aStoreOfNewFaxesThatCannotBeReadIsReplaced();
};

void TestFaxFolder::aGrowingFaxShowsItsSize()
{
    QTemporaryDir dir;
    // The reception has written its header so far.
    writeBytes(dir.filePath(u"fax0001.tif"_s), 8);
    FaxFolderModel model;
    model.setFolder(dir.path());
    QCOMPARE(names(model), QStringList{u"fax0001.tif"_s});
    QCOMPARE(sizeTip(model, 0), bytes(8));
    model.setPolling(true);
    // The pages follow; no folder event tells of it.
    writeBytes(dir.filePath(u"fax0001.tif"_s), 5606, QIODevice::Append);
    QTRY_COMPARE_WITH_TIMEOUT(sizeTip(model, 0), bytes(5614), 3 * FaxFolderModel::kPollMs);
    QVERIFY(!model.index(0, FaxFolderModel::Size).data().toString().contains(u"байт"_s));
}

void TestFaxFolder::filesComeAndGoUnderTheCurrentRow()
{
    QTemporaryDir dir;
    for (const QString& name : {u"b.tif"_s, u"d.tif"_s})
        writeBytes(dir.filePath(name), 10);
    QVERIFY(QDir(dir.path()).mkdir(u"old"_s));
    FaxFolderModel model;
    QTreeView view;
    view.setModel(&model);
    view.setSortingEnabled(true);
    view.sortByColumn(FaxFolderModel::Name, Qt::AscendingOrder);
    model.setFolder(dir.path());
    // Folders first, then the files in order.
    QCOMPARE(names(model), (QStringList{u"old"_s, u"b.tif"_s, u"d.tif"_s}));
    view.setCurrentIndex(model.index(2, 0));
    QCOMPARE(model.filePath(view.currentIndex()), dir.filePath(u"d.tif"_s));

    // A fax arriving before it and one going leave the current row on its file; the folder
    // event alone brings them.
    writeBytes(dir.filePath(u"a.tif"_s), 10);
    QVERIFY(QFile::remove(dir.filePath(u"b.tif"_s)));
    QTRY_COMPARE(names(model), (QStringList{u"old"_s, u"a.tif"_s, u"d.tif"_s}));
    QCOMPARE(model.filePath(view.currentIndex()), dir.filePath(u"d.tif"_s));

    // Descending by name, the current row still follows.
    view.sortByColumn(FaxFolderModel::Name, Qt::DescendingOrder);
    QCOMPARE(names(model), (QStringList{u"old"_s, u"d.tif"_s, u"a.tif"_s}));
    QCOMPARE(model.filePath(view.currentIndex()), dir.filePath(u"d.tif"_s));
}

void TestFaxFolder::sortedBySizeFollowsTheSizes()
{
    QTemporaryDir dir;
    writeBytes(dir.filePath(u"small.tif"_s), 100);
    writeBytes(dir.filePath(u"large.tif"_s), 2000);
    FaxFolderModel model;
    model.setFolder(dir.path());
    model.sort(FaxFolderModel::Size, Qt::AscendingOrder);
    QCOMPARE(names(model), (QStringList{u"small.tif"_s, u"large.tif"_s}));
    writeBytes(dir.filePath(u"small.tif"_s), 5000, QIODevice::Append);
    model.refresh();
    QCOMPARE(names(model), (QStringList{u"large.tif"_s, u"small.tif"_s}));
    // A folder that does not exist lists nothing.
    model.setFolder(dir.filePath(u"missing"_s));
    QCOMPARE(model.rowCount(), 0);
}

// Newest first, each once; opened or deleted, a fax is new no more; the store names the faxes
// relative to itself, so the data folder moved as a whole keeps them.
void TestFaxFolder::newFaxesStayUntilSeenAndMoveWithTheirFolder()
{
    QTemporaryDir dir;
    const QString data = dir.filePath(u"data"_s);
    QVERIFY(QDir().mkpath(data + u"/FAX/IN"_s));
    const QString store = data + u"/FAX/newfaxes.json"_s;
    const QDateTime received(QDate(2025, 1, 3), QTime(10, 15));
    {
        NewFaxes faxes(store);
        QString error;
        QVERIFY(faxes.load(&error));
        for (const QString& name : {u"a.tif"_s, u"b.tif"_s, u"c.tif"_s}) {
            writeBytes(data + u"/FAX/IN/"_s + name, 10);
            QVERIFY2(faxes.add({data + u"/FAX/IN/"_s + name, received, name.left(1)}, &error),
                     qPrintable(error));
        }
        // Told again (the same file received again): once, at the top.
        QVERIFY(faxes.add({data + u"/FAX/IN/../IN/a.tif"_s, received.addSecs(60), u"a"_s}, &error));
        QVERIFY(faxes.seen(data + u"/FAX/IN/b.tif"_s, &error));
        QVERIFY(!faxes.seen(data + u"/FAX/IN/b.tif"_s, &error));
        QVERIFY(error.isEmpty());
    }
    QVERIFY(QDir().rename(data, dir.filePath(u"moved"_s)));
    const QString moved = dir.filePath(u"moved"_s);
    NewFaxes faxes(moved + u"/FAX/newfaxes.json"_s);
    QString error;
    QVERIFY(faxes.load(&error));
    QCOMPARE(faxes.faxes(),
             (QList<NewFax>{{moved + u"/FAX/IN/a.tif"_s, received.addSecs(60), u"a"_s},
                            {moved + u"/FAX/IN/c.tif"_s, received, u"c"_s}}));
    QVERIFY(QFile::remove(moved + u"/FAX/IN/a.tif"_s));
    QVERIFY(faxes.prune(&error));
    QVERIFY(!faxes.prune(&error));
    NewFaxes again(moved + u"/FAX/newfaxes.json"_s);
    QVERIFY(again.load(&error));
    QCOMPARE(again.faxes().size(), 1);
    QVERIFY(again.contains(moved + u"/FAX/IN/c.tif"_s));
}

void TestFaxFolder::aStoreOfNewFaxesThatCannotBeReadIsReplaced_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("cut off") << QByteArray(R"({"faxes":[{"file":"IN/a.tif","rece)");
    QTest::newRow("not an object") << QByteArray(R"(["IN/a.tif"])");
    QTest::newRow("bytes") << QByteArray("\x00\xff\xfe\x01", 4);
}

// Said, with the store's name; nothing is new; the next fax writes a store that reads.
void TestFaxFolder::aStoreOfNewFaxesThatCannotBeReadIsReplaced()
{
    QFETCH(QByteArray, stored);
    QTemporaryDir dir;
    const QString store = dir.filePath(u"newfaxes.json"_s);
    QFile file(store);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(stored);
    file.close();
    writeBytes(dir.filePath(u"a.tif"_s), 10);
    NewFaxes faxes(store);
    QString error;
    QVERIFY(!faxes.load(&error));
    QVERIFY2(error.contains(store), qPrintable(error));
    QVERIFY(faxes.faxes().isEmpty());
    QVERIFY(faxes.add({dir.filePath(u"a.tif"_s), QDateTime(QDate(2025, 1, 3), QTime(9, 0)), {}},
                      &error));
    NewFaxes read(store);
    QVERIFY(read.load(&error));
    QCOMPARE(read.faxes().size(), 1);
    QVERIFY(read.contains(dir.filePath(u"a.tif"_s)));
}

QTEST_MAIN(TestFaxFolder)
#include "tst_faxfolder.moc"
