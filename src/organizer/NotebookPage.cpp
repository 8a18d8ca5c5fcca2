// SPDX-License-Identifier: GPL-3.0-or-later
#include "organizer/NotebookPage.h"

#include "platform/ini/IniFile.h"
#include "ui/prompts/Prompter.h"

#include <QAction>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMenu>
#include <QPrinter>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextList>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Runs a rich-text editor page for one RTF file at a time. The toolbar, the context menu and the
// shortcuts share one set of actions, which change the editor's document, while m_file loads,
// saves and names that same document. attach() opens the remembered file and notes the INI file;
// closeDocument() saves changes and writes the name back there. The buttons and the box title hold
// no state of their own: showPressedStates() and showFileName() set them again from the editor and
// from m_file.
const QString kSection = QStringLiteral("NOTEBOOK");
const QString kFileKey = QStringLiteral("FILENAME");

} // namespace

// The editor sits inside the box, and m_file works on the editor's document. Members are
// initialised in the order of their declaration, so m_fileBox, m_editor and m_file have to be
// declared in that order.
NotebookPage::NotebookPage(QWidget* parent)
    : PageFrame(QStringLiteral("NotebookPage"), parent)
    , m_fileBox(new QGroupBox(this))
    , m_editor(new QTextEdit(m_fileBox))
    , m_file(m_editor->document())
{
    m_fileBox->setObjectName(QStringLiteral("RTFFileName"));
    auto* layout = new QVBoxLayout(m_fileBox);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(m_editor);
    content()->addWidget(m_fileBox, 1);

    m_editor->setObjectName(QStringLiteral("sRichEdit1"));
    m_editor->setAcceptRichText(true);
    m_editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A sheet of white paper whatever the skin.
    m_editor->setStyleSheet(QStringLiteral("QTextEdit { background-color: white; color: black; }"));
    QFont font(QStringLiteral("Sans Serif"), 8);
    font.setStyleHint(QFont::SansSerif);
    m_editor->document()->setDefaultFont(font);
    m_editor->installEventFilter(this);

    connect(addCommand("RTFNewAction1", QStringLiteral("Новый"), "document-new"),
            &QAction::triggered, this, &NotebookPage::newDocument);
    connect(addCommand("RTFOpenAction1", QStringLiteral("Открыть"), "document-open"),
            &QAction::triggered, this, &NotebookPage::openDocument);
    connect(addCommand("RTFSaveAction1", QStringLiteral("Сохранить"), "document-save"),
            &QAction::triggered, this, &NotebookPage::saveDocument);
    connect(addCommand("RTFSaveAsAction1", QStringLiteral("Сохранить как"), "document-save-as"),
            &QAction::triggered, this, &NotebookPage::saveDocumentAs);
    connect(addCommand("RTFPrintAction1", QStringLiteral("Печать"), "document-print"),
            &QAction::triggered, this, &NotebookPage::printDocument);
    toolBar()->addSeparator();

    m_undo = addCommand("EditUndo1", QStringLiteral("Отменить"), "edit-undo", QKeySequence::Undo);
    m_cut = addCommand("EditCut1", QStringLiteral("Вырезать"), "edit-cut", QKeySequence::Cut);
    m_copy = addCommand("EditCopy1", QStringLiteral("Копировать"), "edit-copy", QKeySequence::Copy);
    m_paste =
        addCommand("EditPaste1", QStringLiteral("Вставить"), "edit-paste", QKeySequence::Paste);
    // Plain Delete is left to the editor, which uses it for single characters as well. Ctrl+Del
    // reaches this action only with the help of eventFilter().
    m_delete = addCommand("EditDelete1", QStringLiteral("Удалить"), "edit-delete",
                          QKeySequence(Qt::CTRL | Qt::Key_Delete));
    // The last argument keeps this command off the toolbar; it is reached by its key and from the
    // context menu.
    m_selectAll = addCommand("EditSelectAll1", QStringLiteral("Выделить все"), "edit-select-all",
                             QKeySequence::SelectAll, false);
    toolBar()->addSeparator();
    m_alignCentre =
        addCommand("RichEditAlignCenter1", QStringLiteral("По центру"), "format-justify-center");
    m_alignLeft =
        addCommand("RichEditAlignLeft1", QStringLiteral("По левому краю"), "format-justify-left");
    m_alignRight = addCommand("RichEditAlignRight1", QStringLiteral("По правому краю"),
                              "format-justify-right");
    m_bold = addCommand("RichEditBold1", QStringLiteral("Полужирный"), "format-text-bold",
                        QKeySequence::Bold);
    m_italic = addCommand("RichEditItalic1", QStringLiteral("Курсив"), "format-text-italic",
                          QKeySequence::Italic);
    m_strikeOut = addCommand("RichEditStrikeOut1", QStringLiteral("Зачеркнутый"),
                             "format-text-strikethrough");
    m_underline = addCommand("RichEditUnderline1", QStringLiteral("Подчеркнутый"),
                             "format-text-underline", QKeySequence::Underline);
    m_bullets = addCommand("RichEditBullets1", QStringLiteral("Маркеры"), "format-list-unordered");
    toolBar()->addSeparator();
    m_font = addCommand("RichFontAction1", QStringLiteral("Шрифт"), "preferences-desktop-font");
    m_font->setToolTip(QStringLiteral("Подобрать шрифт"));
    m_colour = addCommand("RichColorAction1", QStringLiteral("Цвет"), "format-text-color");
    m_colour->setToolTip(QStringLiteral("Подобрать цвет"));

    for (QAction* action : {m_alignCentre, m_alignLeft, m_alignRight, m_bold, m_italic, m_strikeOut,
                            m_underline, m_bullets})
        action->setCheckable(true);

    connect(m_undo, &QAction::triggered, m_editor, &QTextEdit::undo);
    connect(m_cut, &QAction::triggered, m_editor, &QTextEdit::cut);
    connect(m_copy, &QAction::triggered, m_editor, &QTextEdit::copy);
    connect(m_paste, &QAction::triggered, m_editor, &QTextEdit::paste);
    // textCursor() returns a copy, but an edit made through the copy changes the document itself.
    connect(m_delete, &QAction::triggered, this,
            [this] { m_editor->textCursor().removeSelectedText(); });
    connect(m_selectAll, &QAction::triggered, m_editor, &QTextEdit::selectAll);
    // A click toggles a checkable button by itself, so pressing "left" in a paragraph already
    // aligned left would release it. The alignment has not changed then and the editor need not
    // signal anything, so the buttons are set again here.
    const auto align = [this](Qt::Alignment alignment) {
        m_editor->setAlignment(alignment);
        showPressedStates();
    };
    connect(m_alignCentre, &QAction::triggered, this, [align] { align(Qt::AlignHCenter); });
    connect(m_alignLeft, &QAction::triggered, this, [align] { align(Qt::AlignLeft); });
    connect(m_alignRight, &QAction::triggered, this, [align] { align(Qt::AlignRight); });
    // The format holds only the weight. Merging it leaves the font, size and colour of a mixed
    // selection as they are; the three handlers below work the same way.
    connect(m_bold, &QAction::triggered, this, [this](bool on) {
        QTextCharFormat format;
        format.setFontWeight(on ? QFont::Bold : QFont::Normal);
        mergeFormat(format);
    });
    connect(m_italic, &QAction::triggered, this, [this](bool on) {
        QTextCharFormat format;
        format.setFontItalic(on);
        mergeFormat(format);
    });
    connect(m_strikeOut, &QAction::triggered, this, [this](bool on) {
        QTextCharFormat format;
        format.setFontStrikeOut(on);
        mergeFormat(format);
    });
    connect(m_underline, &QAction::triggered, this, [this](bool on) {
        QTextCharFormat format;
        format.setFontUnderline(on);
        mergeFormat(format);
    });
    connect(m_bullets, &QAction::triggered, this, &NotebookPage::toggleBullets);
    connect(m_font, &QAction::triggered, this, &NotebookPage::chooseFont);
    connect(m_colour, &QAction::triggered, this, &NotebookPage::chooseColour);

    // Commands are offered when they can act, as in any editor.
    m_undo->setEnabled(false);
    m_cut->setEnabled(false);
    m_copy->setEnabled(false);
    m_delete->setEnabled(false);
    connect(m_editor, &QTextEdit::undoAvailable, m_undo, &QAction::setEnabled);
    // One signal serves all three, since each of them needs a selection.
    for (QAction* action : {m_cut, m_copy, m_delete})
        connect(m_editor, &QTextEdit::copyAvailable, action, &QAction::setEnabled);
    connect(m_editor, &QTextEdit::currentCharFormatChanged, this, &NotebookPage::showPressedStates);
    // Alignment and bullets belong to the paragraph, so moving to another one can change them
    // while the character format stays the same; the signal above would miss that.
    connect(m_editor, &QTextEdit::cursorPositionChanged, this, &NotebookPage::showPressedStates);

    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("PopupMenuEdit"));
    m_menu->addAction(m_undo);
    m_menu->addSeparator();
    m_menu->addActions({m_cut, m_copy, m_paste, m_delete, m_selectAll});
    m_menu->addSeparator();
    m_menu->addActions({m_alignCentre, m_alignLeft, m_alignRight, m_bold, m_italic, m_strikeOut,
                        m_underline, m_bullets});
    m_menu->addSeparator();
    m_menu->addActions({m_font, m_colour});
    m_editor->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_editor, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // Whether the clipboard holds something to paste is asked at the moment the menu opens.
        m_paste->setEnabled(m_editor->canPaste());
        // The position arrives in the coordinates of the viewport, not of the whole editor with
        // its frame.
        m_menu->popup(m_editor->viewport()->mapToGlobal(at));
    });

    showPressedStates();
    showFileName();
}

