// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "organizer/engine/Exchange.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

// What an import would do, before it is done: how many records the file holds, which would be
// added, which are like records already there (left out unless the user wants them too) and
// which cannot be read and why, with what else the import should tell.
class TImportPreview : public QDialog {
    Q_OBJECT
public:
    TImportPreview(const ImportPlan& plan, const QString& caption, QWidget* parent = nullptr);

    QLabel* summary() const { return m_summary; }
    QTreeWidget* items() const { return m_items; }
    QCheckBox* skipDuplicatesBox() const { return m_skipDuplicates; }
    QPushButton* importButton() const { return m_import; }

    bool skipDuplicates() const;

private:
    QLabel* m_summary = nullptr;
    QTreeWidget* m_items = nullptr;
    QPlainTextEdit* m_notes = nullptr;
    QCheckBox* m_skipDuplicates = nullptr;
    QPushButton* m_import = nullptr;
};
