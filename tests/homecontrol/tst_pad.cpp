// SPDX-License-Identifier: GPL-3.0-or-later
#include "homecontrol/PadPage.h"
#include "homecontrol/engine/PortOutputs.h"
#include "platform/ini/IniFile.h"
#include "support/ScriptedPrompter.h"
#include "support/TestDataFolder.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Keypad order of keys(): 1 ... 9, *, 0, #.
int IndexOfKey(const QString& sign)
{
    // The place in this list is the place in keys(), so "0" gives 10 and "1" gives 0. A sign that
    // is not listed gives -1, and callers hand the result straight to keys().at(), so pass only
    // these twelve.
    static const QStringList signs = {u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s,
                                      u"7"_s, u"8"_s, u"9"_s, u"*"_s, u"0"_s, u"#"_s};
    return int(signs.indexOf(sign));
}

} // namespace

// A plain file in a temporary folder serves as the output port. It holds one byte, with output n
// on bit n - 1. The tests compare the whole byte, so a change to a neighbouring bit fails them
// too.
class TestPad : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs init() and cleanup() around each test, and around each row of a test with data,
    // so no register, ini file or page is carried over.
    void init();
    void cleanup();

    void keysSwitchTheirBitsOfTheRegister();
    void bitsSetByOthersStayAndKeysNineToPoundSwitchNothing();
    void telephoneSwitchingLatchesTheKey();
    void startingWritesNothingAndShowsEveryKeyUp();
    // Qt Test pairs this with the test of the same name by the _data ending. Renaming one without
    // the other leaves the test without its rows.
    void deviceThatCannotBeOpenedLeavesTheKeyAsItWas_data();
    void deviceThatCannotBeOpenedLeavesTheKeyAsItWas();
    void labelsHaveDefaultsAndAreSavedOnlyOnRequest();
    void pageHasItsKeysLabelsAndToolbar();
    void deviceSettingForms_data();
    void deviceSettingForms();
    void missingGpioChipIsAClearError();

private:
    void startPage(const QString& device);
    void click(const QString& sign);
    QByteArray registerBytes() const;

    std::unique_ptr<TestDataFolder> m_folder;
    std::unique_ptr<PadPage> m_page;
    // Only the path. The file is there once a test writes it or an output is switched.
    QString m_register;
};

void TestPad::init()
{
    // The page is not made here, because tests differ in what has to be in the folder before it
    // starts. Until startPage() or the test itself makes one, m_page is null.
    m_folder = std::make_unique<TestDataFolder>();
    m_register = m_folder->filePath(u"outputs.reg"_s);
}

void TestPad::cleanup()
{
    // The page goes first, while the folder holding its ini file and register still exists.
    m_page.reset();
    m_folder.reset();
}

void TestPad::startPage(const QString& device)
{
    // The setting is written before the page is made and attached, so it is in the ini file
    // whenever the page looks for it.
    IniFile(m_folder->paths().IniFile).writeString(u"PULT"_s, u"PORTDEVICE"_s, device);
    m_page = std::make_unique<PadPage>();
    m_page->attach(m_folder->paths().IniFile);
}

void TestPad::click(const QString& sign)
{
    QToolButton* key = m_page->keys().at(IndexOfKey(sign));
    // The mouse event goes to the button itself, so this takes the way of a user's click, while
    // the tests that call TogglePad() take the telephone's way.
    QTest::mouseClick(key, Qt::LeftButton);
}

QByteArray TestPad::registerBytes() const
{
    QFile file(m_register);
    if (!file.open(QIODevice::ReadOnly))
        return "<none>";
    return file.readAll();
}

