// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "mail/MailPage.h"

#include <QItemSelectionModel>
#include <QList>
#include <QTest>
#include <QTreeView>

// Gives the mail page a command, as its button does, and runs the event loop until the command
// has ended (the page answers the server as its answers come); false when it did not end in time.
inline bool RunToEnd(MailPage& page, void (MailPage::*command)(), int timeoutMs = 120000)
{
    (page.*command)();
    return QTest::qWaitFor([&page] { return !page.isBusy(); }, timeoutMs);
}

// Selects these rows of the header list, the first of them current, as clicks with Ctrl do.
inline void SelectHeaderRows(MailPage& page, const QList<int>& rows)
{
    QItemSelectionModel* selection = page.headerList()->selectionModel();
    const MailHeaderModel* model = page.headerModel();
    selection->clearSelection();
    for (int row : rows)
        selection->select(model->index(row, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    if (!rows.isEmpty())
        selection->setCurrentIndex(model->index(rows.first(), 0), QItemSelectionModel::NoUpdate);
}
