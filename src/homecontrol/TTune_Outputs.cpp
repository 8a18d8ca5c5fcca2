// SPDX-License-Identifier: GPL-3.0-or-later
#include "homecontrol/TTune_Outputs.h"

#include "homecontrol/engine/PadSettings.h"
#include "ui/prompts/Prompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("Настройка выходов");

enum Preset { Tasmota, EspHome };

} // namespace

TTune_Outputs::TTune_Outputs(OutputSettings& settings, const PadSettings& pad, QWidget* parent)
    : SettingsDialog(settings, {}, parent)
    , m_settings(settings)
    , m_pad(pad)
{
    setObjectName(QStringLiteral("TTune_Outputs"));
    setWindowTitle(kCaption);
    auto* layout = new QVBoxLayout(this);
    placeToolBar(layout);

    // The broker.
    auto* brokerGroup = new QGroupBox(QStringLiteral("Брокер MQTT"), this);
    auto* brokerForm = new QFormLayout(brokerGroup);
    brokerForm->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_host = line("BrokerHost", brokerGroup);
    m_host->setToolTip(QStringLiteral("Имя или адрес компьютера, на котором работает брокер "
                                      "(Mosquitto, Home Assistant, ...)"));
    m_port = new QSpinBox(brokerGroup);
    m_port->setObjectName(QStringLiteral("BrokerPort"));
    m_port->setRange(1, 65535);
    m_port->setToolTip(QStringLiteral("1883 без шифрования, 8883 с TLS"));
    auto* address = new QHBoxLayout;
    address->addWidget(m_host, 1);
    address->addWidget(new QLabel(QStringLiteral("Порт:"), brokerGroup));
    address->addWidget(m_port);
    brokerForm->addRow(QStringLiteral("Адрес:"), address);
    m_security = new QComboBox(brokerGroup);
    m_security->setObjectName(QStringLiteral("BrokerSecurity"));
    m_security->addItem(QStringLiteral("TLS, центры сертификации системы"),
                        int(MqttBroker::Security::SystemAuthorities));
    m_security->addItem(QStringLiteral("TLS, свой центр сертификации"),
                        int(MqttBroker::Security::CaFile));
    m_security->addItem(QStringLiteral("Без шифрования"), int(MqttBroker::Security::None));
    m_security->setToolTip(QStringLiteral(
        "TLS — соединение защищено, сертификат брокера проверяется;\nБез шифрования — только в "
        "своей домашней сети: команды, имя и пароль идут открытым текстом."));
    brokerForm->addRow(QStringLiteral("Защита:"), m_security);
    m_caFile = line("BrokerCaFile", brokerGroup);
    m_browse = new QPushButton(QStringLiteral("Выбрать…"), brokerGroup);
    m_browse->setObjectName(QStringLiteral("BrokerCaFileBrowse"));
    auto* ca = new QHBoxLayout;
    ca->addWidget(m_caFile, 1);
    ca->addWidget(m_browse);
    brokerForm->addRow(QStringLiteral("Центр сертификации:"), ca);
    m_user = line("BrokerUser", brokerGroup);
    brokerForm->addRow(QStringLiteral("Пользователь:"), m_user);
    m_password = line("BrokerPassword", brokerGroup);
    m_password->setEchoMode(QLineEdit::Password);
    brokerForm->addRow(QStringLiteral("Пароль:"), m_password);
    m_clientId = line("BrokerClientId", brokerGroup);
    m_clientId->setToolTip(QStringLiteral("Имя, под которым программа известна брокеру"));
    brokerForm->addRow(QStringLiteral("Имя клиента:"), m_clientId);
    m_warning = new QLabel(
        QStringLiteral("Пароль будет передаваться без шифрования: его может прочесть любой, "
                       "через чей компьютер идёт соединение."),
        brokerGroup);
    m_warning->setObjectName(QStringLiteral("PlainPasswordWarning"));
    m_warning->setWordWrap(true);
    m_warning->setStyleSheet(QStringLiteral("color: #b00020;"));
    m_plainPassword =
        new QCheckBox(QStringLiteral("Всё равно передавать пароль без шифрования"), brokerGroup);
    m_plainPassword->setObjectName(QStringLiteral("PlainPasswordBox"));
    brokerForm->addRow(m_warning);
    brokerForm->addRow(m_plainPassword);
    layout->addWidget(brokerGroup);

    // The outputs.
    auto* outputGroup = new QGroupBox(QStringLiteral("Выходы"), this);
    auto* outputForm = new QFormLayout(outputGroup);
    outputForm->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_output = new QComboBox(outputGroup);
    m_output->setObjectName(QStringLiteral("OutputChoice"));
    for (int n = 1; n <= OutputValues::kOutputs; ++n)
        m_output->addItem(QString(), n);
    outputForm->addRow(QStringLiteral("Выход:"), m_output);
    m_drive = new QComboBox(outputGroup);
    m_drive->setObjectName(QStringLiteral("OutputDrive"));
    m_drive->addItem(QString(), int(OutputDriver::Drive::Register));
    m_drive->addItem(QStringLiteral("Реле MQTT"), int(OutputDriver::Drive::Mqtt));
    outputForm->addRow(QStringLiteral("Управляет:"), m_drive);

    // A preset makes the output a switch of that firmware.
    m_preset = new QComboBox(outputGroup);
    m_preset->setObjectName(QStringLiteral("PresetKind"));
    m_preset->addItem(QStringLiteral("Tasmota"), int(Tasmota));
    m_preset->addItem(QStringLiteral("ESPHome"), int(EspHome));
    m_presetName = line("PresetName", outputGroup);
    m_presetRelay = new QSpinBox(outputGroup);
    m_presetRelay->setObjectName(QStringLiteral("PresetRelay"));
    m_presetRelay->setRange(0, 32);
    m_presetRelay->setValue(1);
    m_presetRelay->setSpecialValueText(QStringLiteral("одно"));
    m_presetRelay->setToolTip(
        QStringLiteral("Номер реле устройства (POWER1, POWER2, ...); «одно» — "
                       "у устройства одно реле (POWER)"));
    m_presetSwitch = line("PresetSwitch", outputGroup);
    m_presetSwitch->setToolTip(QStringLiteral("Имя переключателя в ESPHome (object id)"));
    m_fill = new QPushButton(QStringLiteral("Заполнить"), outputGroup);
    m_fill->setObjectName(QStringLiteral("PresetFill"));
    m_fill->setToolTip(QStringLiteral("Заполнить темы и значения по заготовке"));
    auto* preset = new QHBoxLayout;
    preset->addWidget(m_preset);
    preset->addWidget(m_presetName, 1);
    m_presetRelayLabel = new QLabel(QStringLiteral("Реле:"), outputGroup);
    preset->addWidget(m_presetRelayLabel);
    preset->addWidget(m_presetRelay);
    m_presetSwitchLabel = new QLabel(QStringLiteral("Переключатель:"), outputGroup);
    preset->addWidget(m_presetSwitchLabel);
    preset->addWidget(m_presetSwitch, 1);
    preset->addWidget(m_fill);
    outputForm->addRow(QStringLiteral("Заготовка:"), preset);

    m_switchBoxes = new QWidget(outputGroup);
    auto* switchForm = new QFormLayout(m_switchBoxes);
    switchForm->setContentsMargins(0, 0, 0, 0);
    switchForm->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_command = line("CommandTopic", m_switchBoxes);
    switchForm->addRow(QStringLiteral("Тема команд:"), m_command);
    m_state = line("StateTopic", m_switchBoxes);
    m_state->setToolTip(QStringLiteral("Где устройство сообщает своё состояние; без неё клавиша "
                                       "показывает отправленную команду"));
    switchForm->addRow(QStringLiteral("Тема состояния:"), m_state);
    m_on = line("PayloadOn", m_switchBoxes);
    m_off = line("PayloadOff", m_switchBoxes);
    auto* payloads = new QHBoxLayout;
    payloads->addWidget(m_on, 1);
    payloads->addWidget(new QLabel(QStringLiteral("выключено:"), m_switchBoxes));
    payloads->addWidget(m_off, 1);
    switchForm->addRow(QStringLiteral("Включено:"), payloads);
    m_availability = line("AvailabilityTopic", m_switchBoxes);
    m_availability->setToolTip(QStringLiteral("Где устройство сообщает, что оно в сети (LWT); "
                                              "можно оставить пустой"));
    switchForm->addRow(QStringLiteral("Тема доступности:"), m_availability);
    m_online = line("PayloadOnline", m_switchBoxes);
    m_offline = line("PayloadOffline", m_switchBoxes);
    auto* presence = new QHBoxLayout;
    presence->addWidget(m_online, 1);
    presence->addWidget(new QLabel(QStringLiteral("не в сети:"), m_switchBoxes));
    presence->addWidget(m_offline, 1);
    switchForm->addRow(QStringLiteral("В сети:"), presence);
    m_qos = new QComboBox(m_switchBoxes);
    m_qos->setObjectName(QStringLiteral("CommandQos"));
    m_qos->addItem(QStringLiteral("0 — не более одного раза"), 0);
    m_qos->addItem(QStringLiteral("1 — с подтверждением брокера"), 1);
    switchForm->addRow(QStringLiteral("QoS команд:"), m_qos);
    outputForm->addRow(m_switchBoxes);
    layout->addWidget(outputGroup);
    layout->addStretch(1);

    showPresetBoxes();
    showValues();

    // Every edit is in force at once.
    connect(m_host, &QLineEdit::textEdited, this, [this](const QString& text) {
        editBroker([&text](MqttBroker& broker) { broker.host = text; });
    });
    connect(m_port, &QSpinBox::valueChanged, this,
            [this](int port) { editBroker([port](MqttBroker& broker) { broker.port = port; }); });
    connect(m_security, &QComboBox::activated, this, [this] {
        const auto security = MqttBroker::Security(m_security->currentData().toInt());
        editBroker([security](MqttBroker& broker) {
            const bool tls = security != MqttBroker::Security::None;
            // The usual port of the choice, unless another was typed.
            if (tls && broker.port == MqttBroker::kPlainPort)
                broker.port = MqttBroker::kTlsPort;
            else if (!tls && broker.port == MqttBroker::kTlsPort)
                broker.port = MqttBroker::kPlainPort;
            broker.security = security;
        });
    });
    connect(m_caFile, &QLineEdit::textEdited, this, [this](const QString& text) {
        editBroker([&text](MqttBroker& broker) { broker.caFile = text; });
    });
    connect(m_browse, &QPushButton::clicked, this, &TTune_Outputs::chooseCaFile);
    connect(m_user, &QLineEdit::textEdited, this, [this](const QString& text) {
        editBroker([&text](MqttBroker& broker) { broker.user = text; });
    });
    connect(m_password, &QLineEdit::textEdited, this, [this](const QString& text) {
        editBroker([&text](MqttBroker& broker) { broker.password = text; });
    });
    connect(m_clientId, &QLineEdit::textEdited, this, [this](const QString& text) {
        editBroker([&text](MqttBroker& broker) { broker.clientId = text; });
    });
    connect(m_plainPassword, &QCheckBox::clicked, this, [this](bool allowed) {
        editBroker([allowed](MqttBroker& broker) { broker.plainPasswordAllowed = allowed; });
    });

    connect(m_output, &QComboBox::currentIndexChanged, this, [this] { showValues(); });
    connect(m_drive, &QComboBox::activated, this, [this] {
        const auto drive = OutputDriver::Drive(m_drive->currentData().toInt());
        const int n = currentOutput();
        m_settings.change(
            [n, drive](OutputValues& values) { values.outputs[n - 1].drive = drive; });
    });
    connect(m_preset, &QComboBox::currentIndexChanged, this, &TTune_Outputs::showPresetBoxes);
    connect(m_fill, &QPushButton::clicked, this, &TTune_Outputs::fillFromPreset);
    const auto text = [this](QLineEdit* box, QString MqttSwitch::*field) {
        connect(box, &QLineEdit::textEdited, this, [this, field](const QString& typed) {
            editSwitch([field, &typed](MqttSwitch& mqtt) { mqtt.*field = typed; });
        });
    };
    text(m_command, &MqttSwitch::commandTopic);
    text(m_state, &MqttSwitch::stateTopic);
    text(m_on, &MqttSwitch::payloadOn);
    text(m_off, &MqttSwitch::payloadOff);
    text(m_availability, &MqttSwitch::availabilityTopic);
    text(m_online, &MqttSwitch::payloadOnline);
    text(m_offline, &MqttSwitch::payloadOffline);
    connect(m_qos, &QComboBox::activated, this, [this] {
        const int qos = m_qos->currentData().toInt();
        editSwitch([qos](MqttSwitch& mqtt) { mqtt.qos = qos; });
    });
}

