// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class QLabel;
struct FaxProgress;

// "Fax Status": how the transfer under way stands. Shown while a fax goes or comes, without
// holding up the program.
class FaxStatusWindow : public QDialog {
    Q_OBJECT
public:
    explicit FaxStatusWindow(QWidget* parent = nullptr);
    void showProgress(const FaxProgress& progress, bool sending);
    QString text() const;

private:
    QLabel* m_direction = nullptr;
    QLabel* m_phase = nullptr;
    QLabel* m_remote = nullptr;
    QLabel* m_pages = nullptr;
    QLabel* m_rate = nullptr;
};
