// SPDX-License-Identifier: GPL-3.0-or-later
#include "telephony/Tune_Modem.h"

#include "core/Services.h"
#include "platform/ini/IniFile.h"
#include "ui/ToolButtons.h"
#include "ui/prompts/Prompter.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kSection = QStringLiteral("MODEM");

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

void check(QButtonGroup* group, int id)
{
    if (QAbstractButton* item = group->button(id))
        item->setChecked(true);
}

} // namespace

Tune_Modem::Tune_Modem(const QString& iniFile, LineService& line, QWidget* parent)
    : QDialog(parent)
    , m_iniFile(iniFile)
    , m_line(line)
{
    setObjectName(QStringLiteral("Tune_Modem"));
    setWindowTitle(QStringLiteral("Modem"));
    setModal(true);

    auto* toolbar = new QToolBar(this);
    const QList<QToolButton*> buttons =
        AddToolButtons(toolbar, {{"ToolButton1", "window-close", "Закрыть"},
                                 {"ToolButton61", "document-save", "Сохранить"},
                                 {"ToolButton2", "dialog-cancel", "Отменить"}});
    connect(buttons[0], &QToolButton::clicked, this, &QDialog::accept);
    connect(buttons[1], &QToolButton::clicked, this, &Tune_Modem::save);
    connect(buttons[2], &QToolButton::clicked, this, &Tune_Modem::cancelChanges);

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
    // A change of voice class reaches the line at once; the fax class is read by the fax
    // engine before each send or receive.
    connect(m_voiceClass, &QButtonGroup::idClicked, this, [this] { applyVoice(); });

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
    layout->setMenuBar(toolbar);
    layout->addWidget(modem);
    layout->addLayout(classes);
    layout->addWidget(prefix);

    const IniFile ini(m_iniFile);
    m_device->setText(ini.readString(kSection, QStringLiteral("NAME")));
    m_port->setCurrentIndex(m_port->findText(ini.readString(kSection, QStringLiteral("COMPORT"))));
    check(m_faxClass, ini.readInteger(kSection, QStringLiteral("FAXCLASS"), 0));
    // Every line device here is a SIP line, and a SIP line always carries voice: without a
    // stored choice voice is on, so that a first answering machine starts.
    check(m_voiceClass, ini.readInteger(kSection, QStringLiteral("VOICECLASS"), 0));
    m_prefix->setText(
        ini.readString(kSection, QStringLiteral("sfDialPrefix"), QStringLiteral("ATDT")));
    if (ModemConfigured()) {
        m_line.SetEnableVoice(voiceWanted());
        m_line.SetSelectedDevice(deviceName());
    }
}

bool Tune_Modem::ModemConfigured() const
{
    return !m_device->text().trimmed().isEmpty();
}

QString Tune_Modem::deviceName() const
{
    return m_device->text();
}

QString Tune_Modem::dialPrefix() const
{
    return m_prefix->text();
}

int Tune_Modem::faxClassNumber() const
{
    return std::max(0, m_faxClass->checkedId()) + 1;
}

bool Tune_Modem::voiceWanted() const
{
    return m_voiceClass->checkedId() == 0;
}

void Tune_Modem::applyVoice()
{
    // A line that refuses voice keeps it off, without a word.
    if (ModemConfigured())
        m_line.SetEnableVoice(voiceWanted());
}

void Tune_Modem::selectModem()
{
    m_line.SetEnableVoice(voiceWanted());
    m_line.ChooseLineDevice();
    m_device->setText(m_line.SelectedDevice);
    // Only the four ports of the list can be shown; any other leaves none chosen.
    const int port = m_line.LineComPortNumber();
    m_port->setCurrentIndex(port >= 1 && port <= 4 ? port - 1 : -1);
}

bool Tune_Modem::save()
{
    IniFile ini(m_iniFile);
    QString error;
    const bool ok =
        ini.writeString(kSection, QStringLiteral("NAME"), m_device->text(), &error) &&
        ini.writeString(kSection, QStringLiteral("COMPORT"), m_port->currentText(), &error) &&
        ini.writeInteger(kSection, QStringLiteral("FAXCLASS"), m_faxClass->checkedId(), &error) &&
        ini.writeInteger(kSection, QStringLiteral("VOICECLASS"), m_voiceClass->checkedId(),
                         &error) &&
        ini.writeString(kSection, QStringLiteral("sfDialPrefix"), m_prefix->text(), &error);
    if (!ok) {
        Prompter::current().inform(error, windowTitle(), PromptIcon::Error, this);
        return false;
    }
    accept();
    return true;
}

void Tune_Modem::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_shown = {m_device->text(), m_port->currentIndex(), m_faxClass->checkedId(),
               m_voiceClass->checkedId(), m_prefix->text()};
}

void Tune_Modem::cancelChanges()
{
    m_device->setText(m_shown.device);
    m_port->setCurrentIndex(m_shown.port);
    check(m_faxClass, m_shown.faxClass);
    check(m_voiceClass, m_shown.voiceClass);
    m_prefix->setText(m_shown.prefix);
    applyVoice();
    reject();
}