QLineEdit* TTune_Outputs::line(const char* name, QWidget* parent)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

int TTune_Outputs::currentOutput() const
{
    return std::max(1, m_output->currentIndex() + 1);
}

void TTune_Outputs::showOutput(int n)
{
    m_output->setCurrentIndex(std::clamp(n, 1, OutputValues::kOutputs) - 1);
}

void TTune_Outputs::editBroker(const std::function<void(MqttBroker&)>& edit)
{
    m_settings.change([&edit](OutputValues& values) { edit(values.broker); });
}

void TTune_Outputs::editSwitch(const std::function<void(MqttSwitch&)>& edit)
{
    const int n = currentOutput();
    m_settings.change([n, &edit](OutputValues& values) { edit(values.outputs[n - 1].mqtt); });
}

void TTune_Outputs::showPresetBoxes()
{
    const bool tasmota = m_preset->currentData().toInt() == Tasmota;
    m_presetName->setPlaceholderText(tasmota ? QStringLiteral("имя устройства (Topic)")
                                             : QStringLiteral("префикс тем (имя узла)"));
    m_presetRelayLabel->setVisible(tasmota);
    m_presetRelay->setVisible(tasmota);
    m_presetSwitchLabel->setVisible(!tasmota);
    m_presetSwitch->setVisible(!tasmota);
}

