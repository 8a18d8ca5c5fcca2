// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "organizer/NotebookFile.h"
#include "ui/PageFrame.h"

#include <QStringList>

class QAction;
class QGroupBox;
class QMenu;
class QPrinter;
class QTextCharFormat;
class QTextEdit;

// The "Блокнот" page: one rich-text document, kept in an RTF file that is remembered between
// runs.
class NotebookPage : public PageFrame {
    Q_OBJECT
public:
    explicit NotebookPage(QWidget* parent = nullptr);

    // At start: the remembered file (NOTEBOOK/FILENAME of the settings file, by default the
    // notebook of the data folder).
    void attach(const QString& iniFile, const QString& defaultFile);
    // At close: pending changes are saved (a document without a file asks for a name first),
    // then the file is remembered. What failed is added to the list.
    void closeDocument(QStringList* failures);

    QTextEdit* editor() const { return m_editor; }
    QGroupBox* fileBox() const { return m_fileBox; }
    QMenu* contextMenu() const { return m_menu; }
    const NotebookFile& file() const { return m_file; }

    void newDocument();
    void openDocument();
    bool saveDocument();
    bool saveDocumentAs();
    void printDocument();
    // Prints the document with its formatting and an empty title.
    void printTo(QPrinter& printer);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* addCommand(const char* name, const QString& caption, const char* icon,
                        const QKeySequence& shortcut = {}, bool inToolBar = true);
    void mergeFormat(const QTextCharFormat& format);
    void toggleBullets();
    void chooseFont();
    void chooseColour();
    void showPressedStates();
    void showFileName();
    void reportFailure(const QString& error);

    QString m_iniFile;
    QString m_defaultFolder;
    QGroupBox* m_fileBox = nullptr;
    QTextEdit* m_editor = nullptr;
    QMenu* m_menu = nullptr;
    NotebookFile m_file;

    QAction* m_undo = nullptr;
    QAction* m_cut = nullptr;
    QAction* m_copy = nullptr;
    QAction* m_paste = nullptr;
    QAction* m_delete = nullptr;
    QAction* m_selectAll = nullptr;
    QAction* m_alignCentre = nullptr;
    QAction* m_alignLeft = nullptr;
    QAction* m_alignRight = nullptr;
    QAction* m_bold = nullptr;
    QAction* m_italic = nullptr;
    QAction* m_strikeOut = nullptr;
    QAction* m_underline = nullptr;
    QAction* m_bullets = nullptr;
    QAction* m_font = nullptr;
    QAction* m_colour = nullptr;
};
