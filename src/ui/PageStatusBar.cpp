// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/PageStatusBar.h"

#include <QLabel>
#include <QProgressBar>

namespace {
constexpr int kPanelWidth = 50;
constexpr int kGaugeWidth = 120;
} // namespace

PageStatusBar::PageStatusBar(const QString& objectName, Options options, QWidget* parent)
    : QStatusBar(parent)
{
    setObjectName(objectName);
    setSizeGripEnabled(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(this);
        label->setObjectName(objectName + QStringLiteral("Panel%1").arg(i));
        label->setFrameShape(QFrame::StyledPanel);
        label->setMinimumWidth(kPanelWidth);
        if (i < 2) {
            label->setFixedWidth(kPanelWidth);
            if (options.testFlag(CentredNumbers))
                label->setAlignment(Qt::AlignCenter);
        }
        m_panels[i] = label;
        // The text panel takes the room the gauge leaves.
        addWidget(label, i == 2 ? 1 : 0);
    }
    if (options.testFlag(WithGauge)) {
        m_gauge = MakeGauge(objectName + QStringLiteral("Gauge"), this);
        addPermanentWidget(m_gauge);
    }
}

void PageStatusBar::setPanel(int index, const QString& text)
{
    if (index < 0 || index > 2 || m_panels[index]->text() == text)
        return;
    m_panels[index]->setText(text);
}

QString PageStatusBar::panel(int index) const
{
    return index >= 0 && index <= 2 ? m_panels[index]->text() : QString();
}

QProgressBar* MakeGauge(const QString& objectName, QWidget* parent)
{
    auto* gauge = new QProgressBar(parent);
    gauge->setObjectName(objectName);
    gauge->setFixedWidth(kGaugeWidth);
    gauge->setFormat(QStringLiteral("%p%"));
    gauge->setTextVisible(true);
    gauge->hide();
    return gauge;
}
