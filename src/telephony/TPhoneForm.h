// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class AnsweringMachine;
class QLineEdit;
class QToolButton;

// The dial pad "Phone": a number, call, hang up and close, and a keypad. A number handed over
// (from a contact) is dialled as it stands when the dial pad comes up.
class TPhoneForm : public QDialog {
    Q_OBJECT
public:
    TPhoneForm(AnsweringMachine& machine, QWidget* parent = nullptr);

    // The number handed over; dialled once, when the dial pad is next shown or activated.
    void handOver(const QString& number);
    const QString& dialNumber() const { return m_dialNumber; }

    QLineEdit* numberBox() const { return m_number; }
    QToolButton* callButton() const { return m_call; }
    QToolButton* hangUpButton() const { return m_hangUp; }
    QToolButton* closeButton() const { return m_close; }

protected:
    bool event(QEvent* event) override;

private:
    void dialHandedOver();

    AnsweringMachine& m_machine;
    QString m_dialNumber; // kept until the next hand-over
    bool m_dialPending = false;
    QLineEdit* m_number = nullptr;
    QToolButton* m_call = nullptr;
    QToolButton* m_hangUp = nullptr;
    QToolButton* m_close = nullptr;
};
