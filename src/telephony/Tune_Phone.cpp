// SPDX-License-Identifier: GPL-3.0-or-later
#include "telephony/Tune_Phone.h"

#include "core/Forwarding.h"
#include "core/Services.h"
#include "platform/ini/IniFile.h"
#include "telephony/Tune_Modem.h"
#include "ui/ToolButtons.h"
#include "ui/prompts/Prompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kSection = QStringLiteral("PHONE");

} // namespace

Tune_Phone::Tune_Phone(const QString& iniFile, const QString& messagesFolder, LineService& line,
                       const Tune_Modem& modem, QWidget* parent)
    : QDialog(parent)
    , m_iniFile(iniFile)
    , m_line(line)
    , m_modem(modem)
{
    setObjectName(QStringLiteral("Tune_Phone"));
    setWindowTitle(QStringLiteral("Phone"));
    setModal(true);

    auto* toolbar = new QToolBar(this);
    const QList<QToolButton*> buttons =
        AddToolButtons(toolbar, {{"ToolButton1", "window-close", "Закрыть"},
                                 {"ToolButton48", "document-save", "Сохранить"},
                                 {"ToolButton2", "dialog-cancel", "Отменить"}});
    connect(buttons[0], &QToolButton::clicked, this, &Tune_Phone::closeKeeping);
    connect(buttons[1], &QToolButton::clicked, this, &Tune_Phone::save);
    connect(buttons[2], &QToolButton::clicked, this, &Tune_Phone::cancelChanges);

    auto* machine = new QGroupBox(QStringLiteral("Автответчик"), this);
    auto* form = new QFormLayout(machine);
    m_maxLength = new QLineEdit(machine);
    m_maxLength->setObjectName(QStringLiteral("MaxLengthEdit"));
    // Digits only, three at most (two for the rings); an empty box can be left, and is then said.
    m_maxLength->setMaxLength(3);
    m_maxLength->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), m_maxLength));
    m_rings = new QLineEdit(machine);
    m_rings->setObjectName(QStringLiteral("AnswerAfteRings"));
    m_rings->setMaxLength(2);
    m_rings->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), m_rings));
    m_monitor = new QCheckBox(QStringLiteral("Monitor Recording Through Sound Card"), machine);
    m_monitor->setObjectName(QStringLiteral("MonitorSoundCard"));
    form->addRow(QStringLiteral("Максимальная длина сообщения (секунд):"), m_maxLength);
    form->addRow(QStringLiteral("Ответить после звонков:"), m_rings);
    form->addRow(m_monitor);
    // Messages and faxes mailed to the owner, when chosen.
    auto* forwarding = new QGroupBox(QStringLiteral("Пересылка на почту"), this);
    auto* forwardForm = new QFormLayout(forwarding);
    m_forwardAddress = new QLineEdit(forwarding);
    m_forwardAddress->setObjectName(QStringLiteral("ForwardAddress"));
    m_forwardAddress->setPlaceholderText(QStringLiteral("например ivan@example.ru"));
    m_forwardAccount = new QComboBox(forwarding);
    m_forwardAccount->setObjectName(QStringLiteral("ForwardAccount"));
    m_forwardVoice = new QCheckBox(QStringLiteral("Голосовые сообщения"), forwarding);
    m_forwardVoice->setObjectName(QStringLiteral("ForwardVoice"));
    m_forwardFax = new QCheckBox(QStringLiteral("Принятые факсы"), forwarding);
    m_forwardFax->setObjectName(QStringLiteral("ForwardFax"));
    forwardForm->addRow(QStringLiteral("Адрес:"), m_forwardAddress);
    forwardForm->addRow(QStringLiteral("Отправлять с ящика:"), m_forwardAccount);
    forwardForm->addRow(m_forwardVoice);
    forwardForm->addRow(m_forwardFax);
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(toolbar);
    layout->addWidget(machine);
    layout->addWidget(forwarding);
    const ForwardingSettings forward = ForwardingSettings::Read(m_iniFile);
    m_forwardAddress->setText(forward.address);
    m_forwardVoice->setChecked(forward.voice);
    m_forwardFax->setChecked(forward.fax);
    fillMailboxes(forward.account);

    const IniFile ini(m_iniFile);
    m_maxLength->setText(
        ini.readString(kSection, QStringLiteral("MAXRECORD"), QStringLiteral("30")));
    m_monitor->setChecked(ini.readBool(kSection, QStringLiteral("MONITOR"), true));
    m_rings->setText(ini.readString(kSection, QStringLiteral("ANSWERRINGS"), QStringLiteral("2")));
    // The stored folder is used with its closing separator; the file keeps what it holds.
    m_messagesFolder = ini.readString(kSection, QStringLiteral("DIRTELIN"), messagesFolder);
    if (!m_messagesFolder.endsWith(u'/'))
        m_messagesFolder += u'/';
    m_lastNumber = ini.readString(kSection, QStringLiteral("NUMBER"));

    applyRings(true);
    // A stored length that cannot be used would make every message empty: the default stands
    // in for it, and the user is told.
    if (!length()) {
        m_startupWarning = QStringLiteral("Максимальная длина сообщения «%1» в настройках — не "
                                          "целое число секунд больше нуля; взято 30 секунд.")
                               .arg(m_maxLength->text().trimmed());
        m_maxLength->setText(QStringLiteral("30"));
    }
    applyLength(true);
    m_monitorRecording = m_monitor->isChecked();

    // Each change reaches the line at once when a line device is named. A box left without a
    // number is said when the user leaves it, not at every key while a number is retyped.
    for (const auto& [box, applyOf] : {std::pair{m_maxLength, &Tune_Phone::applyLength},
                                       std::pair{m_rings, &Tune_Phone::applyRings}}) {
        // A structured binding cannot be captured: the member is copied first.
        const auto apply = applyOf;
        connect(box, &QLineEdit::textChanged, this, [this, apply] {
            if (m_modem.ModemConfigured())
                (this->*apply)(false);
        });
        connect(box, &QLineEdit::editingFinished, this, [this, apply] {
            if (m_modem.ModemConfigured())
                (this->*apply)(true);
        });
    }
    connect(m_monitor, &QCheckBox::toggled, this, [this](bool on) {
        if (m_modem.ModemConfigured())
            m_monitorRecording = on;
    });
}