QAction* NotebookPage::addCommand(const char* name, const QString& caption, const char* icon,
                                  const QKeySequence& shortcut, bool inToolBar)
{
    auto* action = new QAction(QIcon::fromTheme(QString::fromLatin1(icon)), caption, this);
    action->setObjectName(QString::fromLatin1(name));
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
        // The keys work while the focus is anywhere on this page, and nowhere else.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    // A shortcut of this kind works through the widget that its action was added to. Adding the
    // action to the page makes the key live even for a command that has no toolbar button.
    addAction(action);
    if (inToolBar)
        toolBar()->addAction(action);
    return action;
}

void NotebookPage::attach(const QString& iniFile, const QString& defaultFile)
{
    m_iniFile = iniFile;
    // The folder is what the file dialogs propose while the document has no name: for
    // /home/notes/a.rtf it is /home/notes.
    m_defaultFolder = QFileInfo(defaultFile).absolutePath();
    // The default file is used when the INI file has no entry. A name that no longer leads to a
    // readable file gives an empty unnamed document, without a message.
    m_file.startWith(IniFile(iniFile).readString(kSection, kFileKey, defaultFile).trimmed());
    // A document just opened is read from its beginning.
    m_editor->moveCursor(QTextCursor::Start);
    showFileName();
}

// Saves without asking when the document has its file. Errors go into the caller's list and not
// into a message box, except those of saveDocumentAs(), which reports its own. An unmodified
// document is not written, but its name is still remembered.
void NotebookPage::closeDocument(QStringList* failures)
{
    if (m_file.isModified()) {
        QString error;
        if (m_file.hasFile()) {
            if (!m_file.saveTo(m_file.fileName(), &error))
                *failures << error;
        } else {
            // Cancelling the name drops the changes.
            saveDocumentAs();
        }
    }
    // Remembered after saving, so that a name chosen just now opens at the next start.
    QString error;
    // Without attach() there is no INI file to write to, and this step is skipped.
    if (!m_iniFile.isEmpty() &&
        !IniFile(m_iniFile).writeString(kSection, kFileKey, m_file.fileName(), &error))
        *failures << QStringLiteral("Не записывается %1: %2").arg(m_iniFile, error);
}

