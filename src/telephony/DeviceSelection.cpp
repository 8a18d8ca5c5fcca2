// SPDX-License-Identifier: GPL-3.0-or-later
#include "telephony/DeviceSelection.h"

#include "platform/secrets/SecretStore.h"
#include "ui/prompts/Prompter.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

// The dialog edits copies: the accounts in m_accounts and the Direct IP device in m_direct.
// showDevice() fills the fields from the selected one, storeField() writes each edit back to it,
// and only accept() saves them. After Cancel, nothing typed here has been saved.
DeviceSelection::DeviceSelection(const QString& iniFile, SecretStore& secrets,
                                 const QString& selected, const QString& lineState, QWidget* parent)
    : QDialog(parent)
    , m_iniFile(iniFile)
    , m_secrets(secrets)
{
    setObjectName(QStringLiteral("DeviceSelection"));
    setWindowTitle(QStringLiteral("Device Selection"));

    QString unreadable;
    LoadSipAccounts(iniFile, secrets, &m_accounts, &unreadable);
    m_direct = LoadDirectIpDevice(iniFile);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("DeviceList"));
    // Row numbers double as indices into m_accounts, with Direct IP after the last account: with
    // two accounts, rows 0 and 1 are the accounts and row 2 is Direct IP. Adding and removing must
    // keep the list and m_accounts in step.
    for (const SipAccount& account : m_accounts)
        m_list->addItem(account.name);
    m_list->addItem(kDirectIpDevice);

    auto* add = new QPushButton(QStringLiteral("Добавить"), this);
    add->setObjectName(QStringLiteral("AddAccount"));
    m_remove = new QPushButton(QStringLiteral("Удалить"), this);
    m_remove->setObjectName(QStringLiteral("RemoveAccount"));
    connect(add, &QPushButton::clicked, this, &DeviceSelection::addAccount);
    connect(m_remove, &QPushButton::clicked, this, &DeviceSelection::removeAccount);

    auto box = [this](const char* name) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        // textChanged also fires when the program calls setText(), not only when the user types,
        // so storeField() has to tell the two apart by m_showing.
        connect(edit, &QLineEdit::textChanged, this, &DeviceSelection::storeField);
        return edit;
    };
    m_name = box("AccountName");
    m_registrar = box("AccountRegistrar");
    m_registrar->setPlaceholderText(QStringLiteral("sip.example.ru или 192.168.1.1:5060"));
    m_user = box("AccountUser");
    m_displayName = box("AccountDisplayName");
    m_password = box("AccountPassword");
    m_password->setEchoMode(QLineEdit::Password);
    m_port = new QSpinBox(this);
    m_port->setObjectName(QStringLiteral("AccountPort"));
    m_port->setRange(1, 65535);
    connect(m_port, &QSpinBox::valueChanged, this, &DeviceSelection::storeField);

    auto* account = new QGroupBox(QStringLiteral("Учётная запись SIP"), this);
    auto* form = new QFormLayout(account);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_registrar->setMinimumWidth(m_registrar->fontMetrics().horizontalAdvance(
        m_registrar->placeholderText() + QStringLiteral("MM")));
    form->addRow(QStringLiteral("Название:"), m_name);
    form->addRow(QStringLiteral("Регистратор:"), m_registrar);
    form->addRow(QStringLiteral("Пользователь:"), m_user);
    form->addRow(QStringLiteral("Отображаемое имя:"), m_displayName);
    form->addRow(QStringLiteral("Пароль:"), m_password);
    form->addRow(QStringLiteral("Порт SIP на этом компьютере:"), m_port);

    m_state = new QLabel(this);
    m_state->setObjectName(QStringLiteral("LineState"));
    m_state->setWordWrap(true);
    showLineState(lineState);
    auto* warning = new QLabel(unreadable, this);
    warning->setObjectName(QStringLiteral("AccountsWarning"));
    warning->setWordWrap(true);
    // The label takes up room only when loading the accounts left something to report.
    warning->setVisible(!unreadable.isEmpty());

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &DeviceSelection::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &DeviceSelection::reject);

    auto* listButtons = new QHBoxLayout;
    listButtons->addWidget(add);
    listButtons->addWidget(m_remove);
    m_list->setMaximumWidth(m_list->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 16);
    auto* left = new QVBoxLayout;
    left->addWidget(m_list);
    left->addLayout(listButtons);
    auto* top = new QHBoxLayout;
    top->addLayout(left);
    top->addWidget(account, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(warning);
    layout->addWidget(m_state);
    layout->addWidget(buttons);

    // Connected only now, when every field exists, because showDevice() touches them all; and
    // before the selection below, so that this selection fills the fields for the first time.
    connect(m_list, &QListWidget::currentRowChanged, this, &DeviceSelection::showDevice);
    // A name that is no longer in the list falls back to the last row, Direct IP.
    const QList<QListWidgetItem*> found = m_list->findItems(selected, Qt::MatchExactly);
    m_list->setCurrentItem(found.isEmpty() ? m_list->item(m_list->count() - 1) : found.first());
}

