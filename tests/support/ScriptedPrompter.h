// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/prompts/Prompter.h"

#include <QList>
#include <QStringList>

#include <functional>

// A prompter for tests: answers from a queue filled beforehand and records everything asked.
// Installed for its lifetime; the prompter in force before comes back when it goes, also when
// several are alive and go in another order. A question with no answer queued, or with an
// answer of another kind (or a button the box does not have), is one the test did not expect:
// it fails the test function at once, is answered as if cancelled and is listed in problems().
// A test that means a dialog to be dismissed says so with cancel().
class ScriptedPrompter : public Prompter {
public:
    enum class Kind {
        Message,
        Input,
        OpenFile,
        OpenFiles,
        SaveFile,
        Folder,
        Font,
        Colour,
        Print,
        Dialog
    };

    struct Asked {
        Kind kind;
        QString text; // message text or input label
        QString caption;
        PromptIcon icon = PromptIcon::NoIcon;
        PromptButtons buttons;
        bool hadOwner = false;
    };

    ScriptedPrompter();
    ~ScriptedPrompter() override;

    // Queue the next answers.
    void pressButton(PromptButton button);
    void typeText(const QString& text);
    void chooseFile(const QString& path); // for openFile, saveFile and folder
    void chooseFiles(const QStringList& paths);
    void chooseFont(const QFont& font);
    void chooseColour(const QColor& colour);
    void acceptPrint();
    // Answers the next dialog of the program's own: the function fills it in as a user would
    // and returns its result (QDialog::Accepted or Rejected).
    void answerDialog(std::function<int(QDialog&)> answer);
    void cancel(Kind kind); // the user dismisses a dialog of this kind
    // Every question from now on stays open this long before its answer is given, running an
    // event loop meanwhile as a modal box does: what the program does behind an open box goes on.
    void holdOpen(int ms) { m_holdMs = ms; }

    const QList<Asked>& asked() const { return m_asked; }
    const Asked& lastAsked() const { return m_asked.constLast(); }
    int pending() const { return int(m_answers.size()); }
    const QStringList& problems() const { return m_problems; }

    // A question as failures name it: kind, text and caption.
    static QString describe(Kind kind, const QString& text, const QString& caption);

    PromptButton message(const MessageRequest& request) override;
    std::optional<QString> input(const InputRequest& request) override;
    QString openFile(const FileRequest& request) override;
    QStringList openFiles(const FileRequest& request) override;
    QString saveFile(const FileRequest& request) override;
    QString folder(const FileRequest& request) override;
    std::optional<QFont> font(const QFont& initial, QWidget* owner) override;
    std::optional<QColor> colour(const QColor& initial, QWidget* owner) override;
    bool print(QPrinter& printer, QWidget* owner) override;
    int execDialog(QDialog& dialog) override;

private:
    struct Answer {
        Kind kind;
        bool accepted = true;
        PromptButton button = PromptButton::NoButton;
        QStringList texts;
        QFont font;
        QColor colour;
        std::function<int(QDialog&)> dialog;
    };

    // The queued answer for this kind of question, or nothing (a problem: the test fails).
    std::optional<Answer> take(Asked asked);
    void problem(const QString& what);

    QList<Answer> m_answers;
    QList<Asked> m_asked;
    QStringList m_problems;
    Prompter* m_previous = nullptr;
    int m_holdMs = 0;
};
