// SPDX-License-Identifier: GPL-3.0-or-later
// The fax machine on a scripted line, with a real fax engine at the other end of the call's
// audio: the commands' refusals, sending on the connected call, dial attempts, the hand-back to
// the answering machine, names of received faxes, broken-off receptions, the header's tags, and
// the "Fax" dialog's close, save and undo.
#include "fax/FaxMachine.h"
#include "fax/TTune_Fax.h"
#include "fax/engine/FaxImages.h"
#include "platform/ini/IniFile.h"
#include "support/FaxPages.h"
#include "support/ScriptedLine.h"

#include <QButtonGroup>
#include <QDir>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <tiffio.h>

using namespace Qt::Literals::StringLiterals;

namespace {

struct ScriptedTelephony : TelephonyService {
    bool configured = true;
    int resumed = 0;
    bool ModemConfigured() override { return configured; }
    void ResumeAnsweringAfterFax() override { ++resumed; }
};

// Whoever else holds the line.
struct OtherUse : LineUser {};

struct Rig {
    ScriptedLine line;
    ScriptedTelephony telephony;
    QStringList shown;
    int beeps = 0;
    QTemporaryDir dir;
    FaxSettings settings{dir.filePath(u"dvorlin.ini"_s), dir.filePath(u"IN/"_s),
                         dir.filePath(u"OUT/"_s)};
    std::unique_ptr<FaxMachine> machine;

    Rig()
    {
        FaxHooks hooks;
        hooks.beep = [this] {
            ++beeps;
        };
        hooks.report = [this](const QString& text) {
            shown << text;
        };
        machine = std::make_unique<FaxMachine>(line, telephony, settings, hooks);
        QDir().mkpath(dir.filePath(u"IN"_s));
        machine->setFolders(dir.filePath(u"IN/"_s), dir.filePath(u"history.log"_s));
    }

    // The call's audio between the machine and a fax engine, for at most `seconds` of call
    // time or until both have ended; the far end hangs up early once `hangUp` says so.
    void converse(FaxSession& far, int seconds, const std::function<bool()>& hangUp = {})
    {
        std::vector<int16_t> ours(160, 0), theirs(160, 0);
        for (int step = 0; step < seconds * 50; ++step) {
            if (!machine->transferRunning() && !far.isRunning())
                return;
            if (hangUp && hangUp()) {
                far.terminate();
                line.hangUpFar();
                return;
            }
            std::vector<int16_t> oursNext, theirsNext;
            // Once the fax has let go of the line, the far end hears silence.
            if (line.audio)
                line.audio(theirs.data(), theirs.size(), &oursNext);
            far.audio(ours.data(), ours.size(), &theirsNext);
            oursNext.resize(160, 0);
            theirsNext.resize(160, 0);
            ours = std::move(oursNext);
            theirs = std::move(theirsNext);
        }
    }
};

// The pages as a fax file whose page `torn` (from 0) has its directory but lines that are
// garbage, as a power cut in the middle of writing it leaves them.
QByteArray WithPageTorn(const QList<FaxImage>& pages, int torn)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"torn.tif"_s);
    if (!WriteFaxTiff(path, pages))
        return {};
    uint64_t offset = 0, length = 0;
    if (TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "r")) {
        uint64_t* offsets = nullptr;
        uint64_t* lengths = nullptr;
        if (TIFFSetDirectory(tiff, tdir_t(torn)) &&
            TIFFGetField(tiff, TIFFTAG_STRIPOFFSETS, &offsets) &&
            TIFFGetField(tiff, TIFFTAG_STRIPBYTECOUNTS, &lengths)) {
            offset = offsets[0];
            length = lengths[0];
        }
        TIFFClose(tiff);
    }
    QFile file(path);
    if (length == 0 || !file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    for (uint64_t i = 0; i < length; ++i)
        bytes[qsizetype(offset + i)] = char(0xff);
    return bytes;
}

} // namespace

