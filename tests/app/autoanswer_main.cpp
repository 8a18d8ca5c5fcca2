// SPDX-License-Identifier: GPL-3.0-or-later
// The program with a prompter that answers by itself, for tests that start real processes.
// Each "--expect TEXT" names a message box the test expects: it is printed as
// "MESSAGE|text|caption" and answered with its first button. Any other question (a box not
// named, an input, a file or any other dialog) is one the test did not expect: it is written to
// the error output and the program ends at once with exit code 3, instead of waiting for an
// answer. "RUNNING" is printed once the main window is up.
#include "app/Program.h"
#include "app/TMyDvorlin.h"
#include "ui/prompts/Prompter.h"

#include <QDialog>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

class AutoAnswer : public Prompter {
public:
    explicit AutoAnswer(QStringList expected)
        : m_expected(std::move(expected))
    {}

    PromptButton message(const MessageRequest& request) override
    {
        if (!m_expected.contains(request.text))
            unexpected(QStringLiteral("message"), request.text, request.caption);
        std::printf("MESSAGE|%s|%s\n", request.text.toUtf8().constData(),
                    request.caption.toUtf8().constData());
        std::fflush(stdout);
        for (const PromptButton button :
             {PromptButton::Ok, PromptButton::Yes, PromptButton::Cancel})
            if (request.buttons.testFlag(button))
                return button;
        return EscapeButton(request.buttons);
    }
    std::optional<QString> input(const InputRequest& request) override
    {
        unexpected(QStringLiteral("input"), request.label, request.caption);
    }
    QString openFile(const FileRequest& request) override
    {
        unexpected(QStringLiteral("open file"), request.path, request.caption);
    }
    QStringList openFiles(const FileRequest& request) override
    {
        unexpected(QStringLiteral("open files"), request.path, request.caption);
    }
    QString saveFile(const FileRequest& request) override
    {
        unexpected(QStringLiteral("save file"), request.path, request.caption);
    }
    QString folder(const FileRequest& request) override
    {
        unexpected(QStringLiteral("folder"), request.path, request.caption);
    }
    std::optional<QFont> font(const QFont&, QWidget*) override
    {
        unexpected(QStringLiteral("font"), {}, {});
    }
    std::optional<QColor> colour(const QColor&, QWidget*) override
    {
        unexpected(QStringLiteral("colour"), {}, {});
    }
    bool print(QPrinter&, QWidget*) override { unexpected(QStringLiteral("print"), {}, {}); }
    int execDialog(QDialog& dialog) override
    {
        unexpected(QStringLiteral("dialog"), {}, dialog.windowTitle());
    }

private:
    [[noreturn]] static void unexpected(const QString& kind, const QString& text,
                                        const QString& caption)
    {
        std::fflush(stdout);
        std::fprintf(stderr, "unexpected %s \"%s\" (%s)\n", kind.toUtf8().constData(),
                     text.toUtf8().constData(), caption.toUtf8().constData());
        std::fflush(stderr);
        std::_Exit(3);
    }

    QStringList m_expected;
};

} // namespace

int main(int argc, char* argv[])
{
    // Our own arguments out, the rest for the program.
    QStringList expected;
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--expect") == 0 && i + 1 < argc)
            expected << QString::fromUtf8(argv[++i]);
        else
            rest.push_back(argv[i]);
    }
    int restCount = int(rest.size());
    rest.push_back(nullptr);
    AutoAnswer prompter(expected);
    return RunProgram(restCount, rest.data(), &prompter, [](TMyDvorlin&) {
        std::printf("RUNNING\n");
        std::fflush(stdout);
    });
}
