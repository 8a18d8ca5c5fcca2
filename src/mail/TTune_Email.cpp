// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/TTune_Email.h"

#include "mail/MailSettings.h"
#include "mail/engine/Pop3Client.h"
#include "mail/engine/SmtpClient.h"
#include "ui/ToolButtons.h"
#include "ui/prompts/Prompter.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("E-Mail");
const QString kDuplicate = QStringLiteral("E-Mail уже есть в списке!");

// The text boxes, with the value of the account each shows.
struct TextBox {
    const char* name;
    QString MailAccount::*value;
};
const TextBox kTextBoxes[] = {
    {"OwnerBox", &MailAccount::owner},          {"HostIn", &MailAccount::hostIn},
    {"PortIn", &MailAccount::portIn},           {"UserIn", &MailAccount::userIn},
    {"PasswordIn", &MailAccount::passwordIn},   {"HostOut", &MailAccount::hostOut},
    {"PortOut", &MailAccount::portOut},         {"UserOut", &MailAccount::userOut},
    {"PasswordOut", &MailAccount::passwordOut},
};

} // namespace

TTune_Email::TTune_Email(MailAccounts& accounts, int currentPosition, QWidget* parent)
    : TTune_Email(*new MailSettings(accounts), parent)
{
    m_settings.setParent(this);
    QString error;
    if (!m_settings.read(currentPosition, &error))
        showError(error);
}

