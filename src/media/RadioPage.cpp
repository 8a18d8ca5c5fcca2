// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/RadioPage.h"

#include "media/RadioTuner.h"
#include "media/StationSearchWindow.h"
#include "media/engine/DirectorySettings.h"
#include "media/engine/RadioDirectory.h"
#include "ui/ToolButtons.h"
#include "ui/prompts/Prompter.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("Радио");

} // namespace

RadioPage::RadioPage(QWidget* parent)
    : PageFrame(QStringLiteral("RadioPage"), parent)
    , m_beep(&QApplication::beep)
    , m_tuner(std::make_unique<RadioTuner>())
{
    const QList<QToolButton*> buttons = AddToolButtons(
        toolBar(),
        {{"RadioOpen", "media-playback-start", "Слушать станцию"},
         {"RadioClose", "media-playback-stop", "Остановить"},
         {"RadioSave", "document-save", "Сохранить список станций"},
         {"RadioNew", "list-add", "Вставить строку"},
         {"RadioDelete", "list-remove", "Удалить строку"},
         {"RadioEdit", "document-edit", "Правка списка"},
         {"RadioFind", "edit-find", "Найти станцию в каталоге радиостанций radio-browser.info"}});
    m_open = buttons[0];
    m_close = buttons[1];
    m_edit = buttons[5];
    connect(m_open, &QToolButton::clicked, this, &RadioPage::openStation);
    connect(m_close, &QToolButton::clicked, this, &RadioPage::closeStation);
    connect(buttons[2], &QToolButton::clicked, this, &RadioPage::saveStations);
    connect(buttons[3], &QToolButton::clicked, this, &RadioPage::newRow);
    connect(buttons[4], &QToolButton::clicked, this, &RadioPage::deleteRow);
    m_edit->setCheckable(true);
    connect(m_edit, &QToolButton::toggled, this, &RadioPage::setEditing);
    m_find = buttons[6];
    m_find->setText(QStringLiteral("Найти станцию"));
    m_find->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(m_find, &QToolButton::clicked, this, &RadioPage::openSearch);

    auto* listGroup = new QGroupBox(QStringLiteral("Список радиостаций"), this);
    auto* listLayout = new QVBoxLayout(listGroup);
    m_grid = new QTableWidget(listGroup);
    m_grid->setObjectName(QStringLiteral("GridRadio"));
    m_grid->setToolTip(QStringLiteral("Radiolist"));
    // Rows are dragged to a new place by their header, and resized there.
    m_grid->verticalHeader()->setSectionsMovable(true);
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->verticalHeader()->minimumSectionSize() +
                                                    8);
    connect(m_grid->verticalHeader(), &QHeaderView::sectionMoved, this,
            [this](int, int from, int to) { moveRow(from + 1, to + 1); });
    listLayout->addWidget(m_grid);
    connect(m_grid, &QTableWidget::cellChanged, this, [this](int row, int column) {
        if (!m_showing)
            m_stations.setCell(row + 1, column, m_grid->item(row, column)->text());
    });

    auto* infoGroup = new QGroupBox(this);
    auto* infoLayout = new QVBoxLayout(infoGroup);
    for (QLabel*& line : m_info) {
        line = new QLabel(infoGroup);
        // What the station sends (its name, titles) is shown as it is, never as markup.
        line->setTextFormat(Qt::PlainText);
        line->setAlignment(Qt::AlignCenter);
        infoLayout->addWidget(line);
    }
    m_info[1]->setText(QStringLiteral("not playing"));

    auto* proxyGroup = new QGroupBox(QStringLiteral("Proxy Server"), this);
    auto* proxyLayout = new QHBoxLayout(proxyGroup);
    m_proxy = new QLineEdit(proxyGroup);
    m_proxy->setObjectName(QStringLiteral("ed_ProxyServer"));
    m_proxy->setMaxLength(100);
    m_direct = new QCheckBox(QStringLiteral("Direct connection"), proxyGroup);
    proxyLayout->addWidget(m_proxy, 1);
    proxyLayout->addWidget(new QLabel(QStringLiteral("(user:pass@]server:port"), proxyGroup));
    proxyLayout->addWidget(m_direct);

    content()->addWidget(listGroup, 1);
    content()->addWidget(infoGroup);
    content()->addWidget(proxyGroup);
    addStatusBar(QStringLiteral("StatusBarRadio"), PageStatusBar::Plain);

    // Before any file: two untitled columns of 400 pixels, one empty station row.
    showStations();
    m_grid->setHorizontalHeaderLabels({QString(), QString()});
    m_grid->setColumnWidth(0, 400);
    m_grid->setColumnWidth(1, 400);
    setEditing(false);

    updateFindButton();

    connect(m_tuner.get(), &RadioTuner::update, this, &RadioPage::showUpdate);
    connect(m_tuner.get(), &RadioTuner::stopped, this,
            [this] { m_info[1]->setText(QStringLiteral("not playing")); });
}

