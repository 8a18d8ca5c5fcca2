// SPDX-License-Identifier: GPL-3.0-or-later
#include "organizer/NotebookPage.h"
#include "organizer/engine/Rtf.h"
#include "platform/ini/IniFile.h"
#include "support/ScriptedPrompter.h"
#include "support/TestDataFolder.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QMenu>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextList>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Runs a NotebookPage on real RTF files in a temporary folder and checks which file it opens, when
// it asks for a name, and what its format, edit and print commands do to the document. The page
// remembers its file in an INI file, so a test imitates a restart by calling startPage() again on
// the same paths. Files are written and read back through the rtf functions, which lets the tests
// compare plain text instead of RTF bytes. A ScriptedPrompter answers the dialogs and records
// them, so the tests can also prove that no question was asked.
QString TextOfFile(const QString& path)
{
    QFile file(path);
    // A file that does not open gives a marker text, which then shows up in the message of the
    // failed comparison.
    if (!file.open(QIODevice::ReadOnly))
        return u"<missing>"_s;
    QTextDocument document;
    rtf::Read(file.readAll(), &document);
    return document.toPlainText();
}

// Gives the bytes of a notebook file that holds this text without any formatting, ready to be put
// into the test folder before the page starts.
QByteArray RtfOf(const QString& text)
{
    QTextDocument document;
    document.setPlainText(text);
    return rtf::Write(document);
}

} // namespace

// A test has no page until it calls startPage(), because several tests must first place a notebook
// file or an INI entry that the page reads when it is attached.
class TestNotebook : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void firstRunHasNoFileAndClosingAsksForAName();
    void saveAsksForANameOnceThenWritesSilently();
    void closingWithChangesSavesTheCurrentFileWithoutAsking();
    void saveAsMovesTheNextStartToTheNewFile();
    void openAndNewDocuments();
    void filesThatCannotBeReadOrWrittenLeaveEverythingAsItWas();
    void formatCommandsActOnTheSelectionAndShowPressed();
    void bulletsFontColourUndoAndDelete();
    void shortcutsWorkInTheBox();
    void contextMenuHoldsTheCommandsInOrder();
    void printedDocumentHoldsTheText();

private:
    std::unique_ptr<NotebookPage> startPage();
    void select(int from, int to);
    QAction* action(const char* name) const;

    std::unique_ptr<TestDataFolder> m_folder;
    std::unique_ptr<NotebookPage> m_page;
    // The INI file keeps the last notebook under NOTEBOOK, FILENAME. m_default is the notebook
    // that opens when it exists and no other name was stored.
    QString m_ini;
    QString m_default;
};

void TestNotebook::init()
{
    m_folder = std::make_unique<TestDataFolder>();
    m_ini = m_folder->paths().IniFile;
    m_default = m_folder->paths().NotebookFile;
}

void TestNotebook::cleanup()
{
    // The page goes first, while the folder with its files still exists.
    m_page.reset();
    m_folder.reset();
}

// Stands for one start of the program. In "m_page = startPage()" the new page is attached before
// the old one is destroyed, and the old one is not asked to save; a test that wants that calls
// closeDocument() itself.
std::unique_ptr<NotebookPage> TestNotebook::startPage()
{
    auto page = std::make_unique<NotebookPage>();
    page->attach(m_ini, m_default);
    return page;
}

// Positions count characters, with one for each paragraph break. The anchor stays at "from" and
// the cursor ends at "to"; equal values just place the cursor and select nothing.
void TestNotebook::select(int from, int to)
{
    QTextCursor cursor = m_page->editor()->textCursor();
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    m_page->editor()->setTextCursor(cursor);
}

// Finds a command by its object name. A wrong name ends the whole test program through qFatal(),
// so callers never get null.
QAction* TestNotebook::action(const char* name) const
{
    auto* found = m_page->findChild<QAction*>(QString::fromLatin1(name));
    if (!found)
        qFatal("no action %s", name);
    return found;
}

