// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class QLineEdit;

// The "ICQ" settings: number, password, login server and port. The boxes are what the messenger
// uses, saved or not; Save writes them, Cancel puts back what they held when the dialog became
// active, Close keeps them.
class TTune_ICQ : public QDialog {
    Q_OBJECT
public:
    explicit TTune_ICQ(QWidget* parent = nullptr);

    QLineEdit* uinBox() const { return m_boxes[0]; }
    QLineEdit* passwordBox() const { return m_boxes[1]; }
    QLineEdit* serverBox() const { return m_boxes[2]; }
    QLineEdit* portBox() const { return m_boxes[3]; }

    void closeKeeping();
    void cancel();
    // Save: the owner writes the boxes; the dialog hides when that worked.
    void save();

    // The login host of a revived ICQ service (NINA), the text the box starts with.
    static QString DefaultServer();

signals:
    void saveRequested(bool* saved);

protected:
    void changeEvent(QEvent* event) override;

private:
    QLineEdit* m_boxes[4] = {};
    QString m_remembered[4];
};