class tst_faxmachine : public QObject {
    Q_OBJECT

private slots:
    void aReceptionBrokenOffByACrashKeepsItsPages()
    {
        QTemporaryDir in;
        // A reception that had its first page when the program was killed, one that had none
        // (a file with no page in it), and a mark without a file.
        const QString withPage = in.filePath(u"fax0001.tif"_s);
        QVERIFY(WriteFaxTiff(withPage, PatternPages(1, 200)));
        QFile(withPage + u".receiving"_s).open(QIODevice::WriteOnly);
        const QString withNone = in.filePath(u"fax0002.tif"_s);
        QFile none(withNone);
        QVERIFY(none.open(QIODevice::WriteOnly));
        none.write("II*\0");
        none.close();
        QFile(withNone + u".receiving"_s).open(QIODevice::WriteOnly);
        QFile(in.filePath(u"fax0003.tif.receiving"_s)).open(QIODevice::WriteOnly);
        // A fax received whole has no mark and is left alone.
        QVERIFY(WriteFaxTiff(in.filePath(u"fax0000.tif"_s), PatternPages(2, 200)));

        QStringList aside;
        QCOMPARE(RecoverInterruptedFaxes(in.path(), &aside), 1);
        QCOMPARE(aside, QStringList{withNone});
        QCOMPARE(QDir(in.path()).entryList(QDir::Files, QDir::Name),
                 QStringList({u"fax0000.tif"_s, u"fax0001-incomplete.tif"_s}));
        QCOMPARE(FaxPageCount(in.filePath(u"fax0001-incomplete.tif"_s)), 1);
        QVERIFY(QFile::exists(in.filePath(u"damaged/fax0002.tif"_s)));
    }

    void aFaxBrokenOffIsKeptByItsWholePages_data()
    {
        QTest::addColumn<QByteArray>("fax");    // fax0001.tif, marked as being received
        QTest::addColumn<bool>("damagedTaken"); // damaged/ already holds a fax0001.tif
        QTest::addColumn<QString>("keptAs");    // where its bytes are afterwards
        QTest::addColumn<int>("wholePages");    // of the fax kept
        // One page whose directory came but whose lines did not: the page counts, yet nothing
        // of it decodes.
        const QByteArray tornFirstPage =
            QByteArray::fromHex("49492a00be0000000001d8d80001d8d80001d8d80001d8d80001d8d80001d8d800"
                                "01d8d80001d8d80001d8d80001d8d8"
                                "000138368200013836820001383682000138363cb53c7cff7f0000383682000138"
                                "368200013836820001383682000138"
                                "368200013836820001383682000138368200013836820001383682000138368200"
                                "013836820001383682000138368200"
                                "0138368200013836820001d8d80001d8d80001d8d80001d8d80001d8d80001d8d8"
                                "0001d8d80001d8d80001d8d8000e00"
                                "000103000100000060000000010103000100000028000000020103000100000001"
                                "000000030103000100000003000000"
                                "0601030001000000000000000a0103000100000001000000110104000100000008"
                                "000000120103000100000001000000"
                                "1501030001000000010000001601030001000000280000001701040001000000b5"
                                "0000001c0103000100000001000000"
                                "24010400010000000400000029010300020000000000010036000000");
        QTest::newRow("first page torn") << tornFirstPage << false << u"damaged/fax0001.tif"_s << 0;
        QTest::newRow("no page, its name taken in damaged/")
            << QByteArray("II*\0", 4) << true << u"damaged/fax0001-2.tif"_s << 0;
        QTest::newRow("second page torn")
            << WithPageTorn(PatternPages(2, 200), 1) << false << u"fax0001-incomplete.tif"_s << 1;
    }

    void aFaxBrokenOffIsKeptByItsWholePages()
    {
        QFETCH(QByteArray, fax);
        QFETCH(bool, damagedTaken);
        QFETCH(QString, keptAs);
        QFETCH(int, wholePages);
        QVERIFY(!fax.isEmpty());
        QTemporaryDir in;
        const auto write = [&](const QString& name, const QByteArray& bytes) {
            QDir().mkpath(QFileInfo(in.filePath(name)).path());
            QFile file(in.filePath(name));
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        };
        QVERIFY(write(u"fax0001.tif"_s, fax));
        QVERIFY(write(u"fax0001.tif.receiving"_s, {}));
        if (damagedTaken)
            QVERIFY(write(u"damaged/fax0001.tif"_s, "an earlier fax"));

        QStringList aside;
        const int kept = RecoverInterruptedFaxes(in.path(), &aside);
        QCOMPARE(kept, wholePages > 0 ? 1 : 0);
        QCOMPARE(aside,
                 wholePages > 0 ? QStringList() : QStringList{in.filePath(u"fax0001.tif"_s)});
        QFile moved(in.filePath(keptAs));
        QVERIFY(moved.open(QIODevice::ReadOnly));
        QCOMPARE(moved.readAll(), fax);
        QVERIFY(!QFile::exists(in.filePath(u"fax0001.tif"_s)));
        QVERIFY(!QFile::exists(in.filePath(u"fax0001.tif.receiving"_s)));
        if (damagedTaken) {
            QFile earlier(in.filePath(u"damaged/fax0001.tif"_s));
            QVERIFY(earlier.open(QIODevice::ReadOnly));
            QCOMPARE(earlier.readAll(), QByteArray("an earlier fax"));
        }
        QCOMPARE(WholeFaxPages(in.filePath(keptAs)), wholePages);
    }

