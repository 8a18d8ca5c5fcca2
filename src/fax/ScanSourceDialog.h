// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "fax/engine/SaneScanner.h"
#include "ui/ChoiceDialog.h"

// "Выбор сканера": the scanners there are, the one in use marked.
class ScanSourceDialog : public ChoiceDialog {
    Q_OBJECT
public:
    ScanSourceDialog(const QList<ScanSource>& sources, const QString& current,
                     QWidget* parent = nullptr);
    // The scanner chosen; empty when none is.
    QString chosen() const;

private:
    QList<ScanSource> m_sources;
};
