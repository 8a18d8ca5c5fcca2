// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/dbf/TableLayer.h"

// The layouts of the program's own tables: a missing table is created with its layout.
const dbf::TableLayout& EventTableLayout();      // BASE/event.dbf
const dbf::TableLayout& TaskTableLayout();       // BASE/task.dbf
const dbf::TableLayout& ContactTableLayout();    // BASE/contact.dbf
const dbf::TableLayout& CategoryTableLayout();   // DICT/category.dbf
const dbf::TableLayout& ProjectTableLayout();    // DICT/project.dbf
const dbf::TableLayout& ConfigTableLayout();     // dvorlin.dbf
const dbf::TableLayout& MailConfigTableLayout(); // mailcfg.dbf
// BASE/ping.dbf and BASE/pong.dbf, the companion's questions and replies (the same fields)
const dbf::TableLayout& DialogueTableLayout();
