// SPDX-License-Identifier: GPL-3.0-or-later
#include "telephony/Tune_Phone.h"

#include "telephony/engine/LineSettings.h"
#include "ui/prompts/Prompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QVBoxLayout>

// Shows the answering machine's settings and stores each usable edit at once through
// m_settings.change. The number boxes are read through number and length, which return nothing for
// unusable text, so the settings keep their last good value while a box is empty. The user is told
// of a bad box on leaving it, and boxesUsable checks again when the dialog is saved or closed. The
// mailbox list is rebuilt at each showing by fillMailboxes, with signals blocked, so showEvent
// stores the resulting choice itself. The first showValues runs before the signals are connected
// and therefore changes no setting.
Tune_Phone::Tune_Phone(PhoneSettings& settings, QWidget* parent)
    : SettingsDialog(settings, {"ToolButton1", "ToolButton2", "ToolButton48"}, parent)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("Tune_Phone"));
    setWindowTitle(QStringLiteral("Phone"));

    auto* machine = new QGroupBox(QStringLiteral("Автответчик"), this);
    auto* form = new QFormLayout(machine);
    m_maxLength = new QLineEdit(machine);
    m_maxLength->setObjectName(QStringLiteral("MaxLengthEdit"));
    // Digits only, three at most (two for the rings); an empty box can be left, and is then said.
    m_maxLength->setMaxLength(3);
    // The pattern accepts an empty text on purpose. A line edit holds back editingFinished on
    // Enter while its validator is not satisfied, so a pattern that demanded a digit would silence
    // the message about an empty box.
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
    placeToolBar(layout);
    layout->addWidget(machine);
    layout->addWidget(forwarding);
    showValues();

    // Each edit is in force at once. A box without a number keeps the value before; it is said
    // when the user leaves the box, not at every key while a number is retyped.
    connect(m_maxLength, &QLineEdit::textChanged, this, [this] {
        // Typing 120 stores 1, then 12, then 120. Clearing the box or typing 0 stores nothing, and
        // the last length above zero stays in force.
        if (const std::optional<int> seconds = length())
            m_settings.change([&](PhoneValues& values) { values.maxSeconds = *seconds; });
    });
    connect(m_rings, &QLineEdit::textChanged, this, [this] {
        // Unlike the length, 0 is accepted here.
        if (const std::optional<int> rings = number(m_rings))
            m_settings.change([&](PhoneValues& values) { values.rings = *rings; });
    });
    for (QLineEdit* box : {m_maxLength, m_rings})
        connect(box, &QLineEdit::editingFinished, this, [this, box] {
            // The length box must hold a number above zero, the rings box just a number: 0 is
            // reported in the first and passes in the second.
            if (box == m_maxLength ? !length() : !number(box)) {
                sayNotANumber(box);
                if (box == m_maxLength)
                    m_maxLength->setFocus();
            }
        });
    connect(m_monitor, &QCheckBox::toggled, this, [this](bool on) {
        m_settings.change([on](PhoneValues& values) { values.monitor = on; });
    });
    connect(m_forwardAddress, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Stored without outer spaces. showValues trims the box before comparing, so a space typed
        // at the end is not wiped out under the cursor.
        m_settings.change([&](PhoneValues& values) { values.forwarding.address = text.trimmed(); });
    });
    connect(m_forwardAccount, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        m_settings.change([&](PhoneValues& values) { values.forwarding.account = text.trimmed(); });
    });
    connect(m_forwardVoice, &QCheckBox::toggled, this, [this](bool on) {
        m_settings.change([on](PhoneValues& values) { values.forwarding.voice = on; });
    });
    connect(m_forwardFax, &QCheckBox::toggled, this, [this](bool on) {
        m_settings.change([on](PhoneValues& values) { values.forwarding.fax = on; });
    });
}

// Outer spaces are ignored; an empty text fails the conversion and gives nothing, which callers
// can tell apart from a real 0.
std::optional<int> Tune_Phone::number(QLineEdit* box)
{
    bool ok = false;
    const int value = box->text().trimmed().toInt(&ok);
    if (ok)
        return value;
    return std::nullopt;
}

// Narrows number to values above zero, so that callers need a single test for both an empty box
// and a 0.
std::optional<int> Tune_Phone::length() const
{
    const std::optional<int> seconds = number(m_maxLength);
    if (seconds && *seconds > 0)
        return seconds;
    return std::nullopt;
}

