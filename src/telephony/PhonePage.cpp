// SPDX-License-Identifier: GPL-3.0-or-later
#include "telephony/PhonePage.h"

#include "telephony/CallListModel.h"
#include "telephony/DialKeys.h"
#include "telephony/MessageInfo.h"
#include "telephony/engine/CallLog.h"
#include "telephony/engine/CallScreening.h"
#include "ui/PageStatusBar.h"
#include "ui/ToolButtons.h"

#include <QAction>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <tuple>
#include <utility>

namespace {

QLineEdit* ReadOnlyBox(const char* name, const QString& group, QWidget* parent, QLayout* into)
{
    auto* box = new QGroupBox(group, parent);
    auto* edit = new QLineEdit(box);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setReadOnly(true);
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(edit);
    into->addWidget(box);
    return edit;
}

} // namespace

PhonePage::PhonePage(QWidget* parent)
    : PageFrame(QStringLiteral("PhonePage"), parent)
{
    PageStatusBar* status =
        addStatusBar(QStringLiteral("StatusBarPhone"), PageStatusBar::CentredNumbers);
    m_unplayed = new QLabel(status);
    m_unplayed->setObjectName(QStringLiteral("UnplayedMessages"));
    status->addPermanentWidget(m_unplayed);
    m_lineState = new QLabel(status);
    m_lineState->setObjectName(QStringLiteral("LineState"));
    status->addPermanentWidget(m_lineState);

    // Enabled once the answering machine is there.
    m_record =
        AddToolAction(toolBar(), "PhoneRecordAction", "call-start", QStringLiteral("Включить"),
                      QStringLiteral("Включить автоответчик"), false);
    m_cancel =
        AddToolAction(toolBar(), "PhoneCancelAction", "call-stop", QStringLiteral("Отключить"),
                      QStringLiteral("Выключить автоответчик"), false);
    m_call = AddToolAction(toolBar(), "CallPhoneAction", "call-start", QStringLiteral("Позвонить"),
                           QStringLiteral("Позвонить по телефону"), false);
    // The captions tell the answering machine's commands from the call button.
    toolBar()->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolBar()->addSeparator();
    m_phoneSettings = addSettingsButton(
        QStringLiteral("ToolButtonTunePhone"), QStringLiteral("Настройка автоотвечика"),
        QStringLiteral("call-voicemail"), QStringLiteral("Автоответчик"));
    m_modemSettings =
        addSettingsButton(QStringLiteral("ToolButtonTuneModem"), QStringLiteral("Настройка модема"),
                          QStringLiteral("network-modem"), QStringLiteral("Модем"));
    m_answerSettings = addSettingsButton(
        QStringLiteral("ToolButtonTuneAnswer"), QStringLiteral("Настройка ответов автоотвечика"),
        QStringLiteral("audio-input-microphone"), QStringLiteral("Ответы"));
    m_callFilterSettings =
        addSettingsButton(QStringLiteral("ToolButtonCallFilter"), QStringLiteral("Фильтр звонков"),
                          QStringLiteral("view-filter"), QStringLiteral("Фильтр"));

    auto* set = new QGroupBox(QStringLiteral("Аппарат"), this);
    auto* setLayout = new QHBoxLayout(set);
    // The number to dial and its keypad.
    auto* dialing = new QVBoxLayout;
    m_number = new QLineEdit(set);
    m_number->setObjectName(QStringLiteral("TelefonNumber"));
    m_number->setToolTip(QStringLiteral("Номер телефона"));
    dialing->addWidget(m_number);
    auto* keypad = new QGridLayout;
    AddDialKeys(keypad, m_number, "Num", set);
    auto* clear = new QPushButton(QStringLiteral("Clear"), set);
    clear->setObjectName(QStringLiteral("sButton1"));
    connect(clear, &QPushButton::clicked, m_number, &QLineEdit::clear);
    keypad->addWidget(clear, 4, 0, 1, 3);
    dialing->addLayout(keypad);
    setLayout->addLayout(dialing);
    auto* callerIds = new QVBoxLayout;
    m_callerId = ReadOnlyBox("CallerID", QStringLiteral("Caller ID"), set, callerIds);
    m_callerName = ReadOnlyBox("CallerIDName", QStringLiteral("Caller ID Name"), set, callerIds);
    // While a caller rings through: what the owner does with the call.
    m_ringBar = new QWidget(set);
    auto* ringLayout = new QHBoxLayout(m_ringBar);
    ringLayout->setContentsMargins(0, 0, 0, 0);
    const auto ringButton = [this, ringLayout](const char* name, const QString& text) {
        auto* button = new QPushButton(text, m_ringBar);
        button->setObjectName(QString::fromLatin1(name));
        ringLayout->addWidget(button);
        return button;
    };
    m_answerButton = ringButton("AnswerCall", QStringLiteral("Ответить"));
    m_refuseButton = ringButton("RefuseCall", QStringLiteral("Отклонить"));
    m_machineButton = ringButton("CallToMachine", QStringLiteral("На автоответчик"));
    m_ringBar->setVisible(false);
    callerIds->addWidget(m_ringBar);
    callerIds->addStretch(1);
    setLayout->addLayout(callerIds, 1);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("PhoneTabs"));
    auto* messages = new QWidget(m_tabs);
    // Beside each message, what its info file tells of the call.
    m_messages = new QTableWidget(0, 6, messages);
    m_messages->setObjectName(QStringLiteral("sShellListView1"));
    m_messages->setHorizontalHeaderLabels({QStringLiteral("Имя"), QStringLiteral("Номер"),
                                           QStringLiteral("Абонент"), QStringLiteral("Дата"),
                                           QStringLiteral("Время"), QStringLiteral("Длина")});
    m_messages->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_messages->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    m_messages->verticalHeader()->hide();
    m_messages->setShowGrid(true);
    m_messages->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_messages->setSelectionMode(QAbstractItemView::SingleSelection);
    m_messages->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* messagesLayout = new QVBoxLayout(messages);
    messagesLayout->addWidget(m_messages);
    connect(m_messages, &QTableWidget::cellDoubleClicked, this, [this] {
        const QList<QTableWidgetItem*> selected = m_messages->selectedItems();
        if (!selected.isEmpty())
            emit messageChosen(m_messages->item(selected.first()->row(), 0)->text());
    });
    connect(&m_folder, &MessageFolder::changed, this, &PhonePage::showMessages);
    // The user's own choice goes before one still waiting for its message.
    connect(m_messages, &QTableWidget::cellPressed, this, [this] { m_wantedMessage.clear(); });
    m_blockMessage = new QAction(QIcon::fromTheme(QStringLiteral("dialog-cancel")),
                                 QStringLiteral("Заблокировать номер"), m_messages);
    m_blockMessage->setObjectName(QStringLiteral("BlockMessageNumberAction"));
    m_blockMessage->setEnabled(false);
    m_messages->addAction(m_blockMessage);
    m_messages->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(m_messages, &QTableWidget::itemSelectionChanged, this,
            &PhonePage::updateMessageActions);
    connect(m_blockMessage, &QAction::triggered, this, [this] {
        const QList<QTableWidgetItem*> selected = m_messages->selectedItems();
        if (!selected.isEmpty() && m_messages->item(selected.first()->row(), 1))
            block(m_messages->item(selected.first()->row(), 1)->text());
    });
    m_tabs->addTab(messages, QStringLiteral("Сообщения"));

    // The list of calls, with what can be done with a call beside it and on its context menu.
    auto* calls = new QWidget(m_tabs);
    m_calls = new QTableView(calls);
    m_calls->setObjectName(QStringLiteral("CallList"));
    m_calls->verticalHeader()->hide();
    m_calls->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_calls->setSelectionMode(QAbstractItemView::SingleSelection);
    m_calls->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_calls->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* buttons = new QHBoxLayout;
    for (auto [action, name, icon, caption] :
         {std::tuple{&m_callBack, "CallBackAction", "call-start", QStringLiteral("Перезвонить")},
          std::tuple{&m_addContact, "AddContactAction", "contact-new",
                     QStringLiteral("Добавить в контакты")},
          std::tuple{&m_blockCall, "BlockCallNumberAction", "dialog-cancel",
                     QStringLiteral("Заблокировать номер")}}) {
        *action = new QAction(QIcon::fromTheme(QString::fromLatin1(icon)), caption, m_calls);
        (*action)->setObjectName(QString::fromLatin1(name));
        (*action)->setEnabled(false);
        m_calls->addAction(*action);
        auto* button = new QToolButton(calls);
        button->setObjectName(
            QString::fromLatin1(name).replace(QStringLiteral("Action"), QStringLiteral("Button")));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setDefaultAction(*action);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    auto* callsLayout = new QVBoxLayout(calls);
    callsLayout->addWidget(m_calls);
    callsLayout->addLayout(buttons);
    m_tabs->addTab(calls, QStringLiteral("Журнал звонков"));
    connect(m_callBack, &QAction::triggered, this, [this] {
        if (const CallRecord* call = m_callModel->record(m_calls->currentIndex().row())) {
            m_number->setText(call->number);
            m_call->trigger();
        }
    });
    connect(m_addContact, &QAction::triggered, this, [this] {
        if (const CallRecord* call = m_callModel->record(m_calls->currentIndex().row()))
            emit contactOffered(call->number, call->name);
    });
    connect(m_blockCall, &QAction::triggered, this, [this] {
        if (const CallRecord* call = m_callModel->record(m_calls->currentIndex().row()))
            block(call->number);
    });
    // A call with a message: a double click plays it, as in the list of messages.
    connect(m_calls, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        const CallRecord* call = m_callModel ? m_callModel->record(index.row()) : nullptr;
        if (!call || call->message.isEmpty())
            return;
        QString entry = call->message;
        if (entry.endsWith(QStringLiteral(".wav"), Qt::CaseInsensitive))
            entry.chop(4);
        emit messageChosen(entry);
    });

    content()->addWidget(set);
    content()->addWidget(m_tabs, 1);
}

