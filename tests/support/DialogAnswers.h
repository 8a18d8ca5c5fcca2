// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

#include <functional>

// An answer for ScriptedPrompter::answerDialog: the dialog, of the kind named, is shown and
// `act` works in it as a user would; the answer is the dialog's result. A dialog still up
// afterwards is cancelled.
template <class Dialog> std::function<int(QDialog&)> InDialog(std::function<void(Dialog&)> act)
{
    return [act](QDialog& shown) {
        auto& dialog = dynamic_cast<Dialog&>(shown);
        dialog.show();
        act(dialog);
        const int result = dialog.result();
        if (dialog.isVisible())
            dialog.reject();
        return result;
    };
}
