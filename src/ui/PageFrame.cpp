// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/PageFrame.h"

#include <QIcon>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

PageFrame::PageFrame(const QString& objectName, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(objectName);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(objectName + QStringLiteral("ToolBar"));
    m_toolBar->setIconSize(QSize(24, 24));
    layout->addWidget(m_toolBar);
    // The page's own content fills the room between the toolbar and the status bar.
    auto* body = new QWidget(this);
    body->setObjectName(objectName + QStringLiteral("Body"));
    body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_content = new QVBoxLayout(body);
    m_content->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(body, 1);
}

PageStatusBar* PageFrame::addStatusBar(const QString& objectName, PageStatusBar::Options options)
{
    m_statusBar = new PageStatusBar(objectName, options, this);
    static_cast<QVBoxLayout*>(this->layout())->addWidget(m_statusBar);
    return m_statusBar;
}

QToolButton* PageFrame::addSettingsButton(const QString& objectName, const QString& hint,
                                          const QString& icon, const QString& caption)
{
    auto* button = new QToolButton(m_toolBar);
    button->setObjectName(objectName);
    button->setToolTip(hint);
    button->setIcon(QIcon::fromTheme(icon));
    if (!caption.isEmpty()) {
        button->setText(caption);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    button->setEnabled(false);
    m_toolBar->addWidget(button);
    return button;
}
