// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

#include <optional>

class QLineEdit;

// The next zoom step up or down: the next multiple of 25 beyond the zoom; nothing beyond the
// zoom's range of 25 to 400.
std::optional<int> ZoomIn(int zoom);
std::optional<int> ZoomOut(int zoom);

// "Custom Scaling": a zoom percentage typed by the user.
class TPercentForm : public QDialog {
    Q_OBJECT
public:
    explicit TPercentForm(QWidget* parent = nullptr);
    QLineEdit* percentBox() const { return m_percent; }
    int percent() const { return m_value; }
    void accept() override;

private:
    QLineEdit* m_percent = nullptr;
    int m_value = 100;
};
