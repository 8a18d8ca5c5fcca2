// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/prompts/Prompter.h"

// The prompter the program shows to the user: Qt's message boxes and standard dialogs.
class QtPrompter : public Prompter {
public:
    PromptButton message(const MessageRequest& request) override;
    // An empty string is a valid answer here and differs from nothing, so callers should test the
    // optional before the text.
    std::optional<QString> input(const InputRequest& request) override;
    QString openFile(const FileRequest& request) override;
    // The other file methods return a single path, of which an empty one means cancelled.
    QStringList openFiles(const FileRequest& request) override;
    QString saveFile(const FileRequest& request) override;
    QString folder(const FileRequest& request) override;
    std::optional<QFont> font(const QFont& initial, QWidget* owner) override;
    std::optional<QColor> colour(const QColor& initial, QWidget* owner) override;
    bool print(QPrinter& printer, QWidget* owner) override;
    int execDialog(QDialog& dialog) override;
    // Returns while the dialog is still up, so the caller must keep it alive until it closes.
    void showDialog(QDialog& dialog, std::function<void(int result)> done) override;
};
