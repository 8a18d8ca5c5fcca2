// SPDX-License-Identifier: GPL-3.0-or-later
#include "messenger/IcqPage.h"

#include "messenger/IcqWindows.h"

#include "ui/ToolButtons.h"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QSplitter>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The contact view's icons by their numbers in the program's icon list.
QIcon PresenceIcon(int icon)
{
    // Numbers without a case below keep this offline icon, among them 27, which the status menu
    // uses for "Offline".
    const char* name = "user-offline";
    switch (icon) {
    case 25:
        name = "user-online";
        break;
    case 20:
        name = "user-away";
        break;
    case 22:
        name = "user-away-extended";
        break;
    case 23:
    case 6:
        name = "user-busy";
        break;
    case 19:
        name = "user-invisible";
        break;
    case 7:
        name = "im-user-online";
        break;
    default:
        break;
    }
    // The second icon is the fallback for a theme that lacks the chosen name.
    return QIcon::fromTheme(QString::fromLatin1(name),
                            QIcon::fromTheme(QStringLiteral("user-identity")));
}

// The row keeps its icon number under this role in column 0, since the number cannot be read back
// from a QIcon.
constexpr int kIconRole = Qt::UserRole + 1;

} // namespace

IcqPage::IcqPage(QWidget* parent)
    : PageFrame(QStringLiteral("IcqPage"), parent)
{
    // The status button with its menu, "Offline" first and the default.
    auto* statusButton = new QToolButton(toolBar());
    statusButton->setObjectName(QStringLiteral("StatusButtonICQ"));
    statusButton->setToolTip(QStringLiteral("Статус ICQ пейджера"));
    statusButton->setIcon(QIcon::fromTheme(QStringLiteral("user-available")));
    statusButton->setPopupMode(QToolButton::MenuButtonPopup);
    auto* statusMenu = new QMenu(statusButton);
    // Menu text, then tool tip. The order must be that of `StatusAction`, which indexes
    // `m_status`, and `statusIcons` below must follow it too.
    const std::pair<const char*, const char*> statuses[6] = {
        {"Offline", "Offline ICQ"},
        {"Online/Connect", "Online ICQ"},
        {"Away", "Away status"},
        {"DND (Do Not Disturb)", "DND (Do Not Disturb)"},
        {"N/A (Extended Away)", "N/A (Extended Away)"},
        {"Privacy (Invisible)", "Privacy (Invisible)"}};
    const int statusIcons[6] = {27, 25, 20, 23, 22, 19};
    for (int i = 0; i < 6; ++i) {
        m_status[i] = statusMenu->addAction(PresenceIcon(statusIcons[i]),
                                            QString::fromLatin1(statuses[i].first));
        m_status[i]->setToolTip(QString::fromLatin1(statuses[i].second));
        m_status[i]->setStatusTip(m_status[i]->toolTip());
    }
    // A QMenu does not show its actions' tool tips unless told to.
    statusMenu->setToolTipsVisible(true);
    statusMenu->setDefaultAction(m_status[Offline]);
    statusButton->setMenu(statusMenu);
    statusButton->setDefaultAction(m_status[Offline]);
    // Set again because `setDefaultAction` has just replaced the button's tool tip with that of
    // the action, "Offline ICQ". The icon set earlier is replaced in the same way.
    statusButton->setToolTip(QStringLiteral("Статус ICQ пейджера"));
    statusButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolBar()->addWidget(statusButton);

    auto* contactButton = new QToolButton(toolBar());
    contactButton->setObjectName(QStringLiteral("ContactButtonICQ"));
    contactButton->setToolTip(
        QStringLiteral("Информация, найти, удалить, зарегистрировать нового ICQ пользователя"));
    contactButton->setIcon(QIcon::fromTheme(QStringLiteral("system-users")));
    contactButton->setPopupMode(QToolButton::InstantPopup);
    auto* contactMenu = new QMenu(contactButton);
    // In the order of `ContactAction`, which indexes `m_contact`; a new entry has to go into both
    // at the same place.
    const std::pair<const char*, const char*> contacts[4] = {
        {"User &info", "Show User Info"},
        {"S&earch", "Search User ICQ"},
        {"R&emove contact", "Remove contact ICQ"},
        {"&Register new UIN", "Register new UIN"}};
    for (int i = 0; i < 4; ++i) {
        m_contact[i] = contactMenu->addAction(QString::fromLatin1(contacts[i].first));
        m_contact[i]->setToolTip(QString::fromLatin1(contacts[i].second));
    }
    contactMenu->setToolTipsVisible(true);
    contactButton->setMenu(contactMenu);
    contactButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolBar()->addWidget(contactButton);

    m_answer = AddToolAction(toolBar(), "AnswerICQ", "mail-send", QStringLiteral("Answer"),
                             QStringLiteral("Answer to ICQ from list"));
    toolBar()->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_settings =
        addSettingsButton(QStringLiteral("ToolButtonTuneICQ"), QStringLiteral("Настройка ICQ"));
    // Set on the button itself after the tool bar's style, so that it shows no caption while the
    // tool bar asks for text beside the icons.
    m_settings->setToolButtonStyle(Qt::ToolButtonIconOnly);

    m_contacts = new QTreeWidget(this);
    m_contacts->setObjectName(QStringLiteral("ListViewICQ"));
    m_contacts->setHeaderLabels({QStringLiteral("UIN")});
    m_contacts->setRootIsDecorated(false);
    m_contacts->setContextMenuPolicy(Qt::CustomContextMenu);
    // A right click on the list opens the same menu as the contact button, so both share one set
    // of actions. The position comes in viewport coordinates, hence the mapping through
    // `viewport()`.
    connect(m_contacts, &QWidget::customContextMenuRequested, this,
            [this, contactMenu](const QPoint& at) {
                contactMenu->popup(m_contacts->viewport()->mapToGlobal(at));
            });

    m_log = new QTextEdit;
    m_log->setObjectName(QStringLiteral("MemoICQin"));
    m_log->setReadOnly(true);
    m_message = new QTextEdit;
    m_message->setObjectName(QStringLiteral("MemoICQout"));
    // Formatting is dropped from pasted text, so the box holds plain text only.
    m_message->setAcceptRichText(false);

    auto* left = new QSplitter(Qt::Vertical, this);
    left->addWidget(IcqGroupBox(QStringLiteral("Чат"), m_log, left));
    left->addWidget(IcqGroupBox(QStringLiteral("Сообщение"), m_message, left));
    // Spare height goes to the chat log; in the outer splitter below, spare width goes to the left
    // column and not to the contact list.
    left->setStretchFactor(0, 3);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(left);
    split->addWidget(m_contacts);
    split->setStretchFactor(0, 1);
    content()->addWidget(split, 1);
    addStatusBar(QStringLiteral("StatusBarICQ"), PageStatusBar::CentredNumbers);
}

