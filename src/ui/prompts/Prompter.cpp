// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/prompts/Prompter.h"

#include "ui/prompts/QtPrompter.h"

namespace {
QtPrompter qtPrompter;
Prompter* installedPrompter = &qtPrompter;
} // namespace

Prompter::~Prompter() = default;

void Prompter::inform(const QString& text, const QString& caption, PromptIcon icon, QWidget* owner)
{
    message({text, caption, icon, PromptButton::Ok, PromptButton::Ok, owner});
}

bool Prompter::askYesNo(const QString& text, const QString& caption, QWidget* owner)
{
    return message({text, caption, PromptIcon::Question, PromptButton::Yes | PromptButton::No,
                    PromptButton::Yes, owner}) == PromptButton::Yes;
}

Prompter& Prompter::current()
{
    return *installedPrompter;
}

Prompter* Prompter::install(Prompter* prompter)
{
    Prompter* previous = installedPrompter;
    installedPrompter = prompter ? prompter : &qtPrompter;
    return previous;
}

PromptButton EscapeButton(PromptButtons buttons)
{
    for (const PromptButton candidate :
         {PromptButton::Cancel, PromptButton::No, PromptButton::Close, PromptButton::Abort,
          PromptButton::Ignore, PromptButton::Ok}) {
        if (buttons.testFlag(candidate))
            return candidate;
    }
    return PromptButton::NoButton;
}

void Prompter::showDialog(QDialog& dialog, std::function<void(int result)> done)
{
    done(execDialog(dialog));
}