void TestNotebook::firstRunHasNoFileAndClosingAsksForAName()
{
    m_page = startPage();
    // Without a stored name and without the default file the page starts empty, and an empty title
    // means that the document has no file yet.
    QCOMPARE(m_page->fileBox()->title(), QString());
    QVERIFY(m_page->editor()->document()->isEmpty());

    m_page->editor()->insertPlainText(u"Купить хлеб"_s);
    const QString chosen = m_folder->filePath(u"мои заметки"_s);
    {
        // The block ends the prompter before the next start. Its answer is set before
        // closeDocument(), which shows the dialog while it runs.
        ScriptedPrompter prompter;
        prompter.chooseFile(chosen);
        QStringList failures;
        // Text without a file cannot be saved silently, so closing asks for a name. The list would
        // receive what went wrong.
        m_page->closeDocument(&failures);
        QVERIFY(failures.isEmpty());
        QCOMPARE(prompter.asked().size(), 1);
        QCOMPARE(prompter.lastAsked().kind, ScriptedPrompter::Kind::SaveFile);
        QVERIFY(prompter.problems().isEmpty());
    }
    // The default extension is added to a name typed without one.
    QCOMPARE(TextOfFile(chosen + u".rtf"_s), u"Купить хлеб"_s);
    // The next start opens the file named at the close.
    m_page = startPage();
    QCOMPARE(m_page->fileBox()->title(), chosen + u".rtf"_s);
    QCOMPARE(m_page->editor()->toPlainText(), u"Купить хлеб"_s);
}

void TestNotebook::saveAsksForANameOnceThenWritesSilently()
{
    m_page = startPage();
    m_page->editor()->insertPlainText(u"первая"_s);
    const QString path = m_folder->filePath(u"notes.rtf"_s);
    ScriptedPrompter prompter;
    prompter.chooseFile(path);
    QVERIFY(m_page->saveDocument());
    QCOMPARE(prompter.asked().size(), 1);
    QCOMPARE(m_page->fileBox()->title(), path);
    // A successful save clears the modified mark, which the next edit sets again.
    QVERIFY(!m_page->editor()->document()->isModified());

    // The cursor still stands behind the first text, so this is added at the end.
    m_page->editor()->insertPlainText(u" и вторая"_s);
    QVERIFY(m_page->editor()->document()->isModified());
    QVERIFY(m_page->saveDocument());
    QCOMPARE(prompter.asked().size(), 1); // no question this time
    QCOMPARE(TextOfFile(path), u"первая и вторая"_s);

    // The file deleted behind the program's back: save asks again; cancelling writes nothing.
    QVERIFY(QFile::remove(path));
    // The answer has to be in place before the save: the page knows a file name, but with the file
    // gone it asks again.
    prompter.cancel(ScriptedPrompter::Kind::SaveFile);
    QVERIFY(!m_page->saveDocument());
    QCOMPARE(prompter.asked().size(), 2);
    QCOMPARE(prompter.lastAsked().kind, ScriptedPrompter::Kind::SaveFile);
    QVERIFY(!QFile::exists(path));
    QVERIFY(prompter.problems().isEmpty());
}

void TestNotebook::closingWithChangesSavesTheCurrentFileWithoutAsking()
{
    // This is the path of m_default. The file has to be there before the page starts, and it is
    // opened although the test stored no name.
    m_folder->write(u"BASE/notebook.rtf"_s, RtfOf(u"старый текст"_s));
    m_page = startPage();
    QCOMPARE(m_page->fileBox()->title(), m_default);
    QCOMPARE(m_page->editor()->toPlainText(), u"старый текст"_s);
    QVERIFY(!m_page->editor()->document()->isModified());

    // textCursor() returns a copy. Text inserted through it changes the document and marks it
    // modified without moving the cursor of the editor.
    QTextCursor cursor = m_page->editor()->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(u" и новый"_s);
    ScriptedPrompter prompter;
    QStringList failures;
    // The document has a file, so closing writes the change there and asks nothing, unlike the
    // first run.
    m_page->closeDocument(&failures);
    QVERIFY(failures.isEmpty());
    QVERIFY(prompter.asked().isEmpty());
    QCOMPARE(TextOfFile(m_default), u"старый текст и новый"_s);
    // Closing also stores the file name, here that of the default notebook.
    QCOMPARE(IniFile(m_ini).readString(u"NOTEBOOK"_s, u"FILENAME"_s), m_default);
}