void TestPad::keysSwitchTheirBitsOfTheRegister()
{
    // One zero byte means all eight outputs are off, so the first click on any output key has to
    // set its bit.
    m_folder->write(u"outputs.reg"_s, QByteArray(1, '\0'));
    startPage(m_register);
    ScriptedPrompter prompter;
    click(u"3"_s);
    // Key 3 is bit 2, and 1 << 2 is 0x04.
    QCOMPARE(registerBytes(), QByteArray(1, '\x04'));
    QVERIFY(m_page->keys().at(IndexOfKey(u"3"_s))->isChecked());
    click(u"5"_s);
    // Key 5 adds bit 4: 0x04 | 0x10 is 0x14. Releasing key 3 below then takes only 0x04 away and
    // leaves 0x10.
    QCOMPARE(registerBytes(), QByteArray(1, '\x14'));
    click(u"3"_s);
    QCOMPARE(registerBytes(), QByteArray(1, '\x10'));
    QVERIFY(!m_page->keys().at(IndexOfKey(u"3"_s))->isChecked());
    QVERIFY(m_page->keys().at(IndexOfKey(u"5"_s))->isChecked());
    // Every output key drives its own bit.
    for (int n = 1; n <= 8; ++n) {
        // Each round toggles twice, so the register is back at 0x10, output 5 alone, before the
        // next n.
        QVERIFY(m_page->TogglePad(n));
        // Output 5 is on already: its key turns it off first.
        const char expected = char(n == 5 ? 0x00 : 0x10 | (1 << (n - 1)));
        // For n = 1 this is 0x10 | 0x01 = 0x11, and for n = 8 it is 0x10 | 0x80 = 0x90. For n = 5
        // the first toggle clears the only bit set, which leaves 0x00.
        QCOMPARE(registerBytes(), QByteArray(1, expected));
        QVERIFY(m_page->TogglePad(n));
        QCOMPARE(registerBytes(), QByteArray(1, '\x10'));
    }
    QVERIFY(prompter.asked().isEmpty());
}

void TestPad::bitsSetByOthersStayAndKeysNineToPoundSwitchNothing()
{
    // The page starts first and the register is written behind its back, so a page working from a
    // byte remembered since the start would fail here.
    startPage(m_register);
    ScriptedPrompter prompter;
    // Another program has set outputs 1 and 8.
    m_folder->write(u"outputs.reg"_s, QByteArray(1, '\x81'));
    click(u"2"_s);
    // 0x81 | 0x02 is 0x83: bits 0 and 7 came from outside, and only bit 1 is from the key.
    QCOMPARE(registerBytes(), QByteArray(1, '\x83'));
    m_folder->write(u"outputs.reg"_s, QByteArray(1, '\xC3')); // and output 7 meanwhile
    click(u"2"_s);
    // Clearing bit 1 of 0xC3 gives 0xC1. Output 7, bit 6, was set between the two clicks and
    // survives, so the byte has to be read again for every switch.
    QCOMPARE(registerBytes(), QByteArray(1, '\xC1'));
    // Pressing output 1's key, which shows up, sets a bit already set: nothing else changes.
    click(u"1"_s);
    QCOMPARE(registerBytes(), QByteArray(1, '\xC1'));

    const QByteArray before = registerBytes();
    for (const QString& sign : {u"9"_s, u"0"_s, u"*"_s, u"#"_s}) {
        click(sign);
        QCOMPARE(registerBytes(), before);
    }
    // Nor does the telephone reach anything but outputs 1 to 8.
    QVERIFY(!m_page->TogglePad(0));
    // 0 and 9 lie just outside the range on either side. They are refused by the return value
    // alone, as the empty list of questions below shows.
    QVERIFY(!m_page->TogglePad(9));
    QCOMPARE(registerBytes(), before);
    QVERIFY(prompter.asked().isEmpty());
}

void TestPad::telephoneSwitchingLatchesTheKey()
{
    // No register has been written in this test, so the first toggle also has to create the file,
    // as one byte with the other seven outputs off.
    startPage(m_register);
    QVERIFY(m_page->TogglePad(4));
    // keys() begins with "1", so index 3 is the key of output 4.
    QVERIFY(m_page->keys().at(3)->isChecked());
    QCOMPARE(registerBytes(), QByteArray(1, '\x08'));
    QVERIFY(m_page->TogglePad(4));
    QVERIFY(!m_page->keys().at(3)->isChecked());
    QCOMPARE(registerBytes(), QByteArray(1, '\0'));
}

