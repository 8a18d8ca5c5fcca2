// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QTimer>
#include <QWidget>

// The splash shown while the program starts: it stays up at least 3000 ms from its creation
// and refuses to close before.
class TInfoStart : public QWidget {
    Q_OBJECT
public:
    explicit TInfoStart(const QString& linkAddress, QWidget* parent = nullptr);

    bool canClose() const { return m_timeUp; }
    // The one-shot timer's handler (tests call it instead of waiting).
    void timeUp();

    static constexpr int kMinimumMs = 3000;

signals:
    // Its time is up: it may close now.
    void closable();

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QTimer m_timer;
    bool m_timeUp = false;
};
