// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QFlags>
#include <QFont>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QDialog;
class QPrinter;
class QWidget;

enum class PromptIcon { NoIcon, Information, Warning, Error, Question };

enum class PromptButton : unsigned {
    NoButton = 0,
    Ok = 1u << 0,
    Cancel = 1u << 1,
    Yes = 1u << 2,
    No = 1u << 3,
    Abort = 1u << 4,
    Retry = 1u << 5,
    Ignore = 1u << 6,
    Close = 1u << 7,
};
Q_DECLARE_FLAGS(PromptButtons, PromptButton)
Q_DECLARE_OPERATORS_FOR_FLAGS(PromptButtons)

struct MessageRequest {
    QString text;
    QString caption;
    PromptIcon icon = PromptIcon::NoIcon;
    PromptButtons buttons = PromptButton::Ok;
    PromptButton defaultButton = PromptButton::NoButton;
    QWidget* owner = nullptr; // none: the box stands alone
};

struct InputRequest {
    QString caption;
    QString label;
    QString text;          // shown at first
    bool password = false; // shows "*" for each character typed
    QWidget* owner = nullptr;
};

struct FileRequest {
    QString caption;
    QString path;   // folder or file name to start from
    QString filter; // "Text (*.txt);;All files (*)"
    QWidget* owner = nullptr;
};

// Every message box and standard dialog of the program goes through the prompter in force.
// The program uses the Qt one; tests install one that answers from a queue, so no test ever
// waits on a dialog.
class Prompter {
public:
    virtual ~Prompter();

    // The button pressed; closing the box counts as its escape button.
    virtual PromptButton message(const MessageRequest& request) = 0;
    // The text typed, or nothing when cancelled.
    virtual std::optional<QString> input(const InputRequest& request) = 0;
    // The chosen paths, empty when cancelled.
    virtual QString openFile(const FileRequest& request) = 0;
    virtual QStringList openFiles(const FileRequest& request) = 0;
    virtual QString saveFile(const FileRequest& request) = 0;
    virtual QString folder(const FileRequest& request) = 0;
    virtual std::optional<QFont> font(const QFont& initial, QWidget* owner) = 0;
    virtual std::optional<QColor> colour(const QColor& initial, QWidget* owner) = 0;
    // Lets the user set up the printer; true when printing should go ahead.
    virtual bool print(QPrinter& printer, QWidget* owner) = 0;
    // Shows one of the program's own modal dialogs and returns its result (QDialog::Accepted
    // or Rejected).
    virtual int execDialog(QDialog& dialog) = 0;
    // Shows one of the program's own dialogs that works while the window goes on (a progress
    // dialog) and returns at once; `done` gets its result when it closes. A prompter that
    // answers dialogs itself, as a test's does, answers it as it answers execDialog, which is
    // what this does unless overridden.
    virtual void showDialog(QDialog& dialog, std::function<void(int result)> done);

    // Short forms of message().
    void inform(const QString& text, const QString& caption,
                PromptIcon icon = PromptIcon::Information, QWidget* owner = nullptr);
    bool askYesNo(const QString& text, const QString& caption, QWidget* owner = nullptr);

    // The prompter in force (the Qt one unless another was installed).
    static Prompter& current();
    // Installs a prompter and returns the one in force before; nullptr restores the Qt one.
    static Prompter* install(Prompter* prompter);
};

// The button that closing a box without choosing stands for: Cancel, else No, else Ok...
PromptButton EscapeButton(PromptButtons buttons);