void TestPad::startingWritesNothingAndShowsEveryKeyUp()
{
    // The outputs keep what they hold; the keys know nothing of it.
    m_folder->write(u"outputs.reg"_s, QByteArray(1, '\xFF'));
    startPage(m_register);
    for (QToolButton* key : m_page->keys())
        QVERIFY(!key->isChecked());
    QCOMPARE(registerBytes(), QByteArray(1, '\xFF'));
    // Closing the page must leave the outputs alone as well, hence the second look at the register
    // after it is gone.
    m_page.reset();
    QCOMPARE(registerBytes(), QByteArray(1, '\xFF'));
    // A register file that is not there yet is not made by starting either.
    const QString missing = m_folder->filePath(u"new.reg"_s);
    IniFile(m_folder->paths().IniFile).writeString(u"PULT"_s, u"PORTDEVICE"_s, missing);
    m_page = std::make_unique<PadPage>();
    m_page->attach(m_folder->paths().IniFile);
    // Attaching the page does not create the file. That is left to the first switch, as in
    // telephoneSwitchingLatchesTheKey().
    QVERIFY(!QFile::exists(missing));
}

void TestPad::deviceThatCannotBeOpenedLeavesTheKeyAsItWas_data()
{
    // Qt Test fills this table before it calls init(), so m_folder can't be used here. A path
    // inside the folder is therefore written with %1, which the test replaces for each row.
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("reason");
    QTest::newRow("file in a folder that is not there")
        << u"%1/no/such/folder/outputs.reg"_s << u"Не записывается файл"_s;
    // A character device that is no parallel port refuses to be claimed.
    QTest::newRow("not a parallel port") << u"/dev/null"_s << u"Параллельный порт занят"_s;
    // Three numbers where eight are needed. The expected reason is about the count, so the row
    // does not depend on the machine having such a chip.
    QTest::newRow("GPIO setting with too few lines")
        << u"gpio:gpiochip0:1,2,3"_s << u"восемь номеров линий"_s;
}

void TestPad::deviceThatCannotBeOpenedLeavesTheKeyAsItWas()
{
    QFETCH(QString, device);
    QFETCH(QString, reason);
    device.replace(u"%1"_s, m_folder->path());
    startPage(device);
    QToolButton* key = m_page->keys().at(IndexOfKey(u"6"_s));
    ScriptedPrompter prompter;
    // The answer is queued before the click, because the box is asked and answered while the click
    // is still being handled.
    prompter.pressButton(PromptButton::Ok);
    click(u"6"_s);
    QCOMPARE(prompter.asked().size(), 1);
    const QString text = prompter.lastAsked().text;
    // The message names the output and repeats the device just as it was set. The reason after it
    // is only searched for, so the text around it is free to change.
    QVERIFY2(text.startsWith(u"Не удалось переключить выход 6 ("_s + device + u")."_s),
             qPrintable(text));
    QVERIFY2(text.contains(reason), qPrintable(text));
    QCOMPARE(prompter.lastAsked().icon, PromptIcon::Error);
    // A checkable button flips its own state when clicked, so after a failed switch the page has
    // to put the key back up.
    QVERIFY(!key->isChecked());

    // The telephone's switch is refused the same way, without a box: the reason goes back to
    // the caller's side, and the next click tries again.
    QString why;
    QVERIFY(!m_page->TogglePad(6, &why));
    QVERIFY(!key->isChecked());
    QCOMPARE(why, text);
    QCOMPARE(prompter.asked().size(), 1);
    QVERIFY(prompter.problems().isEmpty());
}