    void commandsThatCannotStartDoNothing()
    {
        Rig rig;
        rig.machine->send(u"  "_s, u"123"_s); // no fax file shown
        QVERIFY(rig.line.done.isEmpty());
        QVERIFY(!rig.line.inUse());
        rig.telephony.configured = false;
        rig.machine->receive(); // no line device
        QVERIFY(rig.line.done.isEmpty());
        rig.telephony.configured = true;
        OtherUse call; // a call or a fax has the line
        std::unique_ptr<LineLease> held = rig.line.take(call, LineHolder::Dialer);
        rig.machine->send(u"/fax/letter.tif"_s, u"123"_s);
        rig.machine->receive();
        QCOMPARE(rig.beeps, 2);
        QVERIFY(rig.line.done.isEmpty());
    }

    void aFaxGoesOutOnTheConnectedCallWithoutANumber()
    {
        Rig rig;
        const QString file = rig.dir.filePath(u"letter.tif"_s);
        const QList<FaxImage> pages = PatternPages(1, 100);
        QVERIFY(WriteFaxTiff(file, pages));
        rig.line.connectedCallOnLine();
        rig.machine->send(file, u"  "_s);
        QCOMPARE(rig.line.holder(), LineHolder::Fax);
        QVERIFY(rig.machine->FaxSending());
        QVERIFY(rig.machine->FaxNextPending);
        QVERIFY(!rig.line.EnableVoice);
        QCOMPARE(rig.line.done, QStringList{u"fax"_s});
        rig.line.deliverQueued(); // the port opened
        QVERIFY(!rig.machine->FaxNextPending);
        QVERIFY(rig.machine->transferRunning());
        rig.machine->send(file, QString()); // a second send only beeps
        QCOMPARE(rig.beeps, 1);

        FaxSession far;
        QString error;
        const QString received = rig.dir.filePath(u"far.tif"_s);
        QVERIFY(far.startReceiving(received, {}, false, &error));
        QSignalSpy ended(rig.machine.get(), &FaxMachine::transferEnded);
        rig.converse(far, 120);
        QCOMPARE(ended.count(), 1);
        QVERIFY(ended.at(0).at(1).value<FaxResult>().ok);
        QCOMPARE(rig.line.done, (QStringList{u"fax"_s, u"hangup"_s, u"release fax"_s}));
        // The line is free again, with voice on as before.
        QVERIFY(!rig.line.inUse());
        QVERIFY(rig.line.EnableVoice);
        QVERIFY(rig.shown.isEmpty());
        QCOMPARE(ReadFaxTiff(received).size(), 1);
    }

    void aNumberIsDialledWithThePrefixAndRetried()
    {
        Rig rig;
        rig.settings.change([](FaxValues& values) {
            values.dialAttempts = 2;
            values.retryWait = 0;
        });
        const QString file = rig.dir.filePath(u"letter.tif"_s);
        QVERIFY(WriteFaxTiff(file, PatternPages(1, 50)));
        rig.machine->send(file, u" 8495 "_s);
        rig.line.deliverQueued();
        QCOMPARE(rig.line.done.last(), u"dial ATDT8495"_s);
        // Nobody answers: the call ends, and the number is dialled once more after the wait.
        rig.line.hangUpFar();
        QVERIFY(!rig.line.inUse());
        QTRY_COMPARE(rig.line.done.count(u"fax"_s), 2);
        QVERIFY(rig.line.inUse());
        rig.line.deliverQueued();
        QCOMPARE(rig.line.done.count(u"dial ATDT8495"_s), 2);
        QSignalSpy ended(rig.machine.get(), &FaxMachine::transferEnded);
        rig.line.hangUpFar(); // no answer again: the attempts are used up
        QCOMPARE(ended.count(), 1);
        QCOMPARE(rig.shown, QStringList{u"Fax error: Номер не отвечает"_s});
        QVERIFY(!rig.line.inUse());
    }