void PhonePage::showCalls(const CallLog& log, CallFilterSettings& filter)
{
    m_filter = &filter;
    m_callModel = new CallListModel(log, this);
    m_calls->setModel(m_callModel);
    m_calls->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_calls->horizontalHeader()->setSectionResizeMode(CallListModel::Name, QHeaderView::Stretch);
    connect(m_calls->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &PhonePage::updateCallActions);
    connect(m_callModel, &QAbstractItemModel::rowsInserted, this, &PhonePage::updateCallActions);
    connect(m_callModel, &QAbstractItemModel::rowsRemoved, this, &PhonePage::updateCallActions);
    updateCallActions();
    updateMessageActions();
}

void PhonePage::updateCallActions()
{
    const CallRecord* call =
        m_callModel ? m_callModel->record(m_calls->currentIndex().row()) : nullptr;
    const bool number = call && !IsWithheldNumber(call->number);
    m_callBack->setEnabled(number);
    m_addContact->setEnabled(number);
    m_blockCall->setEnabled(number && m_filter);
}

void PhonePage::updateMessageActions()
{
    const QList<QTableWidgetItem*> selected = m_messages->selectedItems();
    const QTableWidgetItem* number =
        selected.isEmpty() ? nullptr : m_messages->item(selected.first()->row(), 1);
    m_blockMessage->setEnabled(m_filter && number && !IsWithheldNumber(number->text()));
}

