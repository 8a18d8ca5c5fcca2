// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStatusBar>

class QLabel;
class QProgressBar;

// The status bar at the foot of a list page: panel 0 the position of the current item, panel 1
// the number of items, panel 2 a text; optionally a progress gauge at the right, hidden until a
// long operation runs.
class PageStatusBar : public QStatusBar {
    Q_OBJECT
public:
    enum Option { Plain = 0, CentredNumbers = 1, WithGauge = 2 };
    Q_DECLARE_FLAGS(Options, Option)

    PageStatusBar(const QString& objectName, Options options, QWidget* parent = nullptr);

    // Writes a panel only when its text changes, so idle updates cost nothing when nothing moved.
    void setPanel(int index, const QString& text);
    QString panel(int index) const;
    QProgressBar* gauge() const { return m_gauge; }

private:
    QLabel* m_panels[3] = {};
    QProgressBar* m_gauge = nullptr;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(PageStatusBar::Options)

// A gauge for long operations: value with the suffix "%", hidden until used.
QProgressBar* MakeGauge(const QString& objectName, QWidget* parent);