void TestNotebook::saveAsMovesTheNextStartToTheNewFile()
{
    m_folder->write(u"BASE/notebook.rtf"_s, RtfOf(u"дом"_s));
    m_page = startPage();
    const QString other = m_folder->filePath(u"работа.rtf"_s);
    {
        ScriptedPrompter prompter;
        prompter.chooseFile(other);
        QVERIFY(m_page->saveDocumentAs());
        QStringList failures;
        // After save-as the document belongs to the new file, so closing has nothing to ask and
        // the count stays at 1.
        m_page->closeDocument(&failures);
        QVERIFY(failures.isEmpty());
        QCOMPARE(prompter.asked().size(), 1);
    }
    QCOMPARE(TextOfFile(other), u"дом"_s);
    m_page = startPage();
    // The stored name wins over the default notebook, which still exists.
    QCOMPARE(m_page->fileBox()->title(), other);
    // A cancelled save-as changes nothing.
    ScriptedPrompter prompter;
    prompter.cancel(ScriptedPrompter::Kind::SaveFile);
    QVERIFY(!m_page->saveDocumentAs());
    QCOMPARE(m_page->fileBox()->title(), other);
}

void TestNotebook::openAndNewDocuments()
{
    const QString first = m_folder->write(u"first.rtf"_s, RtfOf(u"первый"_s));
    m_page = startPage();
    m_page->editor()->insertPlainText(u"несохранённое"_s);
    ScriptedPrompter prompter;
    // A name typed into the dialog that does not exist opens nothing.
    prompter.chooseFile(m_folder->filePath(u"нет такого.rtf"_s));
    // The missing file gives no error message either: the prompter counts two questions at the
    // end, and both are file dialogs.
    m_page->openDocument();
    QCOMPARE(m_page->editor()->toPlainText(), u"несохранённое"_s);
    QCOMPARE(m_page->fileBox()->title(), QString());

    // Opening drops unsaved changes without a question.
    prompter.chooseFile(first);
    m_page->openDocument();
    QCOMPARE(m_page->editor()->toPlainText(), u"первый"_s);
    QCOMPARE(m_page->fileBox()->title(), first);
    QVERIFY(!m_page->editor()->document()->isModified());

    m_page->editor()->insertPlainText(u"правка"_s);
    // A new document drops the edit without a question as well, and the file on disk keeps its old
    // text.
    m_page->newDocument();
    QCOMPARE(m_page->editor()->toPlainText(), QString());
    QCOMPARE(m_page->fileBox()->title(), QString());
    QCOMPARE(prompter.asked().size(), 2);
    QVERIFY(prompter.problems().isEmpty());
    QCOMPARE(TextOfFile(first), u"первый"_s);
}

void TestNotebook::filesThatCannotBeReadOrWrittenLeaveEverythingAsItWas()
{
    const QString first = m_folder->write(u"first.rtf"_s, RtfOf(u"первый"_s));
    // The entry has to be written before the page starts, because attach() reads it.
    IniFile(m_ini).writeString(u"NOTEBOOK"_s, u"FILENAME"_s, first);
    m_page = startPage();
    // The cursor of a freshly opened document is at the start, so the text becomes "правка
    // первый".
    m_page->editor()->insertPlainText(u"правка "_s);

    // A folder named like a notebook cannot be read.
    const QString folder = m_folder->filePath(u"folder.rtf"_s);
    QVERIFY(QDir().mkpath(folder));
    ScriptedPrompter prompter;
    // Two answers are needed in this order: the file dialog first, then the error message that the
    // failed read brings up.
    prompter.chooseFile(folder);
    prompter.pressButton(PromptButton::Ok);
    m_page->openDocument();
    QCOMPARE(prompter.lastAsked().text, u"Не открывается файл "_s + folder);
    QCOMPARE(prompter.lastAsked().icon, PromptIcon::Error);
    // The failed open must leave the unsaved text and the title in place, so the document is
    // replaced only after a successful read.
    QCOMPARE(m_page->editor()->toPlainText(), u"правка первый"_s);
    QCOMPARE(m_page->fileBox()->title(), first);

    // A file in a folder that does not exist cannot be written.
    const QString nowhere = m_folder->filePath(u"no/such/folder/x.rtf"_s);
    prompter.chooseFile(nowhere);
    prompter.pressButton(PromptButton::Ok);
    QVERIFY(!m_page->saveDocumentAs());
    QCOMPARE(prompter.lastAsked().text, u"Не удаётся создать файл "_s + nowhere);
    QCOMPARE(m_page->fileBox()->title(), first);
    // The document stays modified after the failed write, so the edit still counts as unsaved.
    QVERIFY(m_page->editor()->document()->isModified());
    QCOMPARE(TextOfFile(first), u"первый"_s);
    QVERIFY(prompter.problems().isEmpty());

    // A remembered file that is not RTF opens as plain text.
    m_folder->write(u"plain.rtf"_s, "just text");
    IniFile(m_ini).writeString(u"NOTEBOOK"_s, u"FILENAME"_s, m_folder->filePath(u"plain.rtf"_s));
    m_page = startPage();
    QCOMPARE(m_page->editor()->toPlainText(), u"just text"_s);
}