void IcqPage::setStatusLine(const QString& text)
{
    // Kept as well as shown, because `refreshStatus` fills all three panels anew and needs the
    // last text.
    m_statusLine = text;
    statusBar()->setPanel(2, text);
}

void IcqPage::clearContacts()
{
    // This deletes the row items, so pointers got earlier from `findContactRow` must not be used
    // afterwards.
    m_contacts->clear();
}

void IcqPage::addContactRow(const QString& number, int icon)
{
    // The constructor appends the row to the tree, which then owns it. Duplicates are not looked
    // for: a number added twice has two rows, and `findContactRow` returns the upper one.
    auto* row = new QTreeWidgetItem(m_contacts, {number});
    SetRowIcon(row, icon);
}

QTreeWidgetItem* IcqPage::findContactRow(const QString& number) const
{
    // Compares the whole caption, so the number must be written exactly as it was given to
    // `addContactRow`. Rows are not indexed; each lookup walks the list.
    for (int i = 0; i < m_contacts->topLevelItemCount(); ++i)
        if (m_contacts->topLevelItem(i)->text(0) == number)
            return m_contacts->topLevelItem(i);
    return nullptr;
}

void IcqPage::SetRowIcon(QTreeWidgetItem* row, int icon)
{
    // Number and picture are set together here, so that `RowIcon` agrees with what the row shows.
    row->setData(0, kIconRole, icon);
    row->setIcon(0, PresenceIcon(icon));
}

int IcqPage::RowIcon(const QTreeWidgetItem* row)
{
    // A row that never went through `SetRowIcon` has no such data and gives 0.
    return row->data(0, kIconRole).toInt();
}

QString IcqPage::selectedNumber() const
{
    const QTreeWidgetItem* row = m_contacts->currentItem();
    // The current row can be unselected, for instance after a Ctrl+click on it, so being current
    // is not enough.
    return row && row->isSelected() ? row->text(0) : QString();
}

void IcqPage::appendLog(const QStringList& lines)
{
    // A cursor of its own appends at the end whatever the user has selected in the log.
    QTextCursor cursor(m_log->document());
    cursor.movePosition(QTextCursor::End);
    for (const QString& line : lines) {
        // The break goes before a line, not after it, so the log neither starts nor ends with an
        // empty paragraph: "a", "b" in an empty log give two paragraphs.
        if (!m_log->document()->isEmpty())
            cursor.insertBlock();
        cursor.insertText(line);
    }
    m_log->ensureCursorVisible();
}

void IcqPage::refreshStatus()
{
    // Without a current row the index is -1 and the panel shows 0; the third row has index 2 and
    // shows 3.
    statusBar()->setPanel(
        0, QString::number(m_contacts->indexOfTopLevelItem(m_contacts->currentItem()) + 1));
    statusBar()->setPanel(1, QString::number(m_contacts->topLevelItemCount()));
    statusBar()->setPanel(2, m_statusLine);
}
