// SPDX-License-Identifier: GPL-3.0-or-later
#include "telephony/PhonePage.h"

#include "ui/PageStatusBar.h"

#include <QLabel>

PhonePage::PhonePage(QWidget* parent)
    : PageFrame(QStringLiteral("PhonePage"), parent)
{
    PageStatusBar* status =
        addStatusBar(QStringLiteral("StatusBarPhone"), PageStatusBar::CentredNumbers);
    m_lineState = new QLabel(status);
    m_lineState->setObjectName(QStringLiteral("LineState"));
    status->addPermanentWidget(m_lineState);
    m_phoneSettings = addSettingsButton(QStringLiteral("ToolButtonTunePhone"),
                                        QStringLiteral("Настройка автоотвечика"));
    m_modemSettings = addSettingsButton(QStringLiteral("ToolButtonTuneModem"),
                                        QStringLiteral("Настройка модема"));
    addSettingsButton(QStringLiteral("ToolButtonTuneAnswer"),
                      QStringLiteral("Настройка ответов автоотвечика"));
}

void PhonePage::showLineState(const QString& state)
{
    m_lineState->setText(QStringLiteral("Линия: %1").arg(state));
}