void NotebookPage::newDocument()
{
    // This clears the name too, so the next save asks for one instead of writing over the former
    // file.
    m_file.clear();
    showFileName();
    showPressedStates();
}

void NotebookPage::openDocument()
{
    const QString proposed = m_file.fileName().isEmpty() ? m_defaultFolder : m_file.fileName();
    const QString path = Prompter::current().openFile(
        {QString(), proposed, QStringLiteral("File RTF (*.rtf)"), this});
    // A name that does not exist (typed into the dialog) opens nothing.
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    QString error;
    // A failed load leaves the document and its name alone, so the box title and the buttons are
    // still right and need no refresh.
    if (!m_file.load(path, &error)) {
        reportFailure(error);
        return;
    }
    m_editor->moveCursor(QTextCursor::Start);
    showFileName();
    showPressedStates();
}

bool NotebookPage::saveDocument()
{
    // This covers a document never saved and also one whose file has since been moved or deleted;
    // both ask for a name.
    if (!m_file.hasFile())
        return saveDocumentAs();
    QString error;
    if (!m_file.saveTo(m_file.fileName(), &error)) {
        reportFailure(error);
        return false;
    }
    return true;
}

// Returns false both when the user cancels and when writing fails; only the failure brings a
// message. The document takes the new name only after it has been written.
bool NotebookPage::saveDocumentAs()
{
    const QString proposed = m_file.fileName().isEmpty() ? m_defaultFolder : m_file.fileName();
    QString path =
        Prompter::current().saveFile({QString(), proposed, QStringLiteral("*.rtf"), this});
    if (path.isEmpty())
        return false;
    // Only a name without any suffix gets one: "notes" becomes "notes.rtf", while "notes.txt" and
    // "plan.v2" stay as typed.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".rtf"); // the default extension
    QString error;
    if (!m_file.saveTo(path, &error)) {
        reportFailure(error);
        return false;
    }
    showFileName();
    return true;
}

void NotebookPage::printDocument()
{
    QPrinter printer(QPrinter::HighResolution);
    if (Prompter::current().print(printer, this))
        printTo(printer);
}

// Kept apart from the print dialog, so it can draw on any printer that is already set up. The
// document divides itself into pages.
void NotebookPage::printTo(QPrinter& printer)
{
    printer.setDocName(QString());
    m_editor->document()->print(&printer);
}

