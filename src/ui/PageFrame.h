// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/PageStatusBar.h"

#include <QWidget>

class QToolBar;
class QToolButton;
class QVBoxLayout;

// The frame of a sub-page: a toolbar at the top, the page's own content, and (on list pages)
// a status bar at the foot.
class PageFrame : public QWidget {
    Q_OBJECT
public:
    explicit PageFrame(const QString& objectName, QWidget* parent = nullptr);

    QToolBar* toolBar() const { return m_toolBar; }
    QVBoxLayout* content() const { return m_content; }
    PageStatusBar* statusBar() const { return m_statusBar; }

    // Idle processing, while the page is in front: brings its status bar up to date. Pages
    // without a status of their own leave it as it is.
    virtual void refreshStatus() {}

protected:
    PageStatusBar* addStatusBar(const QString& objectName, PageStatusBar::Options options);
    // A toolbar button that opens a settings dialog; it stays disabled until a dialog is
    // connected to it. Where a page has several, each gets its own icon and a short caption
    // beside it, so that they are told apart without their hints.
    QToolButton* addSettingsButton(const QString& objectName, const QString& hint,
                                   const QString& icon = QStringLiteral("configure"),
                                   const QString& caption = QString());

private:
    QToolBar* m_toolBar = nullptr;
    QVBoxLayout* m_content = nullptr;
    PageStatusBar* m_statusBar = nullptr;
};