void TestPad::labelsHaveDefaultsAndAreSavedOnlyOnRequest()
{
    // startPage() would write the device setting and so create the ini file. This test needs the
    // file to be absent until the save button is clicked.
    m_page = std::make_unique<PadPage>();
    m_page->attach(m_folder->paths().IniFile);
    // The label is looked up in whatever page m_page holds at the time of the call, so the same
    // lambda serves after each restart. Don't keep the pointer it returns across a restart.
    const auto label = [this](const char* name) {
        return m_page->findChild<QLineEdit*>(QString::fromLatin1(name));
    };
    QCOMPARE(label("Pad0Edit")->text(), u"Включить свет в коридоре"_s);
    QCOMPARE(label("Pad1Edit")->text(), u"Включить свет в гостинной"_s);
    QCOMPARE(label("Pad8Edit")->text(), u"Включить серену"_s);
    QCOMPARE(label("Pad9Edit")->text(), QString());
    QCOMPARE(label("PadAsteriskEdit")->text(), QString());
    QCOMPARE(label("PadPoundEdit")->text(), QString());

    // An edit not saved is gone after a restart.
    label("Pad5Edit")->setText(u"Полить цветы"_s);
    // The new page is constructed before the assignment destroys the old one, and it is attached
    // only afterwards. Anything the old page saved on closing would therefore be read back here
    // and fail the check.
    m_page = std::make_unique<PadPage>();
    m_page->attach(m_folder->paths().IniFile);
    QCOMPARE(label("Pad5Edit")->text(), u"Покормить рыбок"_s);
    QVERIFY(!QFile::exists(m_folder->paths().IniFile));

    // Saved, all twelve are written, in their order, and come back.
    label("Pad5Edit")->setText(u"Полить цветы"_s);
    label("PadPoundEdit")->setText(u"Ворота"_s);
    ScriptedPrompter prompter;
    QTest::mouseClick(m_page->saveButton(), Qt::LeftButton);
    QVERIFY(prompter.asked().isEmpty());
    // Only lines with "=" are entries, so a section heading is skipped, and the part before the
    // first "=" is the key.
    const QString ini = QString::fromUtf8(m_folder->read(u"dvorlin.ini"_s));
    QStringList keys;
    for (const QString& line : ini.split(u'\n'))
        if (line.contains(u'='))
            keys << line.section(u'=', 0, 0);
    // The file starts with Pad0Edit, unlike keys(), which has 0 between * and #.
    QCOMPARE(keys,
             (QStringList{u"Pad0Edit"_s, u"Pad1Edit"_s, u"Pad2Edit"_s, u"Pad3Edit"_s, u"Pad4Edit"_s,
                          u"Pad5Edit"_s, u"Pad6Edit"_s, u"Pad7Edit"_s, u"Pad8Edit"_s, u"Pad9Edit"_s,
                          u"PadAsteriskEdit"_s, u"PadPoundEdit"_s}));
    m_page = std::make_unique<PadPage>();
    m_page->attach(m_folder->paths().IniFile);
    QCOMPARE(label("Pad5Edit")->text(), u"Полить цветы"_s);
    QCOMPARE(label("PadPoundEdit")->text(), u"Ворота"_s);
    QCOMPARE(label("Pad0Edit")->text(), u"Включить свет в коридоре"_s);
}

void TestPad::pageHasItsKeysLabelsAndToolbar()
{
    // The page is not attached to an ini file here, so everything checked below, the default tool
    // tip included, has to come from its constructor.
    m_page = std::make_unique<PadPage>();
    QStringList names;
    QStringList captions;
    for (QToolButton* key : m_page->keys()) {
        names << key->objectName();
        captions << key->text();
        QVERIFY(key->isCheckable());
        QCOMPARE(key->iconSize(), QSize(64, 64));
        // The latched look has a picture of its own.
        const QIcon icon = key->icon();
        // The two states are drawn and compared as images, which catches an icon that falls back
        // to the same picture for both.
        QVERIFY(icon.pixmap(64, QIcon::Normal, QIcon::On).toImage() !=
                icon.pixmap(64, QIcon::Normal, QIcon::Off).toImage());
    }
    QCOMPARE(names, (QStringList{u"Pad1"_s, u"Pad2"_s, u"Pad3"_s, u"Pad4"_s, u"Pad5"_s, u"Pad6"_s,
                                 u"Pad7"_s, u"Pad8"_s, u"Pad9"_s, u"PadAsterisk"_s, u"Pad0"_s,
                                 u"PadPound"_s}));
    QCOMPARE(captions, (QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s, u"7"_s, u"8"_s,
                                    u"9"_s, u"*"_s, u"0"_s, u"#"_s}));
    QCOMPARE(m_page->keys().at(0)->toolTip(), u"Включить свет в коридоре"_s);
    // Laid out as a telephone keypad: 1 2 3 on the top row, * 0 # at the bottom.
    m_page->resize(800, 600);
    m_page->show();
    // Positions are only meaningful once the layout has run, so the page is given a size, shown
    // and waited for before any geometry is read.
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    const auto at = [this](const QString& sign) {
        return m_page->keys().at(IndexOfKey(sign))->geometry().center();
    };
    QCOMPARE(at(u"1"_s).y(), at(u"3"_s).y());
    QVERIFY(at(u"1"_s).x() < at(u"2"_s).x() && at(u"2"_s).x() < at(u"3"_s).x());
    QVERIFY(at(u"1"_s).y() < at(u"4"_s).y() && at(u"7"_s).y() < at(u"0"_s).y());
    QCOMPARE(at(u"0"_s).x(), at(u"8"_s).x());
    QCOMPARE(at(u"*"_s).x(), at(u"7"_s).x());
    // Each label beside its key.
    for (int i = 0; i < 12; ++i) {
        const QRect key = m_page->keys().at(i)->geometry();
        const QRect label = m_page->labels().at(i)->geometry();
        // The label starts to the right of the key and their vertical spans overlap. With a key
        // from 0 to 80, a label from 30 to 55 passes and one from 90 to 115 does not.
        QVERIFY(label.left() > key.right() && label.top() < key.bottom() &&
                label.bottom() > key.top());
    }

    QCOMPARE(m_page->phoneMenuAction()->objectName(), u"PhoneMenuAction"_s);
    QCOMPARE(m_page->phoneMenuAction()->text(), u"Включить"_s);
    QCOMPARE(m_page->phoneCancelAction()->text(), u"Отключить"_s);
    QCOMPARE(m_page->saveButton()->objectName(), u"ToolButton131"_s);
    QCOMPARE(m_page->saveButton()->toolTip(), u"Сохранить настройки"_s);
    QCOMPARE(m_page->greetingButton()->objectName(), u"ToolButton155"_s);
    QCOMPARE(m_page->greetingButton()->toolTip(), u"Настройка ответа с пульта"_s);
}

