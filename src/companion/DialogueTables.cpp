// SPDX-License-Identifier: GPL-3.0-or-later
#include "companion/DialogueEngine.h"

const dbf::TableLayout& DialogueTableLayout()
{
    // Read whole once: a small read buffer does.
    static const dbf::TableLayout layout{
        dbf::Level::Dbase3,
        {{QStringLiteral("ID"), 'N', 10, 0}, {QStringLiteral("WORDS"), 'C', 100, 0}},
        4096};
    return layout;
}