void PhonePage::block(const QString& number)
{
    if (!m_filter || IsWithheldNumber(number))
        return;
    if (m_filter->screen().blockedBy(number)) {
        showStatus(QStringLiteral("Номер %1 уже заблокирован").arg(number));
        return;
    }
    QString error;
    if (m_filter->block(number, QStringLiteral("заблокирован из журнала"), &error))
        showStatus(QStringLiteral("Номер %1 заблокирован").arg(number));
    else
        showStatus(QStringLiteral("Номер %1 не заблокирован: %2").arg(number, error));
}

void PhonePage::showLineState(const QString& state)
{
    m_lineState->setText(QStringLiteral("Линия: %1").arg(state));
}

void PhonePage::showInCall(bool inCall)
{
    m_call->setIcon(
        QIcon::fromTheme(inCall ? QStringLiteral("call-stop") : QStringLiteral("call-start")));
}

void PhonePage::showStatus(const QString& status)
{
    statusBar()->setPanel(2, status);
}

void PhonePage::showRinging(bool ringing, bool machineOffered)
{
    m_machineButton->setVisible(machineOffered);
    m_ringBar->setVisible(ringing);
}

void PhonePage::showCallerId(const QString& number, const QString& name)
{
    m_callerId->setText(number);
    m_callerName->setText(name);
}

