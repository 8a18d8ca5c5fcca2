// SPDX-License-Identifier: GPL-3.0-or-later
#include "fax/ScanSourceDialog.h"

// Lists the scanners by description and name and returns the name of the one chosen. Rows follow
// the order of m_sources, which lets chosen turn a row back into a scanner. The first row is
// marked when no name matches the current one.
ScanSourceDialog::ScanSourceDialog(const QList<ScanSource>& sources, const QString& current,
                                   QWidget* parent)
    : ChoiceDialog(QStringLiteral("ScanSourceDialog"), QStringLiteral("Выбор сканера"),
                   QStringLiteral("Сканеры:"), parent)
    , m_sources(sources)
{
    QStringList entries;
    int marked = 0;
    for (const ScanSource& source : sources) {
        if (source.name == current)
            marked = int(entries.size());
        entries << source.description + QStringLiteral(" — ") + source.name;
    }
    setChoices(entries, marked);
    setAcceptText(QStringLiteral("Выбрать"));
}

QString ScanSourceDialog::chosen() const
{
    // A negative row, meaning no choice, or one past the list gives an empty name.
    const int row = chosenRow();
    return row >= 0 && row < m_sources.size() ? m_sources.at(row).name : QString();
}