std::optional<int> Tune_Phone::number(QLineEdit* box)
{
    bool ok = false;
    const int value = box->text().trimmed().toInt(&ok);
    if (ok)
        return value;
    return std::nullopt;
}

std::optional<int> Tune_Phone::length()
{
    const std::optional<int> seconds = number(m_maxLength);
    if (seconds && *seconds > 0)
        return seconds;
    return std::nullopt;
}

void Tune_Phone::sayNotANumber(QLineEdit* box)
{
    const QString text = box->text().trimmed();
    Prompter::current().inform(
        box == m_maxLength && number(box)
            ? QStringLiteral("«%1» — не длина сообщения: нужно целое число секунд больше нуля.")
                  .arg(text)
            : QStringLiteral("«%1» — не целое число.").arg(text),
        windowTitle(), PromptIcon::Error, this);
}

bool Tune_Phone::closeKeeping()
{
    if (!length()) {
        sayNotANumber(m_maxLength);
        m_maxLength->setFocus();
        return false;
    }
    accept();
    return true;
}

void Tune_Phone::applyLength(bool sayWhy)
{
    if (const std::optional<int> seconds = length()) {
        m_maxMessageSeconds = *seconds;
    } else if (sayWhy) {
        // The line keeps the length it had.
        sayNotANumber(m_maxLength);
        m_maxLength->setFocus();
    }
}

void Tune_Phone::applyRings(bool sayWhy)
{
    if (const std::optional<int> rings = number(m_rings)) {
        m_line.AnswerOnRing = std::clamp(*rings, 0, 255);
    } else if (sayWhy) {
        sayNotANumber(m_rings);
    }
}

bool Tune_Phone::save()
{
    IniFile ini(m_iniFile);
    QString error;
    // In order: a box without a number stops the save there, after the keys before it.
    for (auto [box, key] :
         {std::pair{m_maxLength, "MAXRECORD"}, std::pair{m_rings, "ANSWERRINGS"}}) {
        const std::optional<int> value = box == m_maxLength ? length() : number(box);
        if (!value) {
            sayNotANumber(box);
            box->setFocus();
            return false;
        }
        if (!ini.writeInteger(kSection, QString::fromLatin1(key), *value, &error)) {
            Prompter::current().inform(error, windowTitle(), PromptIcon::Error, this);
            return false;
        }
    }
    if (!ini.writeBool(kSection, QStringLiteral("MONITOR"), m_monitor->isChecked(), &error)) {
        Prompter::current().inform(error, windowTitle(), PromptIcon::Error, this);
        return false;
    }
    if (!saveForwarding())
        return false;
    accept();
    return true;
}

void Tune_Phone::fillMailboxes(const QString& chosen)
{
    m_forwardAccount->clear();
    QStringList boxes = m_mailboxes ? m_mailboxes() : QStringList();
    // A mailbox chosen before and gone since stays shown, so that nothing changes unseen.
    if (!chosen.isEmpty() && !boxes.contains(chosen, Qt::CaseInsensitive))
        boxes.prepend(chosen);
    m_forwardAccount->addItems(boxes);
    const int at = m_forwardAccount->findText(chosen, Qt::MatchFixedString);
    m_forwardAccount->setCurrentIndex(at >= 0 ? at : 0);
}

bool Tune_Phone::saveForwarding()
{
    ForwardingSettings forward;
    forward.address = m_forwardAddress->text().trimmed();
    forward.account = m_forwardAccount->currentText().trimmed();
    forward.voice = m_forwardVoice->isChecked();
    forward.fax = m_forwardFax->isChecked();
    if ((forward.voice || forward.fax) && !forward.address.contains(u'@')) {
        Prompter::current().inform(
            QStringLiteral("Для пересылки на почту нужен адрес, например ivan@example.ru."),
            windowTitle(), PromptIcon::Warning, this);
        m_forwardAddress->setFocus();
        return false;
    }
    QString error;
    if (!forward.write(m_iniFile, &error)) {
        Prompter::current().inform(error, windowTitle(), PromptIcon::Error, this);
        return false;
    }
    return true;
}

void Tune_Phone::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The mailboxes as the mail settings have them now.
    fillMailboxes(m_forwardAccount->currentText());
    m_shown = {m_maxLength->text(),
               m_rings->text(),
               m_monitor->isChecked(),
               m_forwardAddress->text(),
               m_forwardAccount->currentText(),
               m_forwardVoice->isChecked(),
               m_forwardFax->isChecked()};
}

void Tune_Phone::cancelChanges()
{
    // Put back as the user would type them: the change handlers apply them to the line again.
    m_maxLength->setText(m_shown.maxLength);
    m_rings->setText(m_shown.rings);
    m_monitor->setChecked(m_shown.monitor);
    m_forwardAddress->setText(m_shown.forwardAddress);
    fillMailboxes(m_shown.forwardAccount);
    m_forwardVoice->setChecked(m_shown.forwardVoice);
    m_forwardFax->setChecked(m_shown.forwardFax);
    reject();
}
