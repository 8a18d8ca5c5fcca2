// SPDX-License-Identifier: GPL-3.0-or-later
#include "telephony/TPhoneForm.h"

#include "telephony/AnsweringMachine.h"
#include "telephony/DialKeys.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QToolButton* PictureButton(const char* name, const char* icon, const QString& hint, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(QIcon::fromTheme(QString::fromLatin1(icon)));
    button->setIconSize(QSize(32, 32));
    button->setToolTip(hint);
    return button;
}

} // namespace

TPhoneForm::TPhoneForm(AnsweringMachine& machine, QWidget* parent)
    : QDialog(parent)
    , m_machine(machine)
{
    setObjectName(QStringLiteral("TPhoneForm"));
    setWindowTitle(QStringLiteral("Phone"));
    m_number = new QLineEdit(this);
    m_number->setObjectName(QStringLiteral("PhoneNumber"));
    m_call = PictureButton("CallPhone", "call-start", QStringLiteral("Позвонить"), this);
    m_hangUp = PictureButton("CancelButton", "call-stop", QStringLiteral("Положить трубку"), this);
    m_close = PictureButton("ExitButton", "window-close", QStringLiteral("Закрыть"), this);
    connect(m_call, &QToolButton::clicked, this,
            [this] { m_machine.dialer().DialPadCall(m_number->text()); });
    connect(m_hangUp, &QToolButton::clicked, this, [this] { m_machine.dialer().DialPadHangUp(); });
    // Closing leaves a call in progress as it is.
    connect(m_close, &QToolButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_call);
    buttons->addWidget(m_hangUp);
    buttons->addStretch(1);
    buttons->addWidget(m_close);
    auto* keypad = new QGridLayout;
    AddDialKeys(keypad, m_number, "Pad", this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_number);
    layout->addLayout(buttons);
    layout->addLayout(keypad);
}

void TPhoneForm::handOver(const QString& number)
{
    m_dialNumber = number;
    m_dialPending = true;
}

void TPhoneForm::dialHandedOver()
{
    // A handed-over number is dialled once: coming back to the dial pad later in the call does
    // not dial it again.
    if (!m_dialPending || m_dialNumber.trimmed().isEmpty())
        return;
    m_dialPending = false;
    m_number->setText(m_dialNumber);
    m_machine.dialer().DialPadCall(m_dialNumber);
}

bool TPhoneForm::event(QEvent* event)
{
    if (event->type() == QEvent::Show || event->type() == QEvent::WindowActivate)
        dialHandedOver();
    return QDialog::event(event);
}
