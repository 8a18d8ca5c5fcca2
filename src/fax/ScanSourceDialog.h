// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/scan/SaneScanner.h"

#include <QDialog>

class QListWidget;

// "Выбор сканера": the scanners there are, the one in use marked.
class ScanSourceDialog : public QDialog {
    Q_OBJECT
public:
    ScanSourceDialog(const QList<ScanSource>& sources, const QString& current,
                     QWidget* parent = nullptr);
    QListWidget* list() const { return m_list; }
    // The scanner chosen; empty when none is.
    QString chosen() const;

private:
    QList<ScanSource> m_sources;
    QListWidget* m_list = nullptr;
};