void TTune_Outputs::fillFromPreset()
{
    const QString name = m_presetName->text().trimmed();
    const bool tasmota = m_preset->currentData().toInt() == Tasmota;
    if (name.isEmpty() || (!tasmota && m_presetSwitch->text().trimmed().isEmpty())) {
        Prompter::current().inform(
            tasmota ? QStringLiteral("Укажите имя устройства Tasmota (его Topic).")
                    : QStringLiteral("Укажите префикс тем узла ESPHome и имя переключателя."),
            kCaption, PromptIcon::Information, this);
        (name.isEmpty() ? m_presetName : m_presetSwitch)->setFocus();
        return;
    }
    const MqttSwitch filled = tasmota ? TasmotaSwitch(name, m_presetRelay->value())
                                      : EspHomeSwitch(name, m_presetSwitch->text());
    const int n = currentOutput();
    m_settings.change([n, &filled](OutputValues& values) {
        OutputDriver& output = values.outputs[n - 1];
        const int qos = output.mqtt.qos;
        output.drive = OutputDriver::Drive::Mqtt;
        output.mqtt = filled;
        output.mqtt.qos = qos;
    });
}

void TTune_Outputs::chooseCaFile()
{
    FileRequest request;
    request.caption = QStringLiteral("Центр сертификации брокера");
    request.path = m_caFile->text().trimmed();
    request.filter = QStringLiteral("Сертификаты (*.pem *.crt *.cer);;Все файлы (*)");
    request.owner = this;
    const QString file = Prompter::current().openFile(request);
    if (file.isEmpty())
        return;
    editBroker([&file](MqttBroker& broker) {
        broker.caFile = file;
        broker.security = MqttBroker::Security::CaFile;
        if (broker.port == MqttBroker::kPlainPort)
            broker.port = MqttBroker::kTlsPort;
    });
}

