// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class QLineEdit;

// The password prompt of the start: one entry that shows "*" for each character, OK and
// Cancel. Enter acts as OK, Escape as Cancel; closing it any other way counts as Cancel.
class TInputPWD : public QDialog {
    Q_OBJECT
public:
    explicit TInputPWD(QWidget* parent = nullptr);

    QLineEdit* entry() const { return m_entry; }
    QString text() const;

private:
    QLineEdit* m_entry = nullptr;
};
