// SPDX-License-Identifier: GPL-3.0-or-later
// Fax transfers between two sessions whose call audio is wired back to back: pages arrive row
// for row, both ends learn each other's identifier, and a transfer broken off says so.
#include "fax/engine/FaxImages.h"
#include "fax/engine/FaxSession.h"
#include "support/FaxPages.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// Runs the two ends against each other in 20 ms steps until both have finished, or for at most
// `seconds` of call time; `stopAfter` ends the call early (0: never); `afterStep` is called
// after each step.
void Converse(FaxSession& a, FaxSession& b, int seconds, int stopAfter = 0,
              const std::function<void()>& afterStep = {})
{
    std::vector<int16_t> aSays(160, 0), bSays(160, 0);
    for (int step = 0; step < seconds * 50 && (a.isRunning() || b.isRunning()); ++step) {
        if (afterStep && step > 0)
            afterStep();
        if (stopAfter && step == stopAfter * 50) {
            a.terminate();
            b.terminate();
            return;
        }
        std::vector<int16_t> aNext, bNext;
        a.audio(bSays.data(), bSays.size(), &aNext);
        b.audio(aSays.data(), aSays.size(), &bNext);
        aNext.resize(160, 0);
        bNext.resize(160, 0);
        aSays = std::move(aNext);
        bSays = std::move(bNext);
    }
}

} // namespace

class tst_faxsession : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private slots:
    void twoPagesArriveRowForRow_data()
    {
        QTest::addColumn<bool>("senderCalls");
        QTest::addColumn<bool>("errorCorrection");
        QTest::newRow("sender calls, ECM") << true << true;
        QTest::newRow("receiver calls (polling side), no ECM") << false << false;
    }

    void twoPagesArriveRowForRow()
    {
        QFETCH(bool, senderCalls);
        QFETCH(bool, errorCorrection);
        const QString sent = m_dir.filePath(u"sent.tif"_s);
        const QString received = m_dir.filePath(u"received.tif"_s);
        const QList<FaxImage> pages = PatternPages(2);
        QVERIFY(WriteFaxTiff(sent, pages));

        FaxSession sender, receiver;
        QSignalSpy sent_(&sender, &FaxSession::finished);
        QSignalSpy received_(&receiver, &FaxSession::finished);
        QSignalSpy progress(&receiver, &FaxSession::progress);
        QString error;
        QVERIFY2(sender.startSending(sent, {u"+7 495 111"_s, u"Test header"_s, errorCorrection},
                                     senderCalls, &error),
                 qPrintable(error));
        QVERIFY2(receiver.startReceiving(received, {u"+7 495 222"_s, QString(), errorCorrection},
                                         !senderCalls, &error),
                 qPrintable(error));
        Converse(sender, receiver, 180);

        QCOMPARE(sent_.count(), 1);
        QCOMPARE(received_.count(), 1);
        const FaxResult out = sent_.at(0).at(0).value<FaxResult>();
        const FaxResult in = received_.at(0).at(0).value<FaxResult>();
        QVERIFY2(out.ok, qPrintable(out.text));
        QVERIFY2(in.ok, qPrintable(in.text));
        QCOMPARE(out.pages, 2);
        QCOMPARE(in.pages, 2);
        QCOMPARE(in.remoteId, u"+7 495 111"_s);
        QCOMPARE(out.remoteId, u"+7 495 222"_s);
        QVERIFY(progress.count() >= 3);

        // The sender's header line takes the top rows; below it every row is as sent.
        const QList<FaxImage> got = ReadFaxTiff(received);
        QCOMPARE(got.size(), 2);
        for (int p = 0; p < 2; ++p) {
            QCOMPARE(got[p].width, 1728);
            QVERIFY(got[p].rows.size() >= pages[p].rows.size());
            const int skip = int(got[p].rows.size() - pages[p].rows.size());
            int differing = 0;
            for (int r = 40; r < pages[p].rows.size(); ++r)
                differing += got[p].rows[r + skip] != pages[p].rows[r] ? 1 : 0;
            QCOMPARE(differing, 0);
        }
    }

    // What a kill after the first page leaves on disk: the file as it is at that moment, taken
    // while the second page is still coming, holds the first page whole.
    void aPageReceivedIsOnDiskBeforeTheFaxEnds()
    {
        const QString sent = m_dir.filePath(u"three.tif"_s);
        const QList<FaxImage> pages = PatternPages(3, 400);
        QVERIFY(WriteFaxTiff(sent, pages));
        const QString received = m_dir.filePath(u"coming.tif"_s);
        const QString left = m_dir.filePath(u"left by a kill.tif"_s);
        FaxSession sender, receiver;
        int pagesDone = 0;
        connect(&receiver, &FaxSession::progress, this,
                [&pagesDone](const FaxProgress& progress) { pagesDone = progress.pages; });
        QString error;
        QVERIFY(sender.startSending(sent, {u"+7 495 111"_s, QString(), true}, true, &error));
        QVERIFY(
            receiver.startReceiving(received, {u"+7 495 222"_s, QString(), true}, false, &error));
        bool taken = false;
        Converse(sender, receiver, 180, 0, [&] {
            QCoreApplication::processEvents();
            if (pagesDone == 1 && !taken)
                taken = QFile::copy(received, left);
        });
        QVERIFY(taken);
        QCOMPARE(FaxPageCount(left), 1);
        const QList<FaxImage> got = ReadFaxTiff(left);
        QCOMPARE(got.size(), 1);
        QCOMPARE(got[0].rows.size(), pages[0].rows.size());
    }

    void aBrokenCallSaysSo()
    {
        const QString sent = m_dir.filePath(u"long.tif"_s);
        QVERIFY(WriteFaxTiff(sent, PatternPages(4, 2000)));
        FaxSession sender, receiver;
        QSignalSpy sent_(&sender, &FaxSession::finished);
        QString error;
        QVERIFY(sender.startSending(sent, {}, true, &error));
        QVERIFY(receiver.startReceiving(m_dir.filePath(u"part.tif"_s), {}, false, &error));
        Converse(sender, receiver, 120, 20);
        QCOMPARE(sent_.count(), 1);
        const FaxResult out = sent_.at(0).at(0).value<FaxResult>();
        QVERIFY(!out.ok);
        QVERIFY(!out.text.isEmpty());
        QVERIFY(!sender.isRunning());
        QVERIFY(!receiver.isRunning());
    }

    void aMissingFileIsRefused()
    {
        FaxSession sender;
        QString error;
        QVERIFY(!sender.startSending(m_dir.filePath(u"none.tif"_s), {}, true, &error));
        QVERIFY(error.contains(u"none.tif"_s));
        QVERIFY(!sender.isRunning());
    }
};

QTEST_GUILESS_MAIN(tst_faxsession)
#include "tst_faxsession.moc"
