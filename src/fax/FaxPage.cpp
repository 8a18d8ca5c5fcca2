// SPDX-License-Identifier: GPL-3.0-or-later
#include "fax/FaxPage.h"

#include "fax/FaxFolderModel.h"

#include "fax/FaxViewer.h"
#include "fax/TPercentForm.h"
#include "ui/PageStatusBar.h"
#include "ui/ToolButtons.h"
#include "ui/prompts/Prompter.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// The rotation items, by quarter turns.
const QStringList kRotations{QStringLiteral("No Rotate"), QStringLiteral("Rotate 90"),
                             QStringLiteral("Rotate 180"), QStringLiteral("Rotate 270")};

} // namespace

// Builds the toolbar, the viewer with its zoom menu and the two folder lists. Actions created with
// a final false stay disabled until the fax module has connected them; opening, closing and paging
// work without it.
FaxPage::FaxPage(QWidget* parent)
    : PageFrame(QStringLiteral("FaxPage"), parent)
{
    // Has to come before CloseFaxFile() below, which writes to panel 2.
    addStatusBar(QStringLiteral("StatusBarFax"), PageStatusBar::CentredNumbers);
    // Enabled once the fax machine is there.
    m_open = AddToolAction(toolBar(), "FaxOpenAction", "document-open", QString(),
                           QStringLiteral("Открыть факс"));
    m_close = AddToolAction(toolBar(), "FaxCloseAction", "document-new", QString(),
                            QStringLiteral("Новый факс"));
    m_convert = AddToolAction(toolBar(), "FaxConvertAction", "document-import", QString(),
                              QStringLiteral("Конвертировать в факс"), false);
    connect(m_open, &QAction::triggered, this, &FaxPage::openFromDialog);
    connect(m_close, &QAction::triggered, this, &FaxPage::closeFile);
    auto* zoomButton = new QToolButton(toolBar());
    zoomButton->setObjectName(QStringLiteral("ToolButton95"));
    zoomButton->setIcon(QIcon::fromTheme(QStringLiteral("zoom-in")));
    zoomButton->setToolTip(QStringLiteral("Масштаб и поворот"));
    zoomButton->setPopupMode(QToolButton::InstantPopup);
    toolBar()->addWidget(zoomButton);
    m_previous = AddToolAction(toolBar(), "FaxPrevPageAction", "go-previous", QString(),
                               QStringLiteral("Предидущая страница факса"));
    m_next = AddToolAction(toolBar(), "FaxNextPageAction", "go-next", QString(),
                           QStringLiteral("Последующая страница факса"));
    connect(m_previous, &QAction::triggered, this,
            [this] { m_viewer->setActivePage(m_viewer->activePage() - 1); });
    connect(m_next, &QAction::triggered, this,
            [this] { m_viewer->setActivePage(m_viewer->activePage() + 1); });
    m_printSetup = AddToolAction(toolBar(), "FaxPrintSetupAction", "document-print-preview",
                                 QString(), QStringLiteral("Настроить принтер"), false);
    m_print = AddToolAction(toolBar(), "FaxPrintAction", "document-print", QString(),
                            QStringLiteral("Напечатать факс"), false);
    m_scan = AddToolAction(toolBar(), "FaxScannerAction", "scanner", QString(),
                           QStringLiteral("Сканировать факс"), false);
    toolBar()->addSeparator();
    m_send = AddToolAction(toolBar(), "FaxSendAction", "document-send", QStringLiteral("Отправить"),
                           QStringLiteral("Отправка факса с набором номера"), false);
    m_receive =
        AddToolAction(toolBar(), "FaxRecieveAction", "mail-receive", QStringLiteral("Принять"),
                      QStringLiteral("Прием факса через автоответчик"), false);
    m_cancel =
        AddToolAction(toolBar(), "FaxCancelAction", "process-stop", QStringLiteral("Отключить"),
                      QStringLiteral("Отключить факс-автоответчик"), false);
    toolBar()->addSeparator();
    m_faxSettings =
        addSettingsButton(QStringLiteral("ToolButton141"), QStringLiteral("Настройка факса"),
                          QStringLiteral("configure"), QStringLiteral("Факс"));
    m_convertSettings =
        addSettingsButton(QStringLiteral("ToolButton149"), QStringLiteral("Настройка конвертера"),
                          QStringLiteral("document-properties"), QStringLiteral("Конвертер"));
    m_modemSettings =
        addSettingsButton(QStringLiteral("ToolButton153"), QStringLiteral("Настройка модема"),
                          QStringLiteral("network-modem"), QStringLiteral("Модем"));

    auto* body = new QHBoxLayout;
    m_viewBox = new QGroupBox(this);
    m_viewBox->setObjectName(QStringLiteral("FaxViewBox"));
    auto* viewLayout = new QVBoxLayout(m_viewBox);
    m_viewer = new FaxViewer(m_viewBox);
    viewLayout->addWidget(m_viewer);
    // showPageText() also passes the new page's flags on through pageFlagsChanged.
    connect(m_viewer, &FaxViewer::pageChanged, this, &FaxPage::showPageText);
    // A double click brings the view items back at 100 %, as after loading.
    connect(m_viewer, &FaxViewer::doubleClicked, this, &FaxPage::showLoaded);
    buildZoomMenu();
    zoomButton->setMenu(m_zoomMenu);
    // Puts the page into its empty state: no file in the viewer, view items disabled, "No file
    // loaded" in the status bar. Viewer and menu must exist by now.
    CloseFaxFile();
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

// Makes one titled list over its own FaxFolderModel and adds it to the layout of the given widget,
// which must already have one. Other methods cast the list's model to FaxFolderModel, so no other
// model may be put in.
QTreeView* FaxPage::folderList(const char* name, const QString& caption, QWidget* into)
{
    auto* group = new QGroupBox(caption, into);
    auto* list = new QTreeView(group);
    list->setObjectName(QString::fromLatin1(name));
    auto* model = new FaxFolderModel(list);
    list->setModel(model);
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setSortingEnabled(true);
    list->sortByColumn(FaxFolderModel::Name, Qt::AscendingOrder);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->header()->setStretchLastSection(false);
    list->header()->setSectionResizeMode(FaxFolderModel::Name, QHeaderView::Stretch);
    list->header()->setSectionResizeMode(FaxFolderModel::Size, QHeaderView::ResizeToContents);
    list->header()->setSectionResizeMode(FaxFolderModel::Modified, QHeaderView::ResizeToContents);
    // The list also shows sub-folders; the isFile() test keeps a click on one, or on a file
    // deleted meanwhile, from being opened as a fax.
    connect(list, &QTreeView::clicked, this, [this, list] {
        if (refuseWhileLineInUse())
            return;
        const QString path = chosenFile(list);
        if (!path.isEmpty() && QFileInfo(path).isFile())
            showFaxFile(path);
    });
    // Must follow setModel(), which gives the view a new selection model. The list counts as
    // focused once its current entry changes, not when it gets the keyboard focus.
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
        static_cast<FaxFolderModel*>(list->model())->setFolder(folder);
    }
}