    void theLineComesBackWhenHangingUpFails()
    {
        Rig rig;
        rig.line.hangUpFails = true;
        rig.line.connectedCallOnLine();
        rig.machine->receive();
        QCOMPARE(rig.line.holder(), LineHolder::Fax);
        rig.machine->cancel();
        QVERIFY(!rig.line.inUse());
        QVERIFY(rig.line.done.contains(u"hangup"_s));
        QCOMPARE(rig.shown, QStringList{u"Fax error: Отменено"_s});
    }

    void aFaxFromTheMenuGivesTheLineBack()
    {
        Rig rig;
        // The answering machine's call, whose caller chose fax, handed over.
        rig.line.connectedCallOnLine();
        OtherUse answering;
        std::unique_ptr<LineLease> call = rig.line.take(answering, LineHolder::Answering);
        rig.machine->takeOverCall(std::move(call));
        QCOMPARE(rig.line.holder(), LineHolder::Fax);
        rig.line.deliverQueued(); // the port opened
        QVERIFY(rig.machine->transferRunning());

        FaxSession far;
        QString error;
        const QString file = rig.dir.filePath(u"caller.tif"_s);
        QVERIFY(WriteFaxTiff(file, PatternPages(2, 100)));
        QVERIFY(far.startSending(file, {u"CALLER"_s, {}}, true, &error));
        QSignalSpy ended(rig.machine.get(), &FaxMachine::transferEnded);
        rig.converse(far, 120);
        QCOMPARE(ended.count(), 1);
        QCOMPARE(QFileInfo(ended.at(0).at(2).toString()).fileName(), u"fax0001.tif"_s);
        QCOMPARE(rig.telephony.resumed, 1);
        QVERIFY(!rig.line.inUse());
        QFile history(rig.dir.filePath(u"history.log"_s));
        QVERIFY(history.open(QIODevice::ReadOnly));
        const QString logged = QString::fromUtf8(history.readAll());
        QVERIFY2(logged.contains(u"приём\tCALLER\tстраниц: 2\tуспешно\tfax0001.tif"_s),
                 qPrintable(logged));
    }

    void aBrokenOffReceptionKeepsItsPagesUnderAMarkedName()
    {
        Rig rig;
        rig.line.connectedCallOnLine();
        rig.machine->receive();
        rig.line.deliverQueued(); // the port opened
        FaxSession far;
        QString error;
        const QString file = rig.dir.filePath(u"long.tif"_s);
        QVERIFY(WriteFaxTiff(file, PatternPages(3, 1500)));
        QVERIFY(far.startSending(file, {}, true, &error));
        QSignalSpy ended(rig.machine.get(), &FaxMachine::transferEnded);
        int pagesIn = 0;
        connect(rig.machine.get(), &FaxMachine::progress, this,
                [&](const FaxProgress& progress) { pagesIn = progress.pages; });
        // The caller hangs up once the first page is in.
        rig.converse(far, 200, [&] { return pagesIn >= 1; });
        QCOMPARE(ended.count(), 1);
        const FaxResult result = ended.at(0).at(1).value<FaxResult>();
        QVERIFY(!result.ok);
        QCOMPARE(result.pages, 1);
        QVERIFY(rig.shown.value(0).startsWith(u"Fax error: "_s));
        const QString kept = ended.at(0).at(2).toString();
        QCOMPARE(QFileInfo(kept).fileName(), u"fax0001-incomplete.tif"_s);
        QCOMPARE(ReadFaxTiff(kept).size(), 1);
        QVERIFY(!QFile::exists(rig.dir.filePath(u"IN/fax0001.tif"_s)));
        // The next fax takes the next number.
        QCOMPARE(QFileInfo(NextReceivedFaxName(rig.dir.filePath(u"IN"_s), 0, QDate(2026, 3, 5)))
                     .fileName(),
                 u"fax0002.tif"_s);
    }

