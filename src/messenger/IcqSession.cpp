// SPDX-License-Identifier: GPL-3.0-or-later
#include "messenger/IcqSession.h"

#include "messenger/IcqPage.h"
#include "messenger/IcqSearch.h"
#include "messenger/IcqStatus.h"
#include "messenger/IcqWindows.h"
#include "messenger/engine/IcqSettings.h"
#include "ui/prompts/Prompter.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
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

IcqSession::IcqSession(IcqPage& page, const IcqSettings& settings, QObject* parent)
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
    connect(m_page.contactAction(IcqPage::UserInfo), &QAction::triggered, this, [this] {
        const QString number = m_page.selectedNumber();
        if (!number.isEmpty())
            showInfo(number);
    });
    connect(m_page.contactAction(IcqPage::Search), &QAction::triggered, this, [this] {
        m_searchForm->show();
        m_searchForm->raise();
        m_searchForm->activateWindow();
    });
    connect(m_page.contactAction(IcqPage::RegisterUin), &QAction::triggered, this,
            &IcqSession::startRegistration);
    connectDirectory();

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
                    IcqPage::SetRowIcon(row, IcqStatusIcon(IcqStatusName(status)));
            });
    connect(&m_client, &IcqClient::contactOffline, this, [this](const QString& number) {
        if (QTreeWidgetItem* row = m_page.findContactRow(number))
            IcqPage::SetRowIcon(row, kIcqOfflineIcon);
    });
    connect(&m_client, &IcqClient::serverList, this, &IcqSession::serverListReceived);
    connect(&m_client, &IcqClient::messageReceived, this,
            [this](const QString& number, const QString& text) {
                m_page.appendLog({QStringLiteral("Message from: \"%1\":").arg(number),
                                  LogText(text), Rule(), QString()});
                if (messageArrived)
                    messageArrived(number, text);
            });
    connect(
        &m_client, &IcqClient::offlineMessageReceived, this,
        [this](const IcqOfflineMessage& message) {
            const QString when =
                QLocale().toString(message.sent.toLocalTime(), QStringLiteral("dd.MM.yyyy HH:mm"));
            const QString note = QStringLiteral("(отправлено, пока вы были не в сети: %1)");
            if (message.type == 0x04)
                m_page.appendLog({QStringLiteral("URL from: \"%1\":").arg(message.number),
                                  LogText(message.text) + QStringLiteral(":\n") + message.url,
                                  Rule(), note.arg(when)});
            else
                m_page.appendLog({QStringLiteral("Message from: \"%1\":").arg(message.number),
                                  LogText(message.text), Rule(), note.arg(when)});
            if (messageArrived)
                messageArrived(message.number, message.type == 0x04 ? message.url : message.text);
        });
    // What the server refused or warns of goes into the log beside the messages, with no box:
    // nobody may be at the computer.
    connect(&m_client, &IcqClient::messageRefused, this,
            [this](const QString& number, const QString& text, const QString& reason) {
                m_page.appendLog({QStringLiteral("Не доставлено: \"%1\": %2").arg(number, reason),
                                  LogText(text), Rule(), QString()});
            });
    connect(&m_client, &IcqClient::notice, this, [this](const QString& text) {
        m_page.appendLog({QStringLiteral("Сервер:"), LogText(text), Rule(), QString()});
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

void IcqSession::connectDirectory()
{
    m_searchForm = new TUserSearchForm(&m_page);
    m_whitePagesForm = new TUserSearchWPForm(m_searchForm);
    connect(m_searchForm->searchButton(), &QPushButton::clicked, this, &IcqSession::search);
    connect(m_searchForm->advancedButton(), &QPushButton::clicked, this,
            &IcqSession::openWhitePages);
    connect(m_whitePagesForm, &TUserSearchWPForm::searchRequested, this, &IcqSession::search);
    connect(m_searchForm->addToListAction(), &QAction::triggered, this,
            &IcqSession::addFoundUserToList);
    connect(m_searchForm->infoAction(), &QAction::triggered, this, [this] {
        const QString number = m_searchForm->selectedNumber();
        if (!number.isEmpty())
            showInfo(number);
    });
    connect(&m_client, &IcqClient::userFound, m_searchForm, &TUserSearchForm::addResult);
    connect(&m_client, &IcqClient::userNotFound, m_searchForm, &TUserSearchForm::notFound);

    // Information for a number whose window is closed is dropped.
    connect(&m_client, &IcqClient::generalInfo, this, [this](const IcqGeneralInfo& info) {
        if (TUserInfoForm* window = infoWindow(info.number))
            window->showGeneral(info);
    });
    connect(&m_client, &IcqClient::moreInfo, this, [this](const IcqMoreInfo& info) {
        if (TUserInfoForm* window = infoWindow(info.number))
            window->showMore(info);
    });
    connect(&m_client, &IcqClient::workInfo, this, [this](const IcqWorkInfo& info) {
        if (TUserInfoForm* window = infoWindow(info.number))
            window->showWork(info);
    });
    connect(&m_client, &IcqClient::aboutInfo, this,
            [this](const QString& number, const QString& text) {
                if (TUserInfoForm* window = infoWindow(number))
                    window->showAbout(text);
            });
    connect(&m_client, &IcqClient::interestsInfo, this,
            [this](const QString& number, const QStringList& entries) {
                if (TUserInfoForm* window = infoWindow(number))
                    window->showInterests(entries);
            });
    connect(
        &m_client, &IcqClient::backgroundInfo, this,
        [this](const QString& number, const QStringList& pasts, const QStringList& affiliations) {
            if (TUserInfoForm* window = infoWindow(number))
                window->showBackground(pasts, affiliations);
        });

    connect(&m_client, &IcqClient::awayMessage, this,
            [this](const QString& number, const QString& text) {
                (new TAutoAwayForm(number, text, &m_page))->show();
            });
    connect(&m_client, &IcqClient::newUinGranted, this, [this](quint32 uin) {
        (new TUserRegForm(QStringLiteral("Success! New UIN was granted: \n") + QString::number(uin),
                          &m_page))
            ->show();
    });
    connect(&m_client, &IcqClient::newUinRefused, this, [this] {
        (new TUserRegForm(QStringLiteral("Sorry, server cannot give you a new UIN, possible "
                                         "you are trying to register numbers too often"),
                          &m_page))
            ->show();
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

// The settings in force are what counts, saved or not.
void IcqSession::applySettings()
{
    const IcqValues& login = m_settings.values();
    bool ok = false;
    const quint32 uin = login.uin.trimmed().toUInt(&ok);
    m_client.setAccount(ok ? uin : 0, login.password);
    m_client.setServer(login.server.trimmed(), quint16(login.port.trimmed().toUShort()));
}

void IcqSession::setStatus(uint16_t status)
{
    applySettings();
    if (m_client.loggedIn()) {
        m_client.setStatus(status);
        m_page.setStatusLine(IcqStatusName(m_client.status()));
    } else if (m_client.uin() != 0 || !m_settings.values().password.isEmpty()) {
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

bool IcqSession::connectedOrSay()
{
    if (m_client.loggedIn())
        return true;
    Prompter::current().inform(QStringLiteral("Not connected!"), kErrorCaption, PromptIcon::Error,
                               &m_page);
    return false;
}

TUserInfoForm* IcqSession::infoWindow(const QString& number) const
{
    for (const auto& [object, window] : m_infoWindows)
        if (window->number() == number)
            return window;
    return nullptr;
}

void IcqSession::showInfo(const QString& number)
{
    if (TUserInfoForm* open = infoWindow(number)) {
        open->raise();
        open->activateWindow();
        return;
    }
    auto* window = new TUserInfoForm(number, &m_page);
    m_infoWindows.append(std::pair<QObject*, TUserInfoForm*>(window, window));
    // Kept as a plain object: by the time it is destroyed it is no information window any more.
    connect(window, &QObject::destroyed, this, [this](QObject* gone) {
        m_infoWindows.removeIf([gone](const auto& open) { return open.first == gone; });
    });
    connect(window, &TUserInfoForm::updateRequested, &m_client, &IcqClient::requestInfo);
    window->show();
    m_client.requestInfo(number);
}

void IcqSession::search()
{
    if (!connectedOrSay())
        return;
    TUserSearchForm& form = *m_searchForm;
    if (m_whitePagesShowing) {
        m_client.searchWhitePages(m_whitePagesForm->query());
    } else {
        switch (form.checkedKind()) {
        case TUserSearchForm::ByNumber:
            m_client.searchByNumber(form.numberBox()->text().trimmed().toUInt());
            break;
        case TUserSearchForm::ByEmail:
            m_client.searchByEmail(form.emailBox()->text());
            break;
        case TUserSearchForm::ByName:
            m_client.searchByName(form.nickBox()->text(), form.firstBox()->text(),
                                  form.lastBox()->text());
            break;
        case TUserSearchForm::Random:
            m_client.searchRandom(form.groupList()->currentData().toInt());
            break;
        case TUserSearchForm::None:
            return;
        }
    }
    form.searching();
}

void IcqSession::openWhitePages()
{
    m_whitePagesShowing = true;
    Prompter::current().execDialog(*m_whitePagesForm);
    m_whitePagesShowing = false;
}

void IcqSession::addFoundUserToList()
{
    const QString number = m_searchForm->selectedNumber();
    if (number.isEmpty())
        return;
    if (m_client.addContact(number))
        m_page.addContactRow(number, m_searchForm->selectedIcon());
}

void IcqSession::startRegistration()
{
    auto* window = new TUserRegNewForm(&m_page);
    connect(window, &TUserRegNewForm::registrationRequested, this, [this](const QString& password) {
        applySettings();
        m_client.registerNewUin(password);
        m_page.setStatusLine(QStringLiteral("Registering a new UIN"));
    });
    window->show();
}

void IcqSession::send()
{
    const QString number = m_page.selectedNumber();
    const QString text = m_page.messageBox()->toPlainText();
    if (number.isEmpty() || text.trimmed().isEmpty())
        return;
    if (!connectedOrSay())
        return;
    if (!m_client.sendMessage(number, text)) {
        // Nothing went out: the text stays in the box, and nothing is logged as sent.
        MessageRequest request;
        request.text = QStringLiteral("Сообщение не отправлено: номер «%1» не годится для "
                                      "отправки.")
                           .arg(number);
        request.caption = QStringLiteral("Error!");
        request.icon = PromptIcon::Error;
        request.owner = &m_page;
        Prompter::current().message(request);
        return;
    }
    m_page.appendLog({QStringLiteral("Send message to: \"%1\": ").arg(number), LogText(text),
                      Rule(), QString()});
    m_page.messageBox()->clear();
}