void TestPad::deviceSettingForms_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("lines");
    using Kind = port::DeviceSpec::Kind;
    QTest::newRow("empty is the first parallel port")
        << QString() << int(Kind::ParallelPort) << u"/dev/parport0"_s << QString();
    // The spaces around the setting are there on purpose: the path must come out without them.
    QTest::newRow("another parallel port")
        << u" /dev/parport1 "_s << int(Kind::ParallelPort) << u"/dev/parport1"_s << QString();
    QTest::newRow("direct access")
        << u"/dev/port"_s << int(Kind::DirectIo) << u"/dev/port"_s << QString();
    // The numbers must come back in the order written, not sorted.
    QTest::newRow("GPIO lines") << u"gpio:gpiochip1:17,18,27,22,23,24,25,4"_s << int(Kind::Gpio)
                                << u"gpiochip1"_s << u"17 18 27 22 23 24 25 4"_s;
    QTest::newRow("a file not there yet")
        << u"/tmp/nowhere/pad.reg"_s << int(Kind::File) << u"/tmp/nowhere/pad.reg"_s << QString();
}

void TestPad::deviceSettingForms()
{
    QFETCH(QString, setting);
    QFETCH(int, kind);
    QFETCH(QString, path);
    QFETCH(QString, lines);
    port::DeviceSpec spec;
    QString error;
    QVERIFY2(port::ParseDevice(setting, &spec, &error), qPrintable(error));
    QCOMPARE(int(spec.kind), kind);
    QCOMPARE(spec.path, path);
    QStringList offsets;
    for (unsigned offset : spec.lineOffsets)
        offsets << QString::number(offset);
    // For the kinds without lines the list is empty and joins to an empty string, which equals the
    // QString() of their rows.
    QCOMPARE(offsets.join(u' '), lines);

    // In turn: seven numbers instead of eight, no chip name, and a last item that is not a number.
    for (const QString& bad :
         {u"gpio:chip:1,2,3,4,5,6,7"_s, u"gpio::1,2,3,4,5,6,7,8"_s, u"gpio:chip:1,2,3,4,5,6,7,x"_s})
        QVERIFY2(!port::ParseDevice(bad, &spec, &error), qPrintable(bad));
}

void TestPad::missingGpioChipIsAClearError()
{
    // The setting itself is well formed, with a name and eight numbers, so what fails is opening
    // the chip. The failure is reported by the first call that switches bits.
    port::PortOutputs outputs(u"gpio:no-such-chip:0,1,2,3,4,5,6,7"_s);
    std::uint8_t value = 0;
    QString error;
    QVERIFY(!outputs.PortSetBits(1, &value, &error));
    QVERIFY2(error.startsWith(u"Не открывается микросхема GPIO no-such-chip"_s), qPrintable(error));
}

// Supplies main() with the QApplication that widgets need. The moc file is included after it
// because the Q_OBJECT class is declared in this .cpp and not in a header.
QTEST_MAIN(TestPad)
#include "tst_pad.moc"
