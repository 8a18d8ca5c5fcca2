// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ScriptedPrompter.h"

#include "support/UnexpectedQuestion.h"

#include <QDialog>
#include <QEventLoop>
#include <QTimer>

namespace {

// Every scripted prompter alive, the last made last.
QList<ScriptedPrompter*>& alive()
{
    static QList<ScriptedPrompter*> prompters;
    return prompters;
}

} // namespace

ScriptedPrompter::ScriptedPrompter()
    : m_previous(Prompter::install(this))
{
    alive().append(this);
}

ScriptedPrompter::~ScriptedPrompter()
{
    alive().removeOne(this);
    // One made after this one and still alive stood on this one: it now stands on what this
    // one stood on (a fixture's prompter replaced by a new one goes after the new one came).
    for (ScriptedPrompter* later : alive()) {
        if (later->m_previous == this) {
            later->m_previous = m_previous;
            return;
        }
    }
    Prompter::install(m_previous);
}

void ScriptedPrompter::pressButton(PromptButton button)
{
    m_answers.append({Kind::Message, true, button, {}, {}, {}, {}});
}

void ScriptedPrompter::typeText(const QString& text)
{
    m_answers.append({Kind::Input, true, PromptButton::Ok, {text}, {}, {}, {}});
}

void ScriptedPrompter::chooseFile(const QString& path)
{
    // One answer serves any single-path dialog; the kind is settled when it is asked.
    m_answers.append({Kind::OpenFile, true, PromptButton::Ok, {path}, {}, {}, {}});
}

void ScriptedPrompter::chooseFiles(const QStringList& paths)
{
    m_answers.append({Kind::OpenFiles, true, PromptButton::Ok, paths, {}, {}, {}});
}

void ScriptedPrompter::chooseFont(const QFont& font)
{
    m_answers.append({Kind::Font, true, PromptButton::Ok, {}, font, {}, {}});
}

void ScriptedPrompter::chooseColour(const QColor& colour)
{
    m_answers.append({Kind::Colour, true, PromptButton::Ok, {}, {}, colour, {}});
}

void ScriptedPrompter::acceptPrint()
{
    m_answers.append({Kind::Print, true, PromptButton::Ok, {}, {}, {}, {}});
}

void ScriptedPrompter::answerDialog(std::function<int(QDialog&)> answer)
{
    Answer queued{Kind::Dialog, true, PromptButton::Ok, {}, {}, {}, {}};
    queued.dialog = std::move(answer);
    m_answers.append(queued);
}

void ScriptedPrompter::cancel(Kind kind)
{
    m_answers.append({kind, false, PromptButton::Cancel, {}, {}, {}, {}});
}

namespace {

bool singlePath(ScriptedPrompter::Kind kind)
{
    using Kind = ScriptedPrompter::Kind;
    return kind == Kind::OpenFile || kind == Kind::SaveFile || kind == Kind::Folder;
}

QString kindName(ScriptedPrompter::Kind kind)
{
    static const char* const names[] = {"message", "input", "open file", "open files", "save file",
                                        "folder",  "font",  "colour",    "print",      "dialog"};
    return QString::fromLatin1(names[int(kind)]);
}

} // namespace

QString ScriptedPrompter::describe(Kind kind, const QString& text, const QString& caption)
{
    return kindName(kind) + QStringLiteral(" \"") + text + QStringLiteral("\" (") + caption + u')';
}

void ScriptedPrompter::problem(const QString& what)
{
    m_problems.append(what);
    FailUnexpectedQuestion(what);
}

std::optional<ScriptedPrompter::Answer> ScriptedPrompter::take(Asked asked)
{
    m_asked.append(asked);
    if (m_holdMs > 0) {
        QEventLoop open;
        QTimer::singleShot(m_holdMs, &open, &QEventLoop::quit);
        open.exec();
    }
    const QString what = describe(asked.kind, asked.text, asked.caption);
    if (m_answers.isEmpty()) {
        problem(QStringLiteral("unexpected ") + what + QStringLiteral(": no answer was queued"));
        return std::nullopt;
    }
    const Answer answer = m_answers.takeFirst();
    const bool fits =
        answer.kind == asked.kind || (singlePath(answer.kind) && singlePath(asked.kind));
    if (!fits) {
        problem(QStringLiteral("unexpected %1: a %2 answer was queued")
                    .arg(what, kindName(answer.kind)));
        return std::nullopt;
    }
    return answer;
}

PromptButton ScriptedPrompter::message(const MessageRequest& request)
{
    const auto answer = take({Kind::Message, request.text, request.caption, request.icon,
                              request.buttons, request.owner != nullptr});
    if (!answer || !answer->accepted)
        return EscapeButton(request.buttons);
    if (!request.buttons.testFlag(answer->button)) {
        problem(QStringLiteral("the box \"%1\" (%2) has no such button")
                    .arg(request.text, request.caption));
        return EscapeButton(request.buttons);
    }
    return answer->button;
}

std::optional<QString> ScriptedPrompter::input(const InputRequest& request)
{
    const auto answer =
        take({Kind::Input, request.label, request.caption, {}, {}, request.owner != nullptr});
    if (!answer || !answer->accepted)
        return std::nullopt;
    return answer->texts.value(0);
}

QString ScriptedPrompter::openFile(const FileRequest& request)
{
    const auto answer =
        take({Kind::OpenFile, request.path, request.caption, {}, {}, request.owner != nullptr});
    return answer && answer->accepted ? answer->texts.value(0) : QString();
}

QStringList ScriptedPrompter::openFiles(const FileRequest& request)
{
    const auto answer =
        take({Kind::OpenFiles, request.path, request.caption, {}, {}, request.owner != nullptr});
    return answer && answer->accepted ? answer->texts : QStringList();
}

QString ScriptedPrompter::saveFile(const FileRequest& request)
{
    const auto answer =
        take({Kind::SaveFile, request.path, request.caption, {}, {}, request.owner != nullptr});
    return answer && answer->accepted ? answer->texts.value(0) : QString();
}

QString ScriptedPrompter::folder(const FileRequest& request)
{
    const auto answer =
        take({Kind::Folder, request.path, request.caption, {}, {}, request.owner != nullptr});
    return answer && answer->accepted ? answer->texts.value(0) : QString();
}

std::optional<QFont> ScriptedPrompter::font(const QFont&, QWidget* owner)
{
    const auto answer = take({Kind::Font, {}, {}, {}, {}, owner != nullptr});
    if (!answer || !answer->accepted)
        return std::nullopt;
    return answer->font;
}

std::optional<QColor> ScriptedPrompter::colour(const QColor&, QWidget* owner)
{
    const auto answer = take({Kind::Colour, {}, {}, {}, {}, owner != nullptr});
    if (!answer || !answer->accepted)
        return std::nullopt;
    return answer->colour;
}

bool ScriptedPrompter::print(QPrinter&, QWidget* owner)
{
    const auto answer = take({Kind::Print, {}, {}, {}, {}, owner != nullptr});
    return answer && answer->accepted;
}

int ScriptedPrompter::execDialog(QDialog& dialog)
{
    const auto answer =
        take({Kind::Dialog, {}, dialog.windowTitle(), {}, {}, dialog.parentWidget() != nullptr});
    if (!answer || !answer->accepted || !answer->dialog)
        return QDialog::Rejected;
    return answer->dialog(dialog);
}