QString FaxPage::chosenFile(QTreeView* list) const
{
    // Goes by the current entry, which may be a sub-folder; the caller has to check that.
    const QModelIndex index = list->currentIndex();
    if (!index.isValid())
        return QString();
    return static_cast<FaxFolderModel*>(list->model())->filePath(index);
}

void FaxPage::showFaxFile(const QString& path)
{
    m_current = path;
    m_viewBox->setTitle(path);
    if (OpenFaxFile(path))
        emit faxShown(path);
}

bool FaxPage::showIncomingFax(const QString& path)
{
    auto* model = static_cast<FaxFolderModel*>(m_inList->model());
    const QFileInfo file(path);
    if (QDir::cleanPath(QFileInfo(model->folder()).absoluteFilePath()) !=
        QDir::cleanPath(file.absolutePath()))
        return false;
    QModelIndex index = model->indexOf(file.fileName());
    if (!index.isValid()) {
        // Just received: the folder's change may not have been told yet.
        model->refresh();
        index = model->indexOf(file.fileName());
    }
    if (!index.isValid())
        return false;
    // Through the view, so that the position shown follows the sort order in force.
    m_inList->setCurrentIndex(index);
    m_inList->scrollTo(index);
    m_focused = m_inList;
    if (!m_lineInUse())
        showFaxFile(model->filePath(index));
    return true;
}

