// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/TTune_Email.h"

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

// What the boxes hold before any mailbox is loaded.
const QString kSampleHostIn = QStringLiteral("pop.example.ru");
const QString kSampleHostOut = QStringLiteral("smtp.example.ru");
const QString kSampleUser = QStringLiteral("имя_пользователя");

} // namespace

TTune_Email::TTune_Email(MailAccounts& accounts, int currentPosition, QWidget* parent)
    : QDialog(parent)
    , m_accounts(accounts)
{
    setObjectName(QStringLiteral("TTune_Email"));
    setWindowTitle(kCaption);
    setModal(true);

    auto* toolbar = new QToolBar(this);
    const QList<QToolButton*> buttons =
        AddToolButtons(toolbar, {{"ToolButton1", "window-close", "Закрыть"},
                                 {"ToolButton88", "document-save", "Сохранить"},
                                 {"ToolButton2", "view-refresh", "Перечитать сохранённое"},
                                 {"ToolButton3", "list-add", "Новый адрес"},
                                 {"ToolButton4", "edit-rename", "Переименовать адрес"},
                                 {"ToolButton5", "list-remove", "Удалить адрес"}});
    connect(buttons[0], &QToolButton::clicked, this, &QDialog::accept);
    connect(buttons[1], &QToolButton::clicked, this, &TTune_Email::save);
    connect(buttons[2], &QToolButton::clicked, this, &TTune_Email::reload);
    connect(buttons[3], &QToolButton::clicked, this, &TTune_Email::newAddress);
    connect(buttons[4], &QToolButton::clicked, this, &TTune_Email::renameAddress);
    connect(buttons[5], &QToolButton::clicked, this, &TTune_Email::deleteAddress);

    const auto edit = [this](const char* name, const QString& text, bool secret = false) {
        auto* box = new QLineEdit(text, this);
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
    m_owner = edit("OwnerBox", QString());
    mailboxForm->addRow(QStringLiteral("E-Mail"), m_addresses);
    mailboxForm->addRow(QStringLiteral("Владелец"), m_owner);

    const auto security = [this](const char* name) {
        auto* box = new QComboBox(this);
        box->setObjectName(QString::fromLatin1(name));
        for (const MailSecurity choice :
             {MailSecurity::Tls, MailSecurity::StartTls, MailSecurity::None})
            box->addItem(MailSecurityName(choice), int(choice));
        box->setCurrentIndex(int(MailSecurity::StartTls));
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
    m_hostIn = edit("HostIn", kSampleHostIn);
    m_portIn = edit("PortIn", QStringLiteral("110"));
    m_userIn = edit("UserIn", kSampleUser);
    m_passwordIn = edit("PasswordIn", QString(), true);
    m_hostOut = edit("HostOut", kSampleHostOut);
    m_portOut = edit("PortOut", QStringLiteral("25"));
    m_userOut = edit("UserOut", QString());
    m_passwordOut = edit("PasswordOut", QString(), true);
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
    m_longestMessage->setValue(MailAccount().longestMessageMb);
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
    layout->setMenuBar(toolbar);
    layout->addWidget(mailbox);
    layout->addLayout(servers);
    layout->addLayout(limits);

    QStringList addresses;
    QString error;
    if (!m_accounts.addresses(&addresses, &error))
        showError(error);
    m_addresses->addItems(addresses);
    if (currentPosition >= 0 && currentPosition < addresses.size())
        loadMailbox(currentPosition);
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
    return m_addresses->currentIndex();
}

MailAccount TTune_Email::CurrentMailAccount() const
{
    MailAccount account;
    account.email = m_addresses->currentText();
    account.owner = m_owner->text();
    account.hostIn = m_hostIn->text();
    account.portIn = m_portIn->text();
    account.userIn = m_userIn->text();
    account.passwordIn = m_passwordIn->text();
    account.hostOut = m_hostOut->text();
    account.portOut = m_portOut->text();
    account.userOut = m_userOut->text();
    account.passwordOut = m_passwordOut->text();
    account.securityIn = MailSecurity(m_securityIn->currentData().toInt());
    account.securityOut = MailSecurity(m_securityOut->currentData().toInt());
    account.longestMessageMb = m_longestMessage->value();
    account.filters = m_filters;
    return account;
}

void TTune_Email::fill(const MailAccount& account)
{
    m_owner->setText(account.owner);
    m_hostIn->setText(account.hostIn);
    m_portIn->setText(account.portIn);
    m_userIn->setText(account.userIn);
    m_passwordIn->setText(account.passwordIn);
    m_hostOut->setText(account.hostOut);
    m_portOut->setText(account.portOut);
    m_userOut->setText(account.userOut);
    m_passwordOut->setText(account.passwordOut);
    m_securityIn->setCurrentIndex(m_securityIn->findData(int(account.securityIn)));
    m_securityOut->setCurrentIndex(m_securityOut->findData(int(account.securityOut)));
    m_longestMessage->setValue(account.longestMessageMb);
}

void TTune_Email::clearServerBoxes()
{
    MailAccount empty;
    empty.hostIn = kSampleHostIn;
    empty.portIn = QStringLiteral("110");
    empty.userIn = kSampleUser;
    empty.hostOut = kSampleHostOut;
    empty.portOut = QStringLiteral("25");
    empty.longestMessageMb = m_longestMessage->value();
    fill(empty);
    m_filters.clear();
}

void TTune_Email::loadMailbox(int position)
{
    MailAccount account;
    QString error;
    const bool ok = m_accounts.load(position, true, &account, &error);
    if (!ok && account.email.isEmpty() && account.hostIn.isEmpty()) {
        showError(error);
        return;
    }
    m_addresses->setItemText(position, account.email);
    m_addresses->setCurrentIndex(position);
    fill(account);
    m_filters = account.filters;
    if (!ok)
        showError(error);
}

bool TTune_Email::save()
{
    const int position = currentPosition();
    if (position < 0) {
        showError(QStringLiteral("Почтовых ящиков нет: добавьте ящик кнопкой «Новый адрес»."));
        return false;
    }
    if (!confirmPlainPasswords())
        return false;
    QString error;
    if (!m_accounts.save(position, CurrentMailAccount(), &error)) {
        showError(error);
        return false;
    }
    accept();
    return true;
}

void TTune_Email::reload()
{
    const int position = currentPosition();
    if (position < 0)
        return;
    MailAccount account;
    QString error;
    if (!m_accounts.load(position, false, &account, &error))
        showError(error);
    if (account.email.isEmpty() && !error.isEmpty())
        return;
    m_addresses->setItemText(position, account.email);
    fill(account);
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
    for (int i = 0; i < m_addresses->count(); ++i) {
        if (m_addresses->itemText(i).compare(*typed, Qt::CaseInsensitive) == 0) {
            Prompter::current().inform(kDuplicate, kCaption, PromptIcon::Warning, this);
            return std::nullopt;
        }
    }
    return typed;
}

void TTune_Email::newAddress()
{
    const std::optional<QString> typed =
        askNewAddress(QStringLiteral("Новый электронный адрес"), QString());
    if (!typed)
        return;
    QString error;
    if (!m_accounts.append(*typed, &error)) {
        showError(error);
        return;
    }
    // The boxes keep the settings shown: a following Save writes them into the new mailbox.
    m_addresses->addItem(*typed);
    m_addresses->setCurrentIndex(m_addresses->count() - 1);
}

void TTune_Email::renameAddress()
{
    const int position = currentPosition();
    if (position < 0)
        return;
    const std::optional<QString> typed =
        askNewAddress(QStringLiteral("Электронный адрес"), m_addresses->currentText());
    if (!typed)
        return;
    QString error;
    if (!m_accounts.rename(position, *typed, &error)) {
        showError(error);
        return;
    }
    m_addresses->setItemText(position, *typed);
    m_addresses->setCurrentIndex(position);
}

void TTune_Email::deleteAddress()
{
    const int position = currentPosition();
    if (position < 0)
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
    if (!m_accounts.remove(position, &error)) {
        showError(error);
        return;
    }
    m_addresses->removeItem(position);
    if (m_addresses->count() == 0) {
        // The last mailbox is gone: nothing of it stays in force.
        clearServerBoxes();
        m_owner->clear();
        return;
    }
    loadMailbox(std::min(position, m_addresses->count() - 1));
}