TTune_Email::TTune_Email(MailSettings& settings, QWidget* parent)
    : SettingsDialog(settings, {"ToolButton1", "CancelButton", "ToolButton88"}, parent)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("TTune_Email"));
    setWindowTitle(kCaption);

    // The mailboxes' own commands, beside the list: each is written at once.
    auto* mailboxBar = new QToolBar(this);
    mailboxBar->setObjectName(QStringLiteral("MailboxToolBar"));
    const QList<QToolButton*> buttons =
        AddToolButtons(mailboxBar, {{"ToolButton2", "view-refresh", "Перечитать сохранённое"},
                                    {"ToolButton3", "list-add", "Новый адрес"},
                                    {"ToolButton4", "edit-rename", "Переименовать адрес"},
                                    {"ToolButton5", "list-remove", "Удалить адрес"}});
    connect(buttons[0], &QToolButton::clicked, this, &TTune_Email::reload);
    connect(buttons[1], &QToolButton::clicked, this, &TTune_Email::newAddress);
    connect(buttons[2], &QToolButton::clicked, this, &TTune_Email::renameAddress);
    connect(buttons[3], &QToolButton::clicked, this, &TTune_Email::deleteAddress);

    const auto edit = [this](const char* name, bool secret = false) {
        auto* box = new QLineEdit(this);
        box->setObjectName(QString::fromLatin1(name));
        if (secret)
            box->setEchoMode(QLineEdit::Password);
        return box;
    };
    auto* mailbox = new QGroupBox(QStringLiteral("Почтовый ящик"), this);
    auto* mailboxForm = new QFormLayout(mailbox);
    m_addresses = new QComboBox(mailbox);
    m_addresses->setObjectName(QStringLiteral("EmailList"));
    m_addresses->setMinimumContentsLength(28);
    auto* chosen = new QHBoxLayout;
    chosen->addWidget(m_addresses, 1);
    chosen->addWidget(mailboxBar);
    m_owner = edit("OwnerBox");
    mailboxForm->addRow(QStringLiteral("E-Mail"), chosen);
    mailboxForm->addRow(QStringLiteral("Владелец"), m_owner);
    const auto security = [this](const char* name) {
        auto* box = new QComboBox(this);
        box->setObjectName(QString::fromLatin1(name));
        for (const MailSecurity choice :
             {MailSecurity::Tls, MailSecurity::StartTls, MailSecurity::None})
            box->addItem(MailSecurityName(choice), int(choice));
        box->setToolTip(QStringLiteral(
            "SSL/TLS — защищённое соединение с первого байта (порты 995 и 465);\n"
            "STARTTLS — переход на защищённое соединение до отправки имени и пароля, "
            "обязательный;\nБез шифрования — только для сервера без шифрования: пароль и "
            "письма идут открытым текстом."));
        return box;
    };
    m_securityIn = security("SecurityIn");
    m_securityOut = security("SecurityOut");
    const auto serverGroup = [this](const QString& title, QLineEdit* host, QLineEdit* port,
                                    QComboBox* secured, QLineEdit* user, QLineEdit* password) {
        auto* group = new QGroupBox(title, this);
        auto* form = new QFormLayout(group);
        form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
        form->addRow(QStringLiteral("Host:"), host);
        form->addRow(QStringLiteral("Port:"), port);
        form->addRow(QStringLiteral("Защита:"), secured);
        form->addRow(QStringLiteral("User ID:"), user);
        form->addRow(QStringLiteral("Password:"), password);
        return group;
    };
    m_hostIn = edit("HostIn");
    m_portIn = edit("PortIn");
    m_userIn = edit("UserIn");
    m_passwordIn = edit("PasswordIn", true);
    m_hostOut = edit("HostOut");
    m_portOut = edit("PortOut");
    m_userOut = edit("UserOut");
    m_passwordOut = edit("PasswordOut", true);
    m_portIn->setToolTip(QStringLiteral("110, или 995 для SSL/TLS"));
    m_portOut->setToolTip(QStringLiteral("587 или 25, или 465 для SSL/TLS"));
    connect(m_securityIn, &QComboBox::activated, this, [this] {
        suggestPort(m_securityIn, m_portIn, Pop3Client::kImplicitTlsPort, {QStringLiteral("110")});
    });
    connect(m_securityOut, &QComboBox::activated, this, [this] {
        suggestPort(m_securityOut, m_portOut, SmtpClient::kImplicitTlsPort,
                    {QStringLiteral("587"), QStringLiteral("25")});
    });
    m_userOut->setToolTip(
        QStringLiteral("Когда имя задано, программа входит на сервер отправки с ним и паролем"));

    auto* servers = new QHBoxLayout;
    servers->addWidget(serverGroup(QStringLiteral("Входящая почта"), m_hostIn, m_portIn,
                                   m_securityIn, m_userIn, m_passwordIn));
    servers->addWidget(serverGroup(QStringLiteral("Исходящая почта"), m_hostOut, m_portOut,
                                   m_securityOut, m_userOut, m_passwordOut));

    m_longestMessage = new QSpinBox(this);
    m_longestMessage->setObjectName(QStringLiteral("LongestMessage"));
    m_longestMessage->setRange(kLongestMessageMbMin, kLongestMessageMbMax);
    m_longestMessage->setSuffix(QStringLiteral(" МБ"));
    m_longestMessage->setToolTip(QStringLiteral(
        "Письмо больше этого размера не получается с сервера: оно остаётся в списке"));
    auto* limits = new QHBoxLayout;
    auto* limitLabel = new QLabel(QStringLiteral("Наибольший размер письма:"), this);
    limitLabel->setBuddy(m_longestMessage);
    limits->addWidget(limitLabel);
    limits->addWidget(m_longestMessage);
    limits->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    placeToolBar(layout);
    layout->addWidget(mailbox);
    layout->addLayout(servers);
    layout->addLayout(limits);
    showValues();

    // Each edit is in force at once.
    for (const TextBox& text : kTextBoxes) {
        QString MailAccount::*const value = text.value;
        connect(box(QString::fromLatin1(text.name)), &QLineEdit::textChanged, this,
                [this, value](const QString& typed) {
                    m_settings.change([&](MailValues& values) { values.account.*value = typed; });
                });
    }
    for (const auto& pair : {std::pair{m_securityIn, &MailAccount::securityIn},
                             std::pair{m_securityOut, &MailAccount::securityOut}}) {
        // Named copies: a lambda may not capture a structured binding in every compiler.
        QComboBox* const secured = pair.first;
        MailSecurity MailAccount::*const value = pair.second;
        connect(secured, &QComboBox::currentIndexChanged, this, [this, secured, value] {
            const auto chosen = MailSecurity(secured->currentData().toInt());
            m_settings.change([&](MailValues& values) { values.account.*value = chosen; });
        });
    }
    connect(m_longestMessage, &QSpinBox::valueChanged, this, [this](int megabytes) {
        m_settings.change([&](MailValues& values) { values.account.longestMessageMb = megabytes; });
    });
    connect(m_addresses, &QComboBox::activated, this, &TTune_Email::loadMailbox);
}

void TTune_Email::showError(const QString& text)
{
    Prompter::current().inform(text, kCaption, PromptIcon::Error, this);
}

QLineEdit* TTune_Email::box(const QString& objectName) const
{
    return findChild<QLineEdit*>(objectName);
}

QComboBox* TTune_Email::securityBox(const QString& objectName) const
{
    return findChild<QComboBox*>(objectName);
}

void TTune_Email::suggestPort(QComboBox* security, QLineEdit* port, quint16 implicitTlsPort,
                              const QStringList& plainPorts)
{
    const QString implicitPort = QString::number(implicitTlsPort);
    const QString typed = port->text().trimmed();
    const bool tls = security->currentData().toInt() == int(MailSecurity::Tls);
    if (tls && plainPorts.contains(typed))
        port->setText(implicitPort);
    else if (!tls && typed == implicitPort)
        port->setText(plainPorts.first());
}