// Each item is stored in m_zoomItems under its caption, and the other methods find it by that
// text. Captions must therefore be unique, and changing one means changing the lookups too, as
// most of them use the result without a null check.
void FaxPage::buildZoomMenu()
{
    m_zoomMenu = new QMenu(this);
    m_zoomMenu->setObjectName(QStringLiteral("PopupZoom1"));
    const auto item = [this](const QString& caption, auto onTriggered, bool checkable) {
        QAction* action = m_zoomMenu->addAction(caption);
        action->setCheckable(checkable);
        connect(action, &QAction::triggered, this, onTriggered);
        m_zoomItems.insert(caption, action);
        return action;
    };
    item(
        QStringLiteral("Select All"), [this] { m_viewer->selectAll(); }, false);
    item(
        QStringLiteral("Copy"), [this] { m_viewer->copy(); }, false);
    m_zoomMenu->addSeparator();
    item(
        QStringLiteral("Zoom In"), [this] { zoomIn(); }, false);
    item(
        QStringLiteral("Zoom Out"), [this] { zoomOut(); }, false);
    m_zoomMenu->addSeparator();
    // The text "%1%" with 25 gives the key "25%". The percentages must match the list in
    // tickZoomItem(), and each is captured by value because the loop variable is gone by the time
    // of the click.
    for (const int percent : {25, 50, 75, 100, 200, 400})
        item(
            QStringLiteral("%1%").arg(percent), [this, percent] { SetFaxZoom(percent); }, true);
    item(
        QStringLiteral("Other"), [this] { zoomOther(); }, true);
    m_zoomMenu->addSeparator();
    // The index is the number of quarter turns: "Rotate 180" stands at 2 and calls rotate(2).
    for (int turns = 0; turns < kRotations.size(); ++turns)
        item(
            kRotations.at(turns), [this, turns] { rotate(turns); }, true);
    m_zoomMenu->addSeparator();
    enableViewItems(false);
}

void FaxPage::enableViewItems(bool on)
{
    // Covers "Select All" and "Copy" as well, since they are in the same map. as_const keeps the
    // loop from detaching it.
    for (QAction* action : std::as_const(m_zoomItems))
        action->setEnabled(on);
}

// The items are in no exclusive group, so the old tick is cleared by hand. 200 ticks "200%"; 150
// has no item of its own and ticks "Other".
void FaxPage::tickZoomItem(int percent)
{
    for (const int each : {25, 50, 75, 100, 200, 400})
        m_zoomItems.value(QStringLiteral("%1%").arg(each))->setChecked(false);
    m_zoomItems.value(QStringLiteral("Other"))->setChecked(false);
    QAction* item = m_zoomItems.value(QStringLiteral("%1%").arg(percent));
    (item ? item : m_zoomItems.value(QStringLiteral("Other")))->setChecked(true);
}

// Loads a file at 100 % and unrotated. If the viewer refuses it, the page goes back to its empty
// state before the message appears, and false is returned.
bool FaxPage::OpenFaxFile(const QString& path)
{
    // Set on the viewer directly; m_zoom and the ticks follow in showLoaded() once the file is in.
    m_viewer->setZoom(100);
    m_viewer->setRotation(0);
    // showLoaded() sets two ticks and clears none, so those of the file before, zoom and rotation
    // alike, have to go first.
    for (QAction* action : std::as_const(m_zoomItems))
        action->setChecked(false);
    QString error;
    if (!m_viewer->setFileName(path, &error)) {
        CloseFaxFile();
        Prompter::current().inform(QStringLiteral("Error opening fax file ") + path,
                                   QStringLiteral("Факс"), PromptIcon::Error, this);
        return false;
    }
    showLoaded();
    return true;
}

void FaxPage::showLoaded()
{
    enableViewItems(true);
    m_zoomItems.value(QStringLiteral("100%"))->setChecked(true);
    m_zoomItems.value(QStringLiteral("No Rotate"))->setChecked(true);
    m_zoom = 100;
    // The name is filled in last, so a "%1" within a path is not taken for a placeholder.
    statusBar()->setPanel(2, QStringLiteral("  Viewing page 1 of %1 in %2")
                                 .arg(m_viewer->pageCount())
                                 .arg(m_viewer->fileName()));
}

// Empties the viewer but leaves m_current and the box title alone; closeFile() clears those as
// well.
void FaxPage::CloseFaxFile()
{
    QString unused;
    // An empty name stands for no file, and the error text is of no interest here.
    m_viewer->setFileName(QString(), &unused);
    enableViewItems(false);
    statusBar()->setPanel(2, QStringLiteral("  No file loaded"));
}