bool NotebookPage::eventFilter(QObject* watched, QEvent* event)
{
    // Ctrl+Del deletes the selection here; the box would take it to delete a word.
    if (watched == m_editor && event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The editor claims a key by accepting this event. Stopping the event before the editor
        // sees it leaves the key unclaimed, and Qt then runs the shortcut of m_delete. The
        // modifiers must match exactly, so Ctrl+Shift+Del still goes to the editor.
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::ControlModifier)
            return true;
    }
    return PageFrame::eventFilter(watched, event);
}

// With a selection this changes the selected text; without one it sets the format of what is typed
// next. The focus goes back to the editor so that typing can go on after a click on a button.
void NotebookPage::mergeFormat(const QTextCharFormat& format)
{
    m_editor->mergeCurrentCharFormat(format);
    m_editor->setFocus();
}

void NotebookPage::toggleBullets()
{
    QTextCursor cursor = m_editor->textCursor();
    // Everything up to endEditBlock() becomes one step for undo, however many paragraphs it
    // touches.
    cursor.beginEditBlock();
    // The paragraph at the cursor decides for the whole selection: if it is in a list, all the
    // selected paragraphs lose their bullets, otherwise all of them get bullets.
    if (cursor.currentList()) {
        // Every paragraph of the selection leaves its list.
        const int first = m_editor->document()->findBlock(cursor.selectionStart()).blockNumber();
        const int last = m_editor->document()->findBlock(cursor.selectionEnd()).blockNumber();
        for (int number = first; number <= last; ++number) {
            const QTextBlock block = m_editor->document()->findBlockByNumber(number);
            if (QTextList* own = block.textList())
                own->remove(block);
            QTextCursor at(block);
            // Read after the removal, because a format taken earlier would still name the list and
            // put the paragraph back into it. Starting from the paragraph's own format keeps its
            // alignment and spacing; only the indent is set to 0.
            QTextBlockFormat format = block.blockFormat();
            format.setIndent(0);
            at.setBlockFormat(format);
        }
    } else {
        QTextListFormat format;
        format.setStyle(QTextListFormat::ListDisc);
        format.setIndent(1);
        cursor.createList(format);
    }
    cursor.endEditBlock();
    showPressedStates();
    m_editor->setFocus();
}

void NotebookPage::chooseFont()
{
    const std::optional<QFont> chosen = Prompter::current().font(m_editor->currentFont(), this);
    if (chosen) {
        QTextCharFormat format;
        // Only the properties set explicitly in the chosen font are copied, so the others keep
        // their values in the text. Family and size are added by hand below, so that they are
        // applied in every case.
        format.setFont(*chosen, QTextCharFormat::FontPropertiesSpecifiedOnly);
        format.setFontFamilies({chosen->family()});
        format.setFontPointSize(chosen->pointSizeF());
        mergeFormat(format);
    }
    // Needed when the dialog was cancelled, as mergeFormat() has not run then.
    m_editor->setFocus();
}

void NotebookPage::chooseColour()
{
    const std::optional<QColor> chosen = Prompter::current().colour(m_editor->textColor(), this);
    if (chosen && chosen->isValid()) {
        QTextCharFormat format;
        format.setForeground(*chosen);
        mergeFormat(format);
    }
    m_editor->setFocus();
}

// The format buttons show the format at the cursor (or of the selection's start).
void NotebookPage::showPressedStates()
{
    // setChecked() emits toggled() but not triggered(), and the commands hang on triggered(), so
    // setting the buttons here does not format the text again.
    const QTextCharFormat format = m_editor->currentCharFormat();
    // Demi-bold (600) and bold (700) show as pressed; normal (400) and medium (500) do not.
    m_bold->setChecked(format.fontWeight() > QFont::Medium);
    m_italic->setChecked(format.fontItalic());
    m_underline->setChecked(format.fontUnderline());
    m_strikeOut->setChecked(format.fontStrikeOut());
    const Qt::Alignment alignment = m_editor->alignment() & Qt::AlignHorizontal_Mask;
    m_alignCentre->setChecked(alignment & Qt::AlignHCenter);
    m_alignRight->setChecked(alignment & Qt::AlignRight);
    // Left is what remains when no other alignment is set, so a paragraph without an alignment of
    // its own shows it. A justified paragraph presses none of the three buttons.
    m_alignLeft->setChecked(!(alignment & (Qt::AlignHCenter | Qt::AlignRight | Qt::AlignJustify)));
    m_bullets->setChecked(m_editor->textCursor().currentList() != nullptr);
}

void NotebookPage::showFileName()
{
    // For an unnamed document the name is empty, and so is the title.
    m_fileBox->setTitle(m_file.fileName());
}

void NotebookPage::reportFailure(const QString& error)
{
    Prompter::current().inform(error, QStringLiteral("MyDvorlin"), PromptIcon::Error, this);
}