// The tuner goes first: its worker may be waiting to update the lines.
RadioPage::~RadioPage()
{
    m_tuner.reset();
}

void RadioPage::openStation()
{
    const int row = currentRow();
    if (row < 1)
        return;
    listenTo(m_stations.cell(row, 1));
}

RadioProxy RadioPage::proxy() const
{
    // "Direct connection" wins over whatever the box holds.
    return m_direct->isChecked() ? RadioProxy::NoProxy() : RadioProxy::FromText(m_proxy->text());
}

void RadioPage::listenTo(const QString& address)
{
    if (!m_tuner->open(address, proxy()))
        m_beep();
}

void RadioPage::setDirectory(DirectorySettings* settings, const QString& cacheFolder)
{
    if (m_directory)
        disconnect(m_directory, nullptr, this, nullptr);
    m_directory = settings;
    m_cacheFolder = cacheFolder;
    if (m_directory)
        connect(m_directory, &SettingsArea::changed, this, &RadioPage::updateFindButton);
    updateFindButton();
}

void RadioPage::updateFindButton()
{
    const bool off = !m_directory || m_directory->isOff();
    m_find->setEnabled(!off);
    m_find->setToolTip(off ? QStringLiteral("Поиск станций отключён в настройках "
                                            "([RADIO] DIRECTORY=-)")
                           : QStringLiteral("Найти станцию в каталоге радиостанций "
                                            "radio-browser.info"));
}

void RadioPage::openSearch()
{
    if (!m_directory || m_directory->isOff())
        return;
    if (!m_search) {
        m_search = new StationSearchWindow(*m_directory, m_cacheFolder, this);
        m_search->setWindowFlag(Qt::Window);
        m_search->directory().setProxy(proxy());
        const auto proxyChanged = [this] {
            m_search->directory().setProxy(proxy());
        };
        connect(m_proxy, &QLineEdit::textChanged, m_search, proxyChanged);
        connect(m_direct, &QCheckBox::toggled, m_search, proxyChanged);
        connect(m_search, &StationSearchWindow::listenRequested, this,
                [this](const DirectoryStation& station) { listenTo(station.stream); });
        connect(m_search, &StationSearchWindow::addRequested, this, &RadioPage::added);
    }
    m_search->showWindow();
}

void RadioPage::added(const DirectoryStation& station)
{
    QString why;
    if (addStation(station.name, station.stream, &why))
        m_search->setStatus(
            QStringLiteral("«%1» добавлена в список радиостанций.").arg(station.name));
    else
        m_search->setStatus(why);
}

bool RadioPage::addStation(const QString& name, const QString& address, QString* why)
{
    // The grid takes streams on the network only, whoever hands it the address.
    if (!IsListenableAddress(address)) {
        *why = QStringLiteral("«%1» не адрес потока в сети (берутся только http, https и icy).")
                   .arg(address);
        return false;
    }
    for (int row = 1; row < m_stations.rowCount(); ++row) {
        if (m_stations.cell(row, 1).trimmed() == address) {
            setCurrentRow(row);
            *why =
                QStringLiteral("«%1» уже есть в списке радиостанций.").arg(m_stations.cell(row, 0));
            return false;
        }
    }
    if (m_stations.rowCount() >= StationList::kMaxRows) {
        *why = QStringLiteral("В списке радиостанций нет места для новой станции.");
        return false;
    }
    // The empty row a list without a file starts with is taken first.
    int row = m_stations.rowCount() - 1;
    if (row < 1 || !m_stations.cell(row, 0).isEmpty() || !m_stations.cell(row, 1).isEmpty())
        row = m_stations.appendRow();
    m_stations.setCell(row, 0, name);
    m_stations.setCell(row, 1, address);
    showStations();
    setCurrentRow(row);
    if (!saveStations()) {
        *why = QStringLiteral("Станция добавлена в список, но список не сохранён.");
        return false;
    }
    return true;
}