bool TTune_Email::confirmPlainPasswords()
{
    const MailAccount account = CurrentMailAccount();
    QStringList plain;
    if (account.securityIn == MailSecurity::None && !account.passwordIn.isEmpty())
        plain << QStringLiteral("входящей почты (%1)").arg(account.hostIn.trimmed());
    if (account.securityOut == MailSecurity::None && !account.passwordOut.isEmpty() &&
        !account.userOut.trimmed().isEmpty())
        plain << QStringLiteral("исходящей почты (%1)").arg(account.hostOut.trimmed());
    if (plain.isEmpty())
        return true;
    MessageRequest request;
    request.text = QStringLiteral("Пароль %1 будет передаваться без шифрования: его может прочесть "
                                  "любой, через чей компьютер идёт соединение. Сохранить так?")
                       .arg(plain.join(QStringLiteral(" и ")));
    request.caption = kCaption;
    request.icon = PromptIcon::Warning;
    request.buttons = PromptButton::Yes | PromptButton::No;
    request.defaultButton = PromptButton::No;
    request.owner = this;
    return Prompter::current().message(request) == PromptButton::Yes;
}

int TTune_Email::currentPosition() const
{
    return m_settings.values().position;
}

MailAccount TTune_Email::CurrentMailAccount() const
{
    return m_settings.values().account;
}

bool TTune_Email::boxesUsable(Leaving how)
{
    // Without a mailbox the settings refuse to save, and say why.
    return how != Leaving::Save || m_settings.values().position < 0 || confirmPlainPasswords();
}

void TTune_Email::showValues()
{
    const QStringList& addresses = m_settings.addresses();
    QStringList listed;
    for (int i = 0; i < m_addresses->count(); ++i)
        listed << m_addresses->itemText(i);
    if (listed != addresses) {
        m_addresses->clear();
        m_addresses->addItems(addresses);
    }
    const MailValues& values = m_settings.values();
    if (m_addresses->currentIndex() != values.position)
        m_addresses->setCurrentIndex(values.position);
    for (const TextBox& text : kTextBoxes)
        ShowText(box(QString::fromLatin1(text.name)), values.account.*text.value);
    for (const auto& [secured, chosen] : {std::pair{m_securityIn, values.account.securityIn},
                                          std::pair{m_securityOut, values.account.securityOut}}) {
        const int index = secured->findData(int(chosen));
        if (secured->currentIndex() != index)
            secured->setCurrentIndex(index);
    }
    if (m_longestMessage->value() != values.account.longestMessageMb)
        m_longestMessage->setValue(values.account.longestMessageMb);
}

void TTune_Email::check(bool ok, const QString& error)
{
    if (!ok)
        showError(error);
    // Also what was chosen and could not come in force is shown as it is again.
    showValues();
}

void TTune_Email::loadMailbox(int position)
{
    QString error;
    check(m_settings.load(position, &error), error);
}

void TTune_Email::reload()
{
    QString error;
    check(m_settings.reload(&error), error);
}

std::optional<QString> TTune_Email::askNewAddress(const QString& caption, const QString& shown)
{
    InputRequest request;
    request.caption = caption;
    request.label = QStringLiteral("E-Mail");
    request.text = shown;
    request.owner = this;
    const std::optional<QString> typed = Prompter::current().input(request);
    if (!typed || typed->trimmed().isEmpty())
        return std::nullopt;
    // Addresses differing only in case are the same one; the entry being renamed counts too.
    if (m_settings.lists(*typed)) {
        Prompter::current().inform(kDuplicate, kCaption, PromptIcon::Warning, this);
        return std::nullopt;
    }
    return typed;
}

void TTune_Email::newAddress()
{
    const std::optional<QString> typed =
        askNewAddress(QStringLiteral("Новый электронный адрес"), QString());
    if (!typed)
        return;
    // The boxes keep the settings shown: a following Save writes them into the new mailbox.
    QString error;
    check(m_settings.append(*typed, &error), error);
}

void TTune_Email::renameAddress()
{
    if (currentPosition() < 0)
        return;
    const std::optional<QString> typed =
        askNewAddress(QStringLiteral("Электронный адрес"), m_addresses->currentText());
    if (!typed)
        return;
    QString error;
    check(m_settings.rename(*typed, &error), error);
}

void TTune_Email::deleteAddress()
{
    if (currentPosition() < 0)
        return;
    MessageRequest request;
    request.text = QStringLiteral("Удалить строку?");
    request.caption = QStringLiteral("Подтверждение удаления");
    request.icon = PromptIcon::Question;
    request.buttons = PromptButton::Ok | PromptButton::Cancel;
    request.owner = this;
    if (Prompter::current().message(request) != PromptButton::Ok)
        return;
    QString error;
    check(m_settings.remove(&error), error);
}
