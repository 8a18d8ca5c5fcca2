// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/prompts/QtPrompter.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QInputDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPushButton>
#include <QScreen>
#include <QTreeView>

namespace {

struct ButtonPair {
    PromptButton ours;
    QMessageBox::StandardButton qt;
};

constexpr ButtonPair kButtons[] = {
    {PromptButton::Ok, QMessageBox::Ok},         {PromptButton::Cancel, QMessageBox::Cancel},
    {PromptButton::Yes, QMessageBox::Yes},       {PromptButton::No, QMessageBox::No},
    {PromptButton::Abort, QMessageBox::Abort},   {PromptButton::Retry, QMessageBox::Retry},
    {PromptButton::Ignore, QMessageBox::Ignore}, {PromptButton::Close, QMessageBox::Close},
};

QMessageBox::Icon qtIcon(PromptIcon icon)
{
    switch (icon) {
    case PromptIcon::Information:
        return QMessageBox::Information;
    case PromptIcon::Warning:
        return QMessageBox::Warning;
    case PromptIcon::Error:
        return QMessageBox::Critical;
    case PromptIcon::Question:
        return QMessageBox::Question;
    case PromptIcon::NoIcon:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

PromptButton QtPrompter::message(const MessageRequest& request)
{
    QMessageBox box(qtIcon(request.icon), request.caption, request.text, QMessageBox::NoButton,
                    request.owner);
    for (const ButtonPair& pair : kButtons) {
        if (request.buttons.testFlag(pair.ours)) {
            QPushButton* button = box.addButton(pair.qt);
            if (pair.ours == request.defaultButton)
                box.setDefaultButton(button);
            if (pair.ours == EscapeButton(request.buttons))
                box.setEscapeButton(button);
        }
    }
    const int pressed = box.exec();
    for (const ButtonPair& pair : kButtons) {
        if (pressed == pair.qt)
            return pair.ours;
    }
    return EscapeButton(request.buttons);
}

std::optional<QString> QtPrompter::input(const InputRequest& request)
{
    bool ok = false;
    const QString text = QInputDialog::getText(
        request.owner, request.caption, request.label,
        request.password ? QLineEdit::Password : QLineEdit::Normal, request.text, &ok);
    if (!ok)
        return std::nullopt;
    return text;
}

namespace {

// The file dialog, opened wide enough for its name, size and date columns (Qt's own dialog
// opens narrower than that; the desktop's own dialog sizes itself). The chosen paths; none
// when the user cancels.
QStringList ChooseFiles(const FileRequest& request, QFileDialog::FileMode mode,
                        QFileDialog::AcceptMode accept)
{
    QFileDialog dialog(request.owner, request.caption, request.path, request.filter);
    dialog.setFileMode(mode);
    dialog.setAcceptMode(accept);
    if (mode == QFileDialog::Directory)
        dialog.setOption(QFileDialog::ShowDirsOnly);
    const QScreen* screen =
        request.owner ? request.owner->screen() : QGuiApplication::primaryScreen();
    if (screen)
        dialog.resize(QSize(960, 600).boundedTo(screen->availableGeometry().size() * 9 / 10));
    // Qt's own dialog keeps its columns at fixed widths: the name takes the room left, the
    // others are as wide as what they show.
    if (auto* files = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = files->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

} // namespace

QString QtPrompter::openFile(const FileRequest& request)
{
    return ChooseFiles(request, QFileDialog::ExistingFile, QFileDialog::AcceptOpen).value(0);
}

QStringList QtPrompter::openFiles(const FileRequest& request)
{
    return ChooseFiles(request, QFileDialog::ExistingFiles, QFileDialog::AcceptOpen);
}

QString QtPrompter::saveFile(const FileRequest& request)
{
    return ChooseFiles(request, QFileDialog::AnyFile, QFileDialog::AcceptSave).value(0);
}

QString QtPrompter::folder(const FileRequest& request)
{
    return ChooseFiles(request, QFileDialog::Directory, QFileDialog::AcceptOpen).value(0);
}

std::optional<QFont> QtPrompter::font(const QFont& initial, QWidget* owner)
{
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, initial, owner);
    if (!ok)
        return std::nullopt;
    return chosen;
}

std::optional<QColor> QtPrompter::colour(const QColor& initial, QWidget* owner)
{
    const QColor chosen = QColorDialog::getColor(initial, owner);
    if (!chosen.isValid())
        return std::nullopt;
    return chosen;
}

bool QtPrompter::print(QPrinter& printer, QWidget* owner)
{
    QPrintDialog dialog(&printer, owner);
    return dialog.exec() == QDialog::Accepted;
}

int QtPrompter::execDialog(QDialog& dialog)
{
    return dialog.exec();
}

void QtPrompter::showDialog(QDialog& dialog, std::function<void(int result)> done)
{
    // Not modal: the window and its other pages stay in use while the dialog is up.
    dialog.setWindowModality(Qt::NonModal);
    QObject::connect(&dialog, &QDialog::finished, &dialog, std::move(done),
                     Qt::SingleShotConnection);
    dialog.show();
}