    void namesAndHeaders()
    {
        QTemporaryDir dir;
        QCOMPARE(QFileInfo(NextReceivedFaxName(dir.path(), 1, QDate(2026, 3, 5))).fileName(),
                 u"03050001.tif"_s);
        QFile(dir.filePath(u"03050001.tif"_s)).open(QIODevice::WriteOnly);
        QCOMPARE(QFileInfo(NextReceivedFaxName(dir.path(), 1, QDate(2026, 3, 5))).fileName(),
                 u"03050002.tif"_s);
        QCOMPARE(QFileInfo(NextReceivedFaxName(dir.path(), 0, QDate(2026, 3, 5))).fileName(),
                 u"fax0001.tif"_s);
        const QDateTime at(QDate(2026, 12, 15), QTime(9, 5));
        QCOMPARE(ExpandFaxHeader(u"Fax sent by $I using APro    $D $T"_s, u"HOME"_s, at, 1, 2),
                 u"Fax sent by HOME using APro    15.12.2026 09:05"_s);
        QCOMPARE(ExpandFaxHeader(u"$P/$N $X 100$"_s, u"ID"_s, at, 3, 4), u"3/4 $X 100$"_s);
    }

    void theSettingsDialogClosesSavesAndUndoes()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath(u"dvorlin.ini"_s);
        IniFile(ini).writeString(u"FAX"_s, u"rfDirectory"_s, u"/faxes/in"_s);
        FaxSettings settings(ini, u"/data/FAX/IN/"_s, u"/data/FAX/OUT/"_s);
        {
            TTune_Fax dialog(settings);
            QCOMPARE(settings.inFolder(), u"/faxes/in/"_s);
            QCOMPARE(settings.outFolder(), u"/data/FAX/OUT/"_s);
            QCOMPARE(dialog.stationIdBox()->text(), u"APro SENDFAX"_s);
            QCOMPARE(dialog.headerBox()->text(), u"Fax sent by $I using APro    $D $T"_s);
            QCOMPARE(dialog.dialAttemptsBox()->text(), u"2"_s);
            QCOMPARE(dialog.nameStyle()->checkedId(), 0);
            // Close keeps an edit in force for this run without saving it.
            dialog.show();
            dialog.stationIdBox()->setText(u"+7 495 000"_s);
            dialog.retryWaitBox()->setText(u"abc"_s); // no number: the wait in force stays
            QCOMPARE(settings.values().stationId, u"+7 495 000"_s);
            QCOMPARE(settings.values().retryWait, 60);
            dialog.findChild<QToolButton*>(u"ToolButton1"_s)->click();
            QCOMPARE(IniFile(ini).readString(u"FAX"_s, u"sfStationID"_s, u"-"_s), u"-"_s);
            // Undo puts back what the boxes held when the dialog came up.
            dialog.show();
            dialog.headerBox()->setText(u"Другой заголовок"_s);
            dialog.findChild<QToolButton*>(u"ToolButton2"_s)->click();
            QCOMPARE(settings.values().header, u"Fax sent by $I using APro    $D $T"_s);
            QCOMPARE(dialog.stationIdBox()->text(), u"+7 495 000"_s);
            // Save writes the section.
            dialog.show();
            dialog.nameStyle()->button(1)->setChecked(true);
            dialog.dialAttemptsBox()->setText(u" 5"_s);
            dialog.findChild<QToolButton*>(u"ToolButton88"_s)->click();
            QCOMPARE(settings.values().nameStyle, 1);
            QCOMPARE(settings.values().dialAttempts, 5);
        }
        const IniFile saved(ini);
        QCOMPARE(saved.readString(u"FAX"_s, u"sfStationID"_s), u"+7 495 000"_s);
        QCOMPARE(saved.readString(u"FAX"_s, u"sfDialAttempts"_s), u"5"_s);
        QCOMPARE(saved.readInteger(u"FAX"_s, u"rfNameStyle"_s, 0), 1);
        const FaxSettings again(ini, u"/data/FAX/IN/"_s, u"/data/FAX/OUT/"_s);
        QCOMPARE(again.values().stationId, u"+7 495 000"_s);
        QCOMPARE(again.values().nameStyle, 1);
    }
};

QTEST_MAIN(tst_faxmachine)
#include "tst_faxmachine.moc"
