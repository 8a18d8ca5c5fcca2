// SPDX-License-Identifier: GPL-3.0-or-later
#include "organizer/NotebookPage.h"

NotebookPage::NotebookPage(QWidget* parent)
    : PageFrame(QStringLiteral("NotebookPage"), parent)
{}
