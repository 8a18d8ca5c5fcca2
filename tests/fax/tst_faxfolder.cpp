// SPDX-License-Identifier: GPL-3.0-or-later
// The fax folder lists as the files in them change: a fax that grows in place shows its new
// size, files that come and go keep the current row on its file, and a list sorted by size
// follows the sizes.
#include "fax/FaxFolderModel.h"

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

QTEST_MAIN(TestFaxFolder)
#include "tst_faxfolder.moc"