void TestNotebook::formatCommandsActOnTheSelectionAndShowPressed()
{
    m_page = startPage();
    // Positions in this text: "один" is 0 to 4, "два" 5 to 8, the paragraph break sits at 8 and
    // "три" is 9 to 12.
    m_page->editor()->setPlainText(u"один два\nтри"_s);

    // Pairs the object name of a command with the check for its format. The lambdas capture
    // nothing, so they convert to plain function pointers.
    struct Command {
        const char* name;
        bool (*has)(const QTextCharFormat&);
    };
    const Command commands[] = {
        {"RichEditBold1",
         [](const QTextCharFormat& f) {
             // Any weight above Medium counts as bold, so the check does not depend on one exact
             // value.
             return f.fontWeight() > QFont::Medium;
         }},
        {"RichEditItalic1",
         [](const QTextCharFormat& f) {
             return f.fontItalic();
         }},
        {"RichEditUnderline1",
         [](const QTextCharFormat& f) {
             return f.fontUnderline();
         }},
        {"RichEditStrikeOut1",
         [](const QTextCharFormat& f) {
             return f.fontStrikeOut();
         }},
    };
    const auto formatAt = [this](int position) {
        // A cursor of its own reads the format, so the selection in the editor stays as the test
        // set it.
        QTextCursor cursor(m_page->editor()->document());
        cursor.setPosition(position);
        return cursor.charFormat(); // the format of the character before the position
    };
    for (const Command& command : commands) {
        select(5, 8); // "два"
        QVERIFY2(!action(command.name)->isChecked(), command.name);
        action(command.name)->trigger();
        // Position 7 reads the middle letter of "два", inside the selection; position 3 reads a
        // letter of "один", which must stay unchanged.
        QVERIFY2(command.has(formatAt(7)), command.name);
        QVERIFY2(!command.has(formatAt(3)), command.name);
        // The button follows the cursor.
        select(6, 6);
        // The cursor is inside "два" without a selection. The button has to show the format at the
        // cursor, not the last press.
        QVERIFY2(action(command.name)->isChecked(), command.name);
        select(2, 2);
        QVERIFY2(!action(command.name)->isChecked(), command.name);
        // Pressed again on the same text, the format goes.
        select(5, 8);
        QVERIFY2(action(command.name)->isChecked(), command.name);
        // The second press takes the format away, so the next command starts on plain text again.
        action(command.name)->trigger();
        QVERIFY2(!command.has(formatAt(7)), command.name);
    }

    // Alignment acts on the paragraph of the cursor only; one of the three shows pressed.
    select(1, 1);
    action("RichEditAlignCenter1")->trigger();
    QTextDocument* document = m_page->editor()->document();
    QVERIFY(document->firstBlock().blockFormat().alignment() & Qt::AlignHCenter);
    QVERIFY(!(document->lastBlock().blockFormat().alignment() & Qt::AlignHCenter));
    QVERIFY(action("RichEditAlignCenter1")->isChecked());
    QVERIFY(!action("RichEditAlignLeft1")->isChecked());
    // Position 10 is in "три", the second paragraph. It was never aligned, and that shows as left.
    select(10, 10);
    QVERIFY(action("RichEditAlignLeft1")->isChecked());
    QVERIFY(!action("RichEditAlignCenter1")->isChecked());
    action("RichEditAlignRight1")->trigger();
    QVERIFY(document->lastBlock().blockFormat().alignment() & Qt::AlignRight);
    QVERIFY(action("RichEditAlignRight1")->isChecked());
    action("RichEditAlignLeft1")->trigger();
    QVERIFY(action("RichEditAlignLeft1")->isChecked());
    QVERIFY(!action("RichEditAlignRight1")->isChecked());
}