void PhonePage::setMessagesFolder(const QString& folder)
{
    m_folder.setFolder(folder);
}

void PhonePage::refreshMessages()
{
    m_folder.refresh();
}

void PhonePage::showMessages()
{
    const int currentRow = m_messages->currentRow();
    QString current = currentRow >= 0 && m_messages->item(currentRow, 0)
                          ? m_messages->item(currentRow, 0)->text()
                          : QString();
    const QList<FolderMessage>& listed = m_folder.messages();
    for (const FolderMessage& message : listed) {
        if (!m_wantedMessage.isEmpty() && message.entry == m_wantedMessage) {
            current = std::exchange(m_wantedMessage, QString());
            break;
        }
    }
    m_messages->setRowCount(int(listed.size()));
    int unplayed = 0;
    for (int row = 0; row < listed.size(); ++row) {
        const FolderMessage& message = listed.at(row);
        const std::optional<MessageInfo>& info = message.info;
        QStringList cells{message.entry};
        if (info) {
            const int seconds = int(std::lround(info->seconds));
            cells << info->number
                  << (info->interrupted ? QStringLiteral("%1 (прервано)").arg(info->name).trimmed()
                                        : info->name)
                  << info->received.date().toString(QStringLiteral("dd.MM.yyyy"))
                  << info->received.time().toString(QStringLiteral("HH:mm:ss"))
                  << CallListModel::DurationText(seconds);
        }
        // Messages not listened to yet stand out.
        const bool fresh = message.fresh();
        unplayed += fresh ? 1 : 0;
        for (int column = 0; column < m_messages->columnCount(); ++column) {
            auto* item = new QTableWidgetItem(cells.value(column));
            QFont font = item->font();
            font.setBold(fresh);
            item->setFont(font);
            m_messages->setItem(row, column, item);
        }
        if (message.entry == current)
            m_messages->setCurrentCell(row, 0);
    }
    m_unplayed->setText(QStringLiteral("Новых сообщений: %1").arg(unplayed));
}

void PhonePage::selectMessage(const QString& entry)
{
    m_tabs->setCurrentIndex(0);
    m_wantedMessage.clear();
    for (int row = 0; row < m_messages->rowCount(); ++row) {
        if (m_messages->item(row, 0) && m_messages->item(row, 0)->text() == entry) {
            m_messages->setCurrentCell(row, 0);
            m_messages->scrollToItem(m_messages->item(row, 0));
            return;
        }
    }
    m_wantedMessage = entry;
}

bool PhonePage::selectCall(const CallRecord& call)
{
    m_tabs->setCurrentIndex(1);
    if (!m_callModel)
        return false;
    for (int row = 0; row < m_callModel->rowCount(); ++row) {
        if (const CallRecord* listed = m_callModel->record(row); listed && *listed == call) {
            const QModelIndex index = m_callModel->index(row, CallListModel::Number);
            m_calls->setCurrentIndex(index);
            m_calls->scrollTo(index);
            return true;
        }
    }
    return false;
}

void PhonePage::refreshStatus()
{
    const QList<QTableWidgetItem*> selected = m_messages->selectedItems();
    statusBar()->setPanel(0, QString::number(selected.isEmpty() ? 0 : selected.first()->row() + 1));
    statusBar()->setPanel(1, QString::number(m_messages->rowCount()));
}
