// SPDX-License-Identifier: GPL-3.0-or-later
// The program with a prompter that answers by itself, for tests that start real processes:
// every message box is printed as "MESSAGE|text|caption" and answered with its first button,
// every other dialog is cancelled, and "RUNNING" is printed once the main window is up.
#include "app/Program.h"
#include "app/TMyDvorlin.h"
#include "ui/prompts/Prompter.h"

#include <QDialog>

#include <cstdio>

namespace {

class AutoAnswer : public Prompter {
public:
    PromptButton message(const MessageRequest& request) override
    {
        std::printf("MESSAGE|%s|%s\n", request.text.toUtf8().constData(),
                    request.caption.toUtf8().constData());
        std::fflush(stdout);
        for (const PromptButton button :
             {PromptButton::Ok, PromptButton::Yes, PromptButton::Cancel})
            if (request.buttons.testFlag(button))
                return button;
        return EscapeButton(request.buttons);
    }
    std::optional<QString> input(const InputRequest&) override { return std::nullopt; }
    QString openFile(const FileRequest&) override { return {}; }
    QStringList openFiles(const FileRequest&) override { return {}; }
    QString saveFile(const FileRequest&) override { return {}; }
    QString folder(const FileRequest&) override { return {}; }
    std::optional<QFont> font(const QFont&, QWidget*) override { return std::nullopt; }
    std::optional<QColor> colour(const QColor&, QWidget*) override { return std::nullopt; }
    bool print(QPrinter&, QWidget*) override { return false; }
    int execDialog(QDialog& dialog) override
    {
        std::printf("DIALOG|%s\n", dialog.windowTitle().toUtf8().constData());
        std::fflush(stdout);
        return QDialog::Rejected;
    }
};

} // namespace

int main(int argc, char* argv[])
{
    AutoAnswer prompter;
    return RunProgram(argc, argv, &prompter, [](TMyDvorlin&) {
        std::printf("RUNNING\n");
        std::fflush(stdout);
    });
}