QString DeviceSelection::chosenDevice() const
{
    // The name comes from the edited copy, so a renamed account is returned under its new name.
    // value() gives a default account for a row outside the list, where at() would assert.
    const int row = m_list->currentRow();
    return isDirect(row) ? kDirectIpDevice : m_accounts.value(row).name;
}

void DeviceSelection::showLineState(const QString& state)
{
    m_state->setText(QStringLiteral("Линия: %1").arg(state));
}

void DeviceSelection::showDevice(int row)
{
    // Qt reports row -1 when the list has no current item.
    if (row < 0)
        return;
    // Without this flag the first setText() would run storeField() while the other fields still
    // hold the previous device, and its registrar, user and password would overwrite those of the
    // account just selected.
    m_showing = true;
    const SipAccount& shown = isDirect(row) ? m_direct : m_accounts.at(row);
    m_name->setText(shown.name);
    m_registrar->setText(shown.registrar);
    m_user->setText(shown.user);
    m_displayName->setText(shown.displayName);
    m_password->setText(shown.password);
    m_port->setValue(shown.localPort);
    // "Direct IP" has nothing to set but its port.
    for (QWidget* field : {static_cast<QWidget*>(m_name), static_cast<QWidget*>(m_registrar),
                           static_cast<QWidget*>(m_user), static_cast<QWidget*>(m_displayName),
                           static_cast<QWidget*>(m_password), static_cast<QWidget*>(m_remove)})
        field->setEnabled(!isDirect(row));
    m_showing = false;
}

// Whichever field changed, all of them are copied into the selected account.
void DeviceSelection::storeField()
{
    const int row = m_list->currentRow();
    if (m_showing || row < 0)
        return;
    if (isDirect(row)) {
        m_direct.localPort = m_port->value();
        return;
    }
    SipAccount& account = m_accounts[row];
    account.name = m_name->text().trimmed();
    account.registrar = m_registrar->text().trimmed();
    account.user = m_user->text().trimmed();
    account.displayName = m_displayName->text().trimmed();
    // Not trimmed, unlike the other texts: a space may be part of a password.
    account.password = m_password->text();
    account.localPort = m_port->value();
    // The list shows the new name as it is typed.
    m_list->item(row)->setText(account.name);
}

void DeviceSelection::addAccount()
{
    SipAccount account;
    account.name = QStringLiteral("Учётная запись %1").arg(m_accounts.size() + 1);
    // The account goes in before its row is selected, since selecting runs showDevice(), which
    // reads m_accounts at that row. With two accounts present, the new one gets index and row 2,
    // and Direct IP moves to row 3.
    m_accounts.append(account);
    m_list->insertItem(int(m_accounts.size()) - 1, account.name);
    m_list->setCurrentRow(int(m_accounts.size()) - 1);
    m_name->setFocus();
    m_name->selectAll();
}

void DeviceSelection::removeAccount()
{
    const int row = m_list->currentRow();
    // Direct IP cannot be removed, so the list is never empty.
    if (row < 0 || isDirect(row))
        return;
    m_accounts.removeAt(row);
    // takeItem() hands the item over to the caller, who has to delete it.
    delete m_list->takeItem(row);
    m_list->setCurrentRow(std::min(row, m_list->count() - 1));
}

void DeviceSelection::accept()
{
    // Names tell the devices apart in the Modem dialog and in the settings file.
    QStringList names{kDirectIpDevice};
    // Each name is checked against Direct IP and the accounts above it, so of "A", "B", "A" the
    // third is reported. The comparison is case-sensitive: "Home" and "home" may both stay. A name
    // typed as spaces only counts as empty, because storeField() trims it.
    for (int row = 0; row < m_accounts.size(); ++row) {
        const QString& name = m_accounts.at(row).name;
        QString problem;
        if (name.isEmpty())
            problem = QStringLiteral("У учётной записи нет названия.");
        else if (names.contains(name))
            problem = QStringLiteral("Название «%1» уже занято.").arg(name);
        if (!problem.isEmpty()) {
            // Selecting the row brings the faulty account into the fields, so the focus lands on
            // the name to be corrected.
            m_list->setCurrentRow(row);
            m_name->setFocus();
            Prompter::current().inform(problem, windowTitle(), PromptIcon::Warning, this);
            return;
        }
        names << name;
    }
    QString error;
    // The port is written only once the accounts have been saved. If either step fails, the dialog
    // stays open with the edits intact, and OK tries both again.
    if (!SaveSipAccounts(m_iniFile, m_secrets, m_accounts, &error) ||
        !SaveDirectIpPort(m_iniFile, m_direct.localPort, &error)) {
        Prompter::current().inform(error, windowTitle(), PromptIcon::Error, this);
        return;
    }
    QDialog::accept();
}
