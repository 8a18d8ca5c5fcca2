// SPDX-License-Identifier: GPL-3.0-or-later
#include "fax/FaxStatusWindow.h"

#include "fax/engine/FaxSession.h"

#include <QFormLayout>
#include <QLabel>

// Shows how far a fax transfer has got, as five read-only labels in a form. The labels stay empty
// until the first showProgress, which overwrites all five from one progress record, so nothing is
// carried over from the record before. It does not show or close the window; that is left to the
// caller.
FaxStatusWindow::FaxStatusWindow(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FaxStatus"));
    setWindowTitle(QStringLiteral("Fax Status"));
    setModal(false);
    auto* form = new QFormLayout(this);
    m_direction = new QLabel(this);
    m_phase = new QLabel(this);
    m_remote = new QLabel(this);
    m_pages = new QLabel(this);
    m_rate = new QLabel(this);
    form->addRow(QStringLiteral("Факс:"), m_direction);
    form->addRow(QStringLiteral("Этап:"), m_phase);
    form->addRow(QStringLiteral("Удалённый факс:"), m_remote);
    form->addRow(QStringLiteral("Страниц:"), m_pages);
    form->addRow(QStringLiteral("Скорость:"), m_rate);
    setMinimumWidth(320);
}

void FaxStatusWindow::showProgress(const FaxProgress& progress, bool sending)
{
    m_direction->setText(sending ? QStringLiteral("передача") : QStringLiteral("приём"));
    m_phase->setText(progress.phase);
    m_remote->setText(progress.remoteId.isEmpty() ? QStringLiteral("—") : progress.remoteId);
    m_pages->setText(QString::number(progress.pages));
    // A rate of 0 or below counts as not yet known and shows a dash, as an empty remote id does.
    m_rate->setText(progress.bitRate > 0 ? QStringLiteral("%1 бит/с").arg(progress.bitRate)
                                         : QStringLiteral("—"));
}

QString FaxStatusWindow::text() const
{
    // A reception in phase "P" with no remote id, 0 pages and rate 0 gives "приём | P | — | 0 |
    // —".
    return QStringList{m_direction->text(), m_phase->text(), m_remote->text(), m_pages->text(),
                       m_rate->text()}
        .join(u" | ");
}