void RadioPage::closeStation()
{
    m_tuner->close();
}

void RadioPage::showUpdate(int code, const QString& value)
{
    switch (code) {
    case RadioTuner::Connecting:
        m_info[1]->setText(QStringLiteral("connecting..."));
        m_info[0]->clear();
        m_info[2]->clear();
        break;
    case RadioTuner::Failed: {
        m_info[1]->setText(QStringLiteral("not playing"));
        MessageRequest request;
        request.text = QStringLiteral("Can't play the stream\r\n(error code: %1)").arg(value);
        request.owner = this;
        Prompter::current().message(request);
        break;
    }
    case RadioTuner::Buffering:
        m_info[1]->setText(QStringLiteral("buffering... %1%").arg(value));
        break;
    case RadioTuner::StationName:
        m_info[1]->setText(value);
        break;
    case RadioTuner::BitRate:
    case RadioTuner::ServerStatus:
        m_info[0]->setText(value);
        break;
    case RadioTuner::Title:
        m_info[2]->setText(value);
        break;
    default:
        break;
    }
}

void RadioPage::showStations()
{
    m_showing = true;
    const int current = currentRow();
    m_grid->setColumnCount(m_stations.columnCount());
    m_grid->setRowCount(m_stations.rowCount() - 1);
    for (int row = 1; row < m_stations.rowCount(); ++row)
        for (int column = 0; column < m_stations.columnCount(); ++column)
            m_grid->setItem(row - 1, column, new QTableWidgetItem(m_stations.cell(row, column)));
    setCurrentRow(std::min(std::max(current, 1), m_stations.rowCount() - 1));
    m_showing = false;
}

void RadioPage::loadStations(const QString& path)
{
    m_path = path;
    if (!QFileInfo::exists(path))
        return;
    QString error;
    if (!m_stations.read(path, &error)) {
        Prompter::current().inform(error, kCaption, PromptIcon::Error, this);
        return;
    }
    showStations();
    QStringList titles{QStringLiteral("Станция"), QStringLiteral("Волна")};
    while (titles.size() < m_stations.columnCount())
        titles << QString();
    m_grid->setHorizontalHeaderLabels(titles);
    m_grid->setColumnWidth(0, 300);
    m_grid->setColumnWidth(1, 400);
}

bool RadioPage::saveStations()
{
    QString error;
    if (m_stations.write(m_path, &error))
        return true;
    Prompter::current().inform(error, kCaption, PromptIcon::Error, this);
    return false;
}

int RadioPage::currentRow() const
{
    return m_grid->currentRow() + 1;
}

void RadioPage::setCurrentRow(int row)
{
    if (row >= 1 && row < m_stations.rowCount())
        m_grid->setCurrentCell(row - 1, std::max(m_grid->currentColumn(), 0));
}

void RadioPage::newRow()
{
    const int row = currentRow();
    if (!m_stations.insertRow(row))
        return;
    showStations();
    setCurrentRow(row);
}

void RadioPage::moveRow(int from, int to)
{
    // The header's order goes back to plain; the list itself takes the new order.
    QHeaderView* header = m_grid->verticalHeader();
    {
        const QSignalBlocker blocker(header);
        header->moveSection(to - 1, from - 1);
    }
    if (!m_stations.moveRow(from, to))
        return;
    showStations();
    setCurrentRow(to);
}

void RadioPage::deleteRow()
{
    const int row = currentRow();
    if (!m_stations.removeRow(row))
        return;
    showStations();
    setCurrentRow(std::min(row, m_stations.rowCount() - 1));
}

void RadioPage::setEditing(bool editing)
{
    m_edit->setChecked(editing);
    m_grid->setSelectionBehavior(editing ? QAbstractItemView::SelectItems
                                         : QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(editing ? QAbstractItemView::AllEditTriggers
                                    : QAbstractItemView::NoEditTriggers);
    if (!editing && m_grid->currentRow() >= 0)
        m_grid->selectRow(m_grid->currentRow());
}

bool RadioPage::isEditing() const
{
    return m_edit->isChecked();
}

void RadioPage::refreshStatus()
{
    const int row = currentRow();
    statusBar()->setPanel(0, QString::number(row));
    statusBar()->setPanel(1, QString::number(m_stations.rowCount()));
    statusBar()->setPanel(2, m_stations.cell(row, 0));
}