// Picks the wording by what went wrong: 0 in the length box is a number but no length, so the
// first text is used; an empty box, or a bad rings box, gets the second.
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

void Tune_Phone::showValues()
{
    const PhoneValues& values = m_settings.values();
    // Also a box that holds no number (whose value before stayed in force) shows it.
    if (number(m_maxLength) != values.maxSeconds)
        m_maxLength->setText(QString::number(values.maxSeconds));
    // Numbers are compared, not texts, so 05 in the box is left alone while the setting is 5. An
    // empty box compares as different from any number and is refilled.
    if (number(m_rings) != values.rings)
        m_rings->setText(QString::number(values.rings));
    ShowChecked(m_monitor, values.monitor);
    if (m_forwardAddress->text().trimmed() != values.forwarding.address)
        m_forwardAddress->setText(values.forwarding.address);
    // Goes through fillMailboxes because the stored account may not be in the list yet, and
    // selecting a missing entry would show nothing.
    if (m_forwardAccount->currentText().trimmed() != values.forwarding.account)
        fillMailboxes(values.forwarding.account);
    ShowChecked(m_forwardVoice, values.forwarding.voice);
    ShowChecked(m_forwardFax, values.forwarding.fax);
}

bool Tune_Phone::boxesUsable(Leaving how)
{
    // Checked for closing as well as for saving, so the dialog does not close over an unusable
    // length.
    if (!length()) {
        sayNotANumber(m_maxLength);
        m_maxLength->setFocus();
        return false;
    }
    // An unusable rings box does not hold up closing: the settings still have the last number that
    // was typed there.
    if (how == Leaving::Close)
        return true;
    // Saved in order: a box without a number stops the save there, after the keys before it.
    if (!number(m_rings)) {
        QString error;
        // If this partial save fails, its error is shown in place of the message about the rings,
        // so the user gets one message at a time.
        if (!m_settings.saveFirst(1, &error)) {
            Prompter::current().inform(error, windowTitle(), PromptIcon::Error, this);
            return false;
        }
        sayNotANumber(m_rings);
        m_rings->setFocus();
        return false;
    }
    const ForwardingSettings& forward = m_settings.values().forwarding;
    // The address matters just when voice messages or faxes are to be forwarded; with both off it
    // may stay empty. The test looks for an @ and nothing more.
    if ((forward.voice || forward.fax) && !forward.address.contains(u'@')) {
        Prompter::current().inform(
            QStringLiteral("Для пересылки на почту нужен адрес, например ivan@example.ru."),
            windowTitle(), PromptIcon::Warning, this);
        m_forwardAddress->setFocus();
        return false;
    }
    return true;
}

void Tune_Phone::fillMailboxes(const QString& chosen)
{
    // Filling the list is no choice of the user's: the one chosen is set below.
    const QSignalBlocker quiet(m_forwardAccount);
    m_forwardAccount->clear();
    // Until setMailboxes has been called the function is empty, and calling an empty std::function
    // throws; the list is then taken as having no mailboxes.
    QStringList boxes = m_mailboxes ? m_mailboxes() : QStringList();
    // A mailbox chosen before and gone since stays shown, so that nothing changes unseen.
    if (!chosen.isEmpty() && !boxes.contains(chosen, Qt::CaseInsensitive))
        boxes.prepend(chosen);
    m_forwardAccount->addItems(boxes);
    // This match ignores case, as the contains test above does, so an account stored in other
    // letter case still finds its entry. An empty choice finds none and falls to the first
    // mailbox; with no mailboxes the box stays without a selection.
    const int at = m_forwardAccount->findText(chosen, Qt::MatchFixedString);
    m_forwardAccount->setCurrentIndex(at >= 0 ? at : 0);
}

void Tune_Phone::showEvent(QShowEvent* event)
{
    // The mailboxes as the mail settings have them now; the first is taken when none was chosen.
    fillMailboxes(m_settings.values().forwarding.account);
    const QString shown = m_forwardAccount->currentText().trimmed();
    // The signal was blocked while the list was filled, so the account now shown has to be stored
    // by hand. Otherwise the box could show the first mailbox while the settings held none.
    m_settings.change([&](PhoneValues& values) { values.forwarding.account = shown; });
    SettingsDialog::showEvent(event);
}
