// SPDX-License-Identifier: GPL-3.0-or-later
#include "organizer/TPreViewPRN.h"

#include "organizer/Card.h"
#include "ui/ToolButtons.h"
#include "ui/prompts/Prompter.h"

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QPrinter>
#include <QScrollArea>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

// Shows one picture in a scrolling view and lets the user save or print it. setPicture() has to be
// called before the dialog is of use, as both commands work on the image it stored, not on what
// the label displays. Failures of either command are reported through the Prompter.
TPreViewPRN::TPreViewPRN(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TPreViewPRN"));
    setWindowTitle(QStringLiteral("PreViewPRN"));
    setModal(true);
    auto* toolbar = new QToolBar(this);
    const QList<QToolButton*> buttons =
        AddToolButtons(toolbar, {{"SaveBmpButton", "document-save", "Сохранить в BMP"},
                                 {"ExitButton", "application-exit", "Выход"},
                                 {"PrintButton", "document-print", "Печать"}});
    // The indexes follow the order of the list passed to AddToolButtons(), so reordering that list
    // means changing these three lines too.
    connect(buttons[0], &QToolButton::clicked, this, &TPreViewPRN::saveAsBitmap);
    connect(buttons[1], &QToolButton::clicked, this, &QDialog::accept);
    connect(buttons[2], &QToolButton::clicked, this, &TPreViewPRN::print);

    m_view = new QLabel(this);
    m_view->setObjectName(QStringLiteral("ImageView"));
    m_view->setAlignment(Qt::AlignCenter);
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(m_view);
    // Lets the label grow with the window, which keeps a small picture centred, while a larger one
    // gets scroll bars.
    scroll->setWidgetResizable(true);
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(toolbar);
    layout->addWidget(scroll);
    resize(540, 380);
}

void TPreViewPRN::setPicture(const QImage& picture)
{
    m_picture = picture;
    m_view->setPixmap(QPixmap::fromImage(picture));
}

void TPreViewPRN::saveAsBitmap()
{
    QString path = Prompter::current().saveFile(
        {QString(), QStringLiteral("print.bmp"), QStringLiteral("Bitmaps (*.bmp)"), this});
    // An empty path means no file was chosen, so nothing is written or reported.
    if (path.isEmpty())
        return;
    // A name without a dot gets the suffix: "card" becomes "card.bmp", while "card.png" is kept.
    if (!path.endsWith(QStringLiteral(".bmp"), Qt::CaseInsensitive) && !path.contains(u'.'))
        path += QStringLiteral(".bmp");
    // The format is given explicitly, so the content is a bitmap whatever the suffix says.
    if (!m_picture.save(path, "BMP"))
        Prompter::current().inform(QStringLiteral("Не удаётся создать файл %1").arg(path),
                                   windowTitle(), PromptIcon::Error, this);
}

void TPreViewPRN::print()
{
    QPrinter printer(QPrinter::HighResolution);
    if (!Prompter::current().print(printer, this))
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    const bool ok = PrintPicture(printer, m_picture, &error);
    // Override cursors stack, so each set needs one restore. It comes before the error message,
    // which then appears with the normal pointer.
    QApplication::restoreOverrideCursor();
    if (!ok)
        Prompter::current().inform(error, windowTitle(), PromptIcon::Error, this);
}
