// SPDX-License-Identifier: GPL-3.0-or-later
#include "telephony/Tune_Modem.h"

#include "core/Line.h"
#include "telephony/engine/LineSettings.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

QButtonGroup* radioGroup(QGroupBox* box, const QStringList& items)
{
    auto* group = new QButtonGroup(box);
    auto* layout = new QVBoxLayout(box);
    for (int i = 0; i < items.size(); ++i) {
        auto* item = new QRadioButton(items.at(i), box);
        group->addButton(item, i);
        layout->addWidget(item);
    }
    return group;
}

} // namespace

Tune_Modem::Tune_Modem(ModemSettings& settings, LineService& line, QWidget* parent)
    : SettingsDialog(settings, {"ToolButton1", "ToolButton2", "ToolButton61"}, parent)
    , m_settings(settings)
    , m_line(line)
{
    setObjectName(QStringLiteral("Tune_Modem"));
    setWindowTitle(QStringLiteral("Modem"));

    auto* modem = new QGroupBox(QStringLiteral("Select Modem"), this);
    auto* modemLayout = new QHBoxLayout(modem);
    m_device = new QLineEdit(modem);
    m_device->setObjectName(QStringLiteral("EditComPort"));
    m_device->setReadOnly(true);
    auto* select = new QPushButton(QStringLiteral("Select modem"), modem);
    select->setObjectName(QStringLiteral("SelectComPortVoice"));
    connect(select, &QPushButton::clicked, this, &Tune_Modem::selectModem);
    m_port = new QComboBox(modem);
    m_port->setObjectName(QStringLiteral("SelectCOMPort"));
    m_port->addItems({QStringLiteral("COM1"), QStringLiteral("COM2"), QStringLiteral("COM3"),
                      QStringLiteral("COM4")});
    modemLayout->addWidget(m_device, 1);
    modemLayout->addWidget(select);
    modemLayout->addWidget(m_port);

    auto* fax = new QGroupBox(QStringLiteral("Fax class"), this);
    fax->setObjectName(QStringLiteral("FaxClass"));
    fax->setToolTip(QStringLiteral("Класс факс-модема. На линии SIP он не действует: факс идёт по "
                                   "звуку вызова."));
    m_faxClass = radioGroup(fax, {QStringLiteral("auto detect"), QStringLiteral("class 1"),
                                  QStringLiteral("class 2"), QStringLiteral("class 2.0")});
    auto* voice = new QGroupBox(QStringLiteral("Voice Class"), this);
    voice->setObjectName(QStringLiteral("VoiceClass"));
    m_voiceClass = radioGroup(voice, {QStringLiteral("Yes"), QStringLiteral("No")});

    auto* prefix = new QGroupBox(QStringLiteral("&Dial prefix:"), this);
    auto* prefixLayout = new QHBoxLayout(prefix);
    m_prefix = new QLineEdit(prefix);
    m_prefix->setObjectName(QStringLiteral("sfDialPrefix"));
    m_prefix->setMaxLength(255);
    prefixLayout->addWidget(m_prefix);
    prefixLayout->addWidget(new QLabel(QStringLiteral("(ATDT - tone; ATDP - pulse)"), prefix));

    auto* classes = new QHBoxLayout;
    classes->addWidget(fax);
    classes->addWidget(voice);
    auto* layout = new QVBoxLayout(this);
    placeToolBar(layout);
    layout->addWidget(modem);
    layout->addLayout(classes);
    layout->addWidget(prefix);

    showValues();
    // Each edit is in force at once: the voice class reaches the line, the fax class and the
    // prefix are read before each send, receive and dial.
    connect(m_port, &QComboBox::currentIndexChanged, this, [this] {
        m_settings.change([this](ModemValues& values) { values.port = m_port->currentText(); });
    });
    connect(m_faxClass, &QButtonGroup::idClicked, this, [this](int id) {
        m_settings.change([id](ModemValues& values) { values.faxClass = id; });
    });
    connect(m_voiceClass, &QButtonGroup::idClicked, this, [this](int id) {
        m_settings.change([id](ModemValues& values) { values.voiceClass = id; });
    });
    connect(m_prefix, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_settings.change([&text](ModemValues& values) { values.dialPrefix = text; });
    });
}

void Tune_Modem::showValues()
{
    const ModemValues& values = m_settings.values();
    ShowText(m_device, values.device);
    const int port = m_port->findText(values.port);
    if (m_port->currentIndex() != port)
        m_port->setCurrentIndex(port);
    ShowChoice(m_faxClass, values.faxClass);
    ShowChoice(m_voiceClass, values.voiceClass);
    ShowText(m_prefix, values.dialPrefix);
}

void Tune_Modem::selectModem()
{
    m_line.SetEnableVoice(m_settings.voiceWanted());
    m_line.ChooseLineDevice();
    // Only the four ports of the list can be shown; any other leaves none chosen.
    const int port = m_line.LineComPortNumber();
    const QString device = m_line.SelectedDevice;
    m_settings.change([&](ModemValues& values) {
        values.device = device;
        values.port = port >= 1 && port <= 4 ? QStringLiteral("COM%1").arg(port) : QString();
    });
}
