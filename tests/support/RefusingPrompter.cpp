// SPDX-License-Identifier: GPL-3.0-or-later
// Linked into every test program (see mydvorlin_test): before main() runs, a prompter is in
// force that answers every question as cancelled and fails the run with what was asked, so a
// test that did not say it expects a question (with a ScriptedPrompter) never waits on a
// dialog. A ScriptedPrompter stands in front of it for its lifetime.
#include "support/ScriptedPrompter.h"
#include "support/UnexpectedQuestion.h"
#include "ui/prompts/Prompter.h"

#include <QDialog>

namespace {

class RefusingPrompter : public Prompter {
public:
    PromptButton message(const MessageRequest& request) override
    {
        refuse(ScriptedPrompter::Kind::Message, request.text, request.caption);
        return EscapeButton(request.buttons);
    }
    std::optional<QString> input(const InputRequest& request) override
    {
        refuse(ScriptedPrompter::Kind::Input, request.label, request.caption);
        return std::nullopt;
    }
    QString openFile(const FileRequest& request) override
    {
        refuse(ScriptedPrompter::Kind::OpenFile, request.path, request.caption);
        return {};
    }
    QStringList openFiles(const FileRequest& request) override
    {
        refuse(ScriptedPrompter::Kind::OpenFiles, request.path, request.caption);
        return {};
    }
    QString saveFile(const FileRequest& request) override
    {
        refuse(ScriptedPrompter::Kind::SaveFile, request.path, request.caption);
        return {};
    }
    QString folder(const FileRequest& request) override
    {
        refuse(ScriptedPrompter::Kind::Folder, request.path, request.caption);
        return {};
    }
    std::optional<QFont> font(const QFont&, QWidget*) override
    {
        refuse(ScriptedPrompter::Kind::Font, {}, {});
        return std::nullopt;
    }
    std::optional<QColor> colour(const QColor&, QWidget*) override
    {
        refuse(ScriptedPrompter::Kind::Colour, {}, {});
        return std::nullopt;
    }
    bool print(QPrinter&, QWidget*) override
    {
        refuse(ScriptedPrompter::Kind::Print, {}, {});
        return false;
    }
    int execDialog(QDialog& dialog) override
    {
        refuse(ScriptedPrompter::Kind::Dialog, {}, dialog.windowTitle());
        return QDialog::Rejected;
    }

private:
    static void refuse(ScriptedPrompter::Kind kind, const QString& text, const QString& caption)
    {
        FailUnexpectedQuestion(QStringLiteral("unexpected ") +
                               ScriptedPrompter::describe(kind, text, caption) +
                               QStringLiteral(" with no ScriptedPrompter in force"));
    }
};

// Made before main() and never destroyed, so that it is still in force for anything asked
// while the program ends.
[[maybe_unused]] const bool installed = [] {
    Prompter::install(new RefusingPrompter);
    return true;
}();

} // namespace