bool TTune_Outputs::boxesUsable(Leaving)
{
    const OutputValues& values = m_settings.values();
    for (int n = 1; n <= OutputValues::kOutputs; ++n) {
        const OutputDriver& output = values.outputs[n - 1];
        if (!output.isMqtt())
            continue;
        const QString problem = SwitchProblem(output.mqtt);
        if (problem.isEmpty())
            continue;
        showOutput(n);
        Prompter::current().inform(QStringLiteral("Выход %1: %2.").arg(n).arg(problem), kCaption,
                                   PromptIcon::Warning, this);
        m_command->setFocus();
        return false;
    }
    if (values.anyMqtt()) {
        const QString problem = BrokerProblem(values.broker);
        if (!problem.isEmpty()) {
            Prompter::current().inform(problem + u'.', kCaption, PromptIcon::Warning, this);
            m_host->setFocus();
            return false;
        }
    }
    return true;
}

void TTune_Outputs::showValues()
{
    const OutputValues& values = m_settings.values();
    const MqttBroker& broker = values.broker;
    ShowText(m_host, broker.host);
    if (m_port->value() != broker.port)
        m_port->setValue(broker.port);
    const int security = m_security->findData(int(broker.security));
    if (m_security->currentIndex() != security)
        m_security->setCurrentIndex(security);
    ShowText(m_caFile, broker.caFile);
    const bool ownAuthority = broker.security == MqttBroker::Security::CaFile;
    m_caFile->setEnabled(ownAuthority);
    ShowText(m_user, broker.user);
    ShowText(m_password, broker.password);
    ShowText(m_clientId, broker.clientId);
    const bool clear = broker.passwordInClear();
    m_warning->setVisible(clear);
    m_plainPassword->setVisible(clear);
    ShowChecked(m_plainPassword, broker.plainPasswordAllowed);

    for (int n = 1; n <= OutputValues::kOutputs; ++n) {
        const QString label = m_pad.values().labels[n - 1].trimmed();
        const QString item =
            label.isEmpty() ? QString::number(n) : QStringLiteral("%1 — %2").arg(n).arg(label);
        if (m_output->itemText(n - 1) != item)
            m_output->setItemText(n - 1, item);
    }
    const int n = currentOutput();
    const OutputDriver& output = values.outputs[n - 1];
    m_drive->setItemText(0, QStringLiteral("Регистр выходов (бит %1)").arg(n - 1));
    const int drive = m_drive->findData(int(output.drive));
    if (m_drive->currentIndex() != drive)
        m_drive->setCurrentIndex(drive);
    m_switchBoxes->setEnabled(output.isMqtt());
    const MqttSwitch& mqtt = output.mqtt;
    ShowText(m_command, mqtt.commandTopic);
    ShowText(m_state, mqtt.stateTopic);
    ShowText(m_on, mqtt.payloadOn);
    ShowText(m_off, mqtt.payloadOff);
    ShowText(m_availability, mqtt.availabilityTopic);
    ShowText(m_online, mqtt.payloadOnline);
    ShowText(m_offline, mqtt.payloadOffline);
    const int qos = m_qos->findData(mqtt.qos);
    if (m_qos->currentIndex() != qos)
        m_qos->setCurrentIndex(qos);
}
