// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <compare>
#include <functional>

class QWidget;

// Where a step stands in the start-up or closing sequence: the sequence's own step number and,
// where several modules share one, the place within it.
struct StepNumber {
    int step = 0;
    int part = 0;
    auto operator<=>(const StepNumber&) const = default;
};

// One step a module contributes to a sequence. A step that fails adds its reason to the
// failures; the steps after it still run.
struct SequenceStep {
    StepNumber number;
    std::function<void(QStringList& failures)> run;
};

// A page a module makes: the top page it goes under (0 "Секретарь" ... 4 "Дворлин"), its
// position among that top page's sub-pages, and its caption.
struct ModulePage {
    int top = 0;
    int position = 0;
    QString caption;
    QWidget* page = nullptr;
};

// The widgets the pages of each top page (0 to 4) live in. A page made with its host as parent
// is put in place without being moved: moving a finished page under a style sheet styles every
// widget of it once more. No host (a test's own window): the page is made without a parent.
struct PageHosts {
    QWidget* hosts[5] = {};
    QWidget* operator()(int top) const { return top >= 0 && top < 5 ? hosts[top] : nullptr; }
};

// A subsystem as the main window sees it. It owns its state, makes its pages and contributes
// its steps to the start-up and closing sequences. The frame destroys every page before the
// modules, and the modules before the shared state and services they were given.
class Module {
public:
    virtual ~Module() = default;

    // Makes the module's pages, each with the host of its top page as parent; `window` is the
    // main window, the parent of its dialogs.
    virtual QList<ModulePage> createPages(QWidget* window, const PageHosts& hosts = {}) = 0;
    // Steps of the main window's start-up sequence (steps 1 to 16).
    virtual QList<SequenceStep> startupSteps() { return {}; }
    // Steps of the closing sequence (steps 1 to 7); none of them runs after a failed password
    // gate.
    virtual QList<SequenceStep> closingSteps() { return {}; }
    // The main window has come up on the screen for the first time after its start-up.
    virtual void windowShown() {}
    // The main window is up and has waited for the user for the first time: the place for
    // start-up work the window need not wait for (a SIP agent, a look at the sound output).
    virtual void windowReady() {}
};
