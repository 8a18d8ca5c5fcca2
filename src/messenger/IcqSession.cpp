// SPDX-License-Identifier: GPL-3.0-or-later
#include "messenger/IcqSession.h"

#include "messenger/IcqPage.h"
#include "messenger/IcqStatus.h"
#include "messenger/TTune_ICQ.h"
#include "ui/prompts/Prompter.h"

#include <QAction>
#include <QLineEdit>
#include <QTextEdit>
#include <QTreeWidget>

namespace {

const QString kErrorCaption = QStringLiteral("Error!");

// Line ends as the log keeps them.
QString LogText(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

} // namespace

IcqSession::IcqSession(IcqPage& page, TTune_ICQ& settings, QObject* parent)
    : QObject(parent)
    , m_page(page)
    , m_settings(settings)
{
    const std::pair<IcqPage::StatusAction, uint16_t> statuses[] = {
        {IcqPage::Online, IcqClient::kOnline},
        {IcqPage::Away, IcqClient::kAway},
        {IcqPage::DoNotDisturb, IcqClient::kDoNotDisturb},
        {IcqPage::NotAvailable, IcqClient::kNotAvailable},
        {IcqPage::Invisible, IcqClient::kInvisible}};
    for (const auto& [action, status] : statuses)
        connect(m_page.statusAction(action), &QAction::triggered, this,
                [this, status = status] { setStatus(status); });
    connect(m_page.statusAction(IcqPage::Offline), &QAction::triggered, this,
            &IcqSession::goOffline);
    connect(m_page.contactAction(IcqPage::RemoveContact), &QAction::triggered, this,
            &IcqSession::removeSelectedContact);
    connect(m_page.answerAction(), &QAction::triggered, this, &IcqSession::send);

    connect(&m_client, &IcqClient::loggedInEvent, this,
            [this] { m_page.setStatusLine(IcqStatusName(m_client.status())); });
    connect(&m_client, &IcqClient::connectionFailed, this, [this] {
        m_page.setStatusLine(QStringLiteral("Connection failed"));
        buildContactView();
    });
    connect(&m_client, &IcqClient::error, this, [this](const QString& text) {
        MessageRequest request;
        request.text = text;
        request.owner = &m_page;
        Prompter::current().message(request);
    });
    connect(&m_client, &IcqClient::statusChanged, this,
            [this](const QString& number, uint16_t status) {
                if (QTreeWidgetItem* row = m_page.findContactRow(number))
                    m_page.setRowIcon(row, IcqStatusIcon(IcqStatusName(status)));
            });
    connect(&m_client, &IcqClient::contactOffline, this, [this](const QString& number) {
        if (QTreeWidgetItem* row = m_page.findContactRow(number))
            m_page.setRowIcon(row, kIcqOfflineIcon);
    });
    connect(&m_client, &IcqClient::serverList, this, &IcqSession::serverListReceived);
    connect(&m_client, &IcqClient::messageReceived, this,
            [this](const QString& number, const QString& text) {
                m_page.appendLog({QStringLiteral("Message from: \"%1\":").arg(number),
                                  LogText(text), Rule(), QString()});
                if (messageArrived)
                    messageArrived(number, text);
            });
    connect(&m_client, &IcqClient::urlReceived, this,
            [this](const QString& number, const QString& description, const QString& url) {
                m_page.appendLog({QStringLiteral("URL from: \"%1\":").arg(number),
                                  LogText(description) + QStringLiteral(":\n") + url, Rule(),
                                  QString()});
                if (messageArrived)
                    messageArrived(number, url);
            });
}

void IcqSession::showOffline()
{
    m_page.setStatusLine(QStringLiteral("Offline"));
    buildContactView();
}

void IcqSession::buildContactView()
{
    m_page.clearContacts();
    for (const QString& number : m_client.contacts())
        m_page.addContactRow(number, kIcqOfflineIcon);
}

// The boxes of the settings are what counts, saved or not.
void IcqSession::applySettings()
{
    bool ok = false;
    const quint32 uin = m_settings.uinBox()->text().trimmed().toUInt(&ok);
    m_client.setAccount(ok ? uin : 0, m_settings.passwordBox()->text());
    m_client.setServer(m_settings.serverBox()->text().trimmed(),
                       quint16(m_settings.portBox()->text().trimmed().toUShort()));
}

void IcqSession::setStatus(uint16_t status)
{
    applySettings();
    if (m_client.loggedIn()) {
        m_client.setStatus(status);
        m_page.setStatusLine(IcqStatusName(m_client.status()));
    } else if (m_client.uin() != 0 || !m_settings.passwordBox()->text().isEmpty()) {
        m_page.setStatusLine(QStringLiteral("Connecting..."));
        m_client.login(status);
    } else {
        Prompter::current().inform(
            QStringLiteral("Please set UIN & Password in TICQClient component!"), kErrorCaption,
            PromptIcon::Error, &m_page);
    }
    m_page.statusAction(IcqPage::Offline)->setEnabled(true);
}

void IcqSession::goOffline()
{
    m_client.logOff();
    showOffline();
}

void IcqSession::serverListReceived(const QList<IcqClient::ServerEntry>& entries)
{
    for (const IcqClient::ServerEntry& entry : entries) {
        if (entry.type == 2) {
            m_visible.append(entry.number);
        } else if (entry.type == 3) {
            m_invisible.append(entry.number);
        } else if (entry.type == 0) {
            if (m_client.addContact(entry.number))
                m_page.addContactRow(entry.number, kIcqOfflineIcon);
        }
    }
}

void IcqSession::removeSelectedContact()
{
    QTreeWidgetItem* row = m_page.contactView()->currentItem();
    if (!row || !row->isSelected())
        return;
    m_client.removeContact(row->text(0));
    delete row;
}

void IcqSession::send()
{
    const QString number = m_page.selectedNumber();
    const QString text = m_page.messageBox()->toPlainText();
    if (number.isEmpty() || text.trimmed().isEmpty())
        return;
    if (!m_client.loggedIn()) {
        Prompter::current().inform(QStringLiteral("Not connected!"), kErrorCaption,
                                   PromptIcon::Error, &m_page);
        return;
    }
    m_client.sendMessage(number, text);
    m_page.appendLog({QStringLiteral("Send message to: \"%1\": ").arg(number), LogText(text),
                      Rule(), QString()});
    m_page.messageBox()->clear();
}