void TestNotebook::bulletsFontColourUndoAndDelete()
{
    m_page = startPage();
    // Here "один" is 0 to 4, "два" 5 to 8 and "три" 9 to 12, with a paragraph break at 4 and at 8.
    m_page->editor()->setPlainText(u"один\nдва\nтри"_s);
    QTextDocument* document = m_page->editor()->document();

    // Bullets on the two first paragraphs, then off again on the second.
    select(1, 6);
    // The selection from 1 to 6 touches two paragraphs only in part, yet both get their bullet in
    // full.
    action("RichEditBullets1")->trigger();
    QVERIFY(document->findBlockByNumber(0).textList());
    // Both paragraphs have to belong to one list object, not to two lists of one entry each.
    QCOMPARE(document->findBlockByNumber(1).textList(), document->findBlockByNumber(0).textList());
    QVERIFY(!document->findBlockByNumber(2).textList());
    QVERIFY(action("RichEditBullets1")->isChecked());
    select(6, 6);
    // With just a cursor the command acts on its paragraph alone, so the first one keeps its
    // bullet.
    action("RichEditBullets1")->trigger();
    QVERIFY(!document->findBlockByNumber(1).textList());
    QVERIFY(document->findBlockByNumber(0).textList());
    QVERIFY(!action("RichEditBullets1")->isChecked());

    // Font and colour through their dialogs, preset from the selection.
    ScriptedPrompter prompter;
    QFont chosen(u"DejaVu Serif"_s, 14);
    chosen.setItalic(true);
    prompter.chooseFont(chosen);
    select(0, 4);
    // The selection made above stays for the colour command too, so font and colour both go to
    // "один". Position 3 reads its third letter.
    action("RichFontAction1")->trigger();
    QTextCursor at(document);
    at.setPosition(3);
    QCOMPARE(at.charFormat().fontFamilies().toStringList().value(0), u"DejaVu Serif"_s);
    QCOMPARE(at.charFormat().fontPointSize(), 14.0);
    QVERIFY(at.charFormat().fontItalic());
    prompter.chooseColour(QColor(0, 128, 0));
    action("RichColorAction1")->trigger();
    at.setPosition(3);
    QCOMPARE(at.charFormat().foreground().color(), QColor(0, 128, 0));
    // A cancelled dialog changes nothing.
    prompter.cancel(ScriptedPrompter::Kind::Colour);
    action("RichColorAction1")->trigger();
    at.setPosition(3);
    QCOMPARE(at.charFormat().foreground().color(), QColor(0, 128, 0));
    QVERIFY(prompter.problems().isEmpty());

    // Undo takes back the last edit; delete removes the selection.
    QVERIFY(action("EditUndo1")->isEnabled());
    // The cancelled dialog must not add an undo step of its own, or this would take back nothing
    // and the green would remain.
    action("EditUndo1")->trigger();
    at.setPosition(3);
    QVERIFY(at.charFormat().foreground().color() != QColor(0, 128, 0));
    // The range includes the paragraph break at 4, so the whole first line goes and "два" becomes
    // the first paragraph.
    select(0, 5);
    QVERIFY(action("EditDelete1")->isEnabled());
    action("EditDelete1")->trigger();
    QCOMPARE(m_page->editor()->toPlainText(), u"два\nтри"_s);
    select(1, 1);
    // Without a selection there is nothing to delete or cut, so both commands are off.
    QVERIFY(!action("EditDelete1")->isEnabled());
    QVERIFY(!action("EditCut1")->isEnabled());
}

void TestNotebook::shortcutsWorkInTheBox()
{
    m_page = startPage();
    m_page->show();
    // Shortcuts reach a window only while it is active, so the test waits for that before it sends
    // keys.
    QApplication::setActiveWindow(m_page.get());
    QVERIFY(QTest::qWaitForWindowActive(m_page.get()));
    m_page->editor()->setFocus();
    m_page->editor()->setPlainText(u"abc def"_s);
    select(0, 3);
    QTest::keyClick(m_page->editor(), Qt::Key_B, Qt::ControlModifier);
    QTextCursor at(m_page->editor()->document());
    at.setPosition(2);
    QVERIFY(at.charFormat().fontWeight() > QFont::Medium);
    // Formatting keeps the selection, so all three shortcuts work on "abc" without selecting it
    // again.
    QTest::keyClick(m_page->editor(), Qt::Key_I, Qt::ControlModifier);
    QTest::keyClick(m_page->editor(), Qt::Key_U, Qt::ControlModifier);
    at.setPosition(2);
    QVERIFY(at.charFormat().fontItalic());
    QVERIFY(at.charFormat().fontUnderline());
    // Ctrl+Del deletes the selection, not the word after the cursor.
    select(3, 5);
    QTest::keyClick(m_page->editor(), Qt::Key_Delete, Qt::ControlModifier);
    // The selection was " d", the space and the first letter of "def". Deleting up to the end of
    // the word would have taken "ef" too.
    QCOMPARE(m_page->editor()->toPlainText(), u"abcef"_s);
}

