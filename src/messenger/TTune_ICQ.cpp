// SPDX-License-Identifier: GPL-3.0-or-later
#include "messenger/TTune_ICQ.h"

#include "messenger/engine/IcqSettings.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

QString IcqValues::*const kFields[4] = {&IcqValues::uin, &IcqValues::password, &IcqValues::server,
                                        &IcqValues::port};

} // namespace

TTune_ICQ::TTune_ICQ(IcqSettings& settings, QWidget* parent)
    : SettingsDialog(settings, {}, parent)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("TTune_ICQ"));
    setWindowTitle(QStringLiteral("ICQ"));
    auto* layout = new QVBoxLayout(this);
    placeToolBar(layout);

    auto* group = new QGroupBox(QStringLiteral("Настройки подключения"), this);
    auto* form = new QFormLayout(group);
    const char* labels[4] = {"UIN:", "Пароль:", "Server:", "Port:"};
    const char* names[4] = {"UinBox", "PasswordBox", "ServerBox", "PortBox"};
    for (int i = 0; i < 4; ++i) {
        m_boxes[i] = new QLineEdit(group);
        m_boxes[i]->setObjectName(QString::fromLatin1(names[i]));
        form->addRow(QString::fromUtf8(labels[i]), m_boxes[i]);
    }
    passwordBox()->setEchoMode(QLineEdit::Password);
    layout->addWidget(group);
    showValues();

    for (int i = 0; i < 4; ++i) {
        QString IcqValues::*const field = kFields[i];
        connect(m_boxes[i], &QLineEdit::textChanged, this, [this, field](const QString& text) {
            m_settings.change([&](IcqValues& values) { values.*field = text; });
        });
    }
}

void TTune_ICQ::showValues()
{
    for (int i = 0; i < 4; ++i)
        ShowText(m_boxes[i], m_settings.values().*kFields[i]);
}