void FaxPage::showPageText()
{
    if (m_viewer->fileName().isEmpty()) {
        statusBar()->setPanel(2, QStringLiteral("  No file loaded"));
        return;
    }
    statusBar()->setPanel(2, QStringLiteral("  Viewing page %1 of %2")
                                 .arg(m_viewer->activePage())
                                 .arg(m_viewer->pageCount()));
    // Reached only with a file loaded, so the listeners get no flags for an empty viewer.
    emit pageFlagsChanged(m_viewer->pageFlags());
}

// The zoom commands, the percentage items and "Other" all end here, which keeps m_zoom, the viewer
// and the tick in step.
void FaxPage::SetFaxZoom(int percent)
{
    if (percent == m_zoom)
        return;
    m_zoom = percent;
    m_viewer->setZoom(percent);
    tickZoomItem(percent);
}

// The free function ZoomIn() gives the next step up from m_zoom, or nothing when there is none,
// and then the page beeps. Until the module sets m_beep, that is silent.
void FaxPage::zoomIn()
{
    if (const std::optional<int> next = ZoomIn(m_zoom))
        SetFaxZoom(*next);
    else
        m_beep();
}

void FaxPage::zoomOut()
{
    if (const std::optional<int> next = ZoomOut(m_zoom))
        SetFaxZoom(*next);
    else
        m_beep();
}

void FaxPage::zoomOther()
{
    TPercentForm form(this);
    // With 150 entered, the zoom becomes 150 and "Other" is ticked. Cancelled at 100, the click
    // has already ticked "Other", and the call below moves the tick back to "100%".
    if (Prompter::current().execDialog(form) == QDialog::Accepted)
        SetFaxZoom(form.percent());
    // The item's tick follows the zoom in force, not the click.
    tickZoomItem(m_zoom);
}

void FaxPage::rotate(int quarterTurns)
{
    m_viewer->setRotation(quarterTurns);
    // Sets every rotation item anew: for quarterTurns 1, "Rotate 90" is ticked and the other three
    // are cleared.
    for (int turns = 0; turns < kRotations.size(); ++turns)
        m_zoomItems.value(kRotations.at(turns))->setChecked(turns == quarterTurns);
}

// True means that the request was refused and the beep given, so the caller just returns. With the
// default m_lineInUse nothing is refused.
bool FaxPage::refuseWhileLineInUse()
{
    if (!m_lineInUse())
        return false;
    m_beep();
    return true;
}

void FaxPage::openFromDialog()
{
    // Asked before the dialog opens, so that no file is chosen in vain.
    if (refuseWhileLineInUse())
        return;
    FileRequest request;
    request.caption = QStringLiteral("Открыть факс");
    request.owner = this;
    const QString path = Prompter::current().openFile(request);
    if (!path.isEmpty())
        showFaxFile(path);
}

void FaxPage::closeFile()
{
    if (refuseWhileLineInUse())
        return;
    CloseFaxFile();
    // From here CurrentFaxFile() is empty, and so is the name the send button would pass.
    m_current.clear();
    m_viewBox->setTitle(QString());
}

void FaxPage::refreshStatus()
{
    // Until an entry of either list has become current, the incoming list is the one counted.
    QTreeView* list = m_focused ? m_focused : m_inList;
    const QModelIndex current = list->currentIndex();
    // Rows count from 0, positions from 1: the first entry shows "1", and "0" means that none is
    // current.
    statusBar()->setPanel(0, QString::number(current.isValid() ? current.row() + 1 : 0));
    statusBar()->setPanel(1, QString::number(list->model()->rowCount(list->rootIndex())));
}

void FaxPage::showEvent(QShowEvent* event)
{
    PageFrame::showEvent(event);
    // Both models poll only between showing and hiding, so a page out of sight causes no folder
    // checks.
    for (QTreeView* list : {m_inList, m_outList})
        static_cast<FaxFolderModel*>(list->model())->setPolling(true);
}

void FaxPage::hideEvent(QHideEvent* event)
{
    for (QTreeView* list : {m_inList, m_outList})
        static_cast<FaxFolderModel*>(list->model())->setPolling(false);
    PageFrame::hideEvent(event);
}