void TestNotebook::contextMenuHoldsTheCommandsInOrder()
{
    m_page = startPage();
    QStringList entries;
    // Each entry joins the object name and the visible text, and a separator becomes "-". One
    // comparison thus checks names, texts, grouping and order.
    for (QAction* entry : m_page->contextMenu()->actions())
        entries << (entry->isSeparator() ? u"-"_s : entry->objectName() + u' ' + entry->text());
    const QStringList expected = {
        u"EditUndo1 Отменить"_s,
        u"-"_s,
        u"EditCut1 Вырезать"_s,
        u"EditCopy1 Копировать"_s,
        u"EditPaste1 Вставить"_s,
        u"EditDelete1 Удалить"_s,
        u"EditSelectAll1 Выделить все"_s,
        u"-"_s,
        u"RichEditAlignCenter1 По центру"_s,
        u"RichEditAlignLeft1 По левому краю"_s,
        u"RichEditAlignRight1 По правому краю"_s,
        u"RichEditBold1 Полужирный"_s,
        u"RichEditItalic1 Курсив"_s,
        u"RichEditStrikeOut1 Зачеркнутый"_s,
        u"RichEditUnderline1 Подчеркнутый"_s,
        u"RichEditBullets1 Маркеры"_s,
        u"-"_s,
        u"RichFontAction1 Шрифт"_s,
        u"RichColorAction1 Цвет"_s,
    };
    QCOMPARE(entries, expected);
    QCOMPARE(action("RichFontAction1")->toolTip(), u"Подобрать шрифт"_s);
    QCOMPARE(action("RichColorAction1")->toolTip(), u"Подобрать цвет"_s);
    // The editor has its own meaning for Ctrl+Del, so this shortcut has to belong to the action
    // for the deletion to follow the selection.
    QCOMPARE(action("EditDelete1")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Delete));
    QCOMPARE(action("EditSelectAll1")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_A));
}

void TestNotebook::printedDocumentHoldsTheText()
{
    const QString pdftotext = QStandardPaths::findExecutable(u"pdftotext"_s);
    // A missing tool fails the test instead of skipping it, so the print check cannot drop out
    // unnoticed.
    if (pdftotext.isEmpty())
        QFAIL("pdftotext (poppler-utils) is missing; scripts/test.sh installs it");
    m_page = startPage();
    m_page->editor()->setPlainText(u"Список дел\nпозвонить маме"_s);
    // Cancelled, the print dialog prints nothing.
    {
        // The prompter lives only in this block, because the printing below goes through printTo()
        // and needs no dialog.
        ScriptedPrompter prompter;
        prompter.cancel(ScriptedPrompter::Kind::Print);
        m_page->printDocument();
        QCOMPARE(prompter.lastAsked().kind, ScriptedPrompter::Kind::Print);
    }
    QPrinter printer(QPrinter::HighResolution);
    const QString pdf = m_folder->filePath(u"notes.pdf"_s);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    m_page->printTo(printer);
    QProcess process;
    // Without an output file name pdftotext would write next to the PDF; "-" sends the text to
    // standard output.
    process.start(pdftotext, {pdf, u"-"_s});
    QVERIFY(process.waitForFinished(30000));
    const QString text = QString::fromUtf8(process.readAllStandardOutput());
    // The two lines are searched separately, so the check does not depend on how the line break
    // comes out of the PDF.
    QVERIFY2(text.contains(u"Список дел"_s) && text.contains(u"позвонить маме"_s),
             qPrintable(text));
}

QTEST_MAIN(TestNotebook)
#include "tst_notebook.moc"
