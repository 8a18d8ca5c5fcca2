// SPDX-License-Identifier: GPL-3.0-or-later
#include "fax/FaxPage.h"

#include "ui/PageStatusBar.h"
#include "ui/ToolButtons.h"

#include <QAction>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

FaxPage::FaxPage(QWidget* parent)
    : PageFrame(QStringLiteral("FaxPage"), parent)
{
    addStatusBar(QStringLiteral("StatusBarFax"), PageStatusBar::CentredNumbers);
    // Enabled once the fax machine is there.
    m_send = AddToolAction(toolBar(), "FaxSendAction", "document-send", QStringLiteral("Отправить"),
                           QStringLiteral("Отправка факса с набором номера"), false);
    m_receive =
        AddToolAction(toolBar(), "FaxRecieveAction", "mail-receive", QStringLiteral("Принять"),
                      QStringLiteral("Прием факса через автоответчик"), false);
    m_cancel =
        AddToolAction(toolBar(), "FaxCancelAction", "process-stop", QStringLiteral("Отключить"),
                      QStringLiteral("Отключить факс-автоответчик"), false);
    toolBar()->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_faxSettings =
        addSettingsButton(QStringLiteral("ToolButton141"), QStringLiteral("Настройка факса"));
    addSettingsButton(QStringLiteral("ToolButtonTuneConvert"),
                      QStringLiteral("Настройка конвертера"));
    m_modemSettings =
        addSettingsButton(QStringLiteral("ToolButton153"), QStringLiteral("Настройка модема"));

    auto* body = new QHBoxLayout;
    m_viewBox = new QGroupBox(this);
    m_viewBox->setObjectName(QStringLiteral("FaxViewBox"));
    auto* viewLayout = new QVBoxLayout(m_viewBox);
    auto* viewer = new QLabel(m_viewBox);
    viewer->setObjectName(QStringLiteral("FaxViewer"));
    viewer->setAlignment(Qt::AlignCenter);
    viewLayout->addWidget(viewer);
    body->addWidget(m_viewBox, 3);

    auto* side = new QVBoxLayout;
    auto* numberGroup = new QGroupBox(QStringLiteral("Номер факса"), this);
    m_number = new QLineEdit(numberGroup);
    m_number->setObjectName(QStringLiteral("FaxNumber"));
    m_number->setToolTip(QStringLiteral("Номер телефона"));
    (new QVBoxLayout(numberGroup))->addWidget(m_number);
    side->addWidget(numberGroup);
    auto* lists = new QWidget(this);
    auto* listsLayout = new QVBoxLayout(lists);
    listsLayout->setContentsMargins(0, 0, 0, 0);
    m_inList = folderList("sShellListView2", QStringLiteral("Входящие"), lists);
    m_outList = folderList("sShellListView3", QStringLiteral("Исходящие"), lists);
    side->addWidget(lists, 1);
    body->addLayout(side, 2);
    content()->addLayout(body, 1);
}

QTreeView* FaxPage::folderList(const char* name, const QString& caption, QWidget* into)
{
    auto* group = new QGroupBox(caption, into);
    auto* list = new QTreeView(group);
    list->setObjectName(QString::fromLatin1(name));
    auto* model = new QFileSystemModel(list);
    model->setFilter(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    list->setModel(model);
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setSortingEnabled(true);
    list->sortByColumn(0, Qt::AscendingOrder);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    list->setColumnHidden(2, true); // the kind of file says nothing here
    connect(list, &QTreeView::clicked, this, [this, list] {
        const QString path = chosenFile(list);
        if (!path.isEmpty())
            emit fileClicked(path);
    });
    connect(list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this, list] { m_focused = list; });
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(list);
    into->layout()->addWidget(group);
    return list;
}

void FaxPage::setFolders(const QString& inFolder, const QString& outFolder)
{
    for (const auto& [list, folder] :
         {std::pair{m_inList, inFolder}, std::pair{m_outList, outFolder}}) {
        auto* model = static_cast<QFileSystemModel*>(list->model());
        list->setRootIndex(model->setRootPath(folder));
    }
}

QString FaxPage::chosenFile(QTreeView* list) const
{
    const QModelIndex index = list->currentIndex();
    if (!index.isValid())
        return QString();
    return static_cast<QFileSystemModel*>(list->model())->filePath(index.siblingAtColumn(0));
}

void FaxPage::showFaxFile(const QString& path)
{
    m_current = path;
    m_viewBox->setTitle(path);
}

void FaxPage::refreshStatus()
{
    QTreeView* list = m_focused ? m_focused : m_inList;
    const QModelIndex current = list->currentIndex();
    statusBar()->setPanel(0, QString::number(current.isValid() ? current.row() + 1 : 0));
    statusBar()->setPanel(1, QString::number(list->model()->rowCount(list->rootIndex())));
}
