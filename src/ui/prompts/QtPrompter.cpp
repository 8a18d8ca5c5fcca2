// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/prompts/QtPrompter.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPushButton>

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

QString QtPrompter::openFile(const FileRequest& request)
{
    return QFileDialog::getOpenFileName(request.owner, request.caption, request.path,
                                        request.filter);
}

QStringList QtPrompter::openFiles(const FileRequest& request)
{
    return QFileDialog::getOpenFileNames(request.owner, request.caption, request.path,
                                         request.filter);
}

QString QtPrompter::saveFile(const FileRequest& request)
{
    return QFileDialog::getSaveFileName(request.owner, request.caption, request.path,
                                        request.filter);
}

QString QtPrompter::folder(const FileRequest& request)
{
    return QFileDialog::getExistingDirectory(request.owner, request.caption, request.path);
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
