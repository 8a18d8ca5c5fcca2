// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/PlayerPage.h"

#include "ui/ToolButtons.h"
#include "ui/prompts/Prompter.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

enum Column { ColSong, ColTime };

} // namespace

QString MinutesSeconds(qint64 milliseconds)
{
    const qint64 seconds = std::max<qint64>(milliseconds, 0) / 1000;
    return QStringLiteral("%1:%2")
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

PlayerPage::PlayerPage(QWidget* parent)
    : PageFrame(QStringLiteral("PlayerPage"), parent)
{
    toolBar()->setObjectName(QStringLiteral("ToolBarMusik"));
    const QList<QToolButton*> buttons =
        AddToolButtons(toolBar(), {{"LoadMusik", "list-add", "Добавить файлы"},
                                   {"PlayMusik", "media-playback-start", "Играть"},
                                   {"PauseMusik", "media-playback-pause", "Пауза"},
                                   {"StopMusik", "media-playback-stop", "Стоп"},
                                   {"ClrListMusik", "edit-clear-list", "Очистить список"}});
    connect(buttons[0], &QToolButton::clicked, this, [this] { addFiles(); });
    connect(buttons[1], &QToolButton::clicked, this, &PlayerPage::play);
    connect(buttons[2], &QToolButton::clicked, this, &PlayerPage::pause);
    connect(buttons[3], &QToolButton::clicked, this, &PlayerPage::stop);
    connect(buttons[4], &QToolButton::clicked, this, &PlayerPage::clearList);

    m_listGroup = new QGroupBox(this);
    m_listGroup->setObjectName(QStringLiteral("ListMusik"));
    auto* listLayout = new QVBoxLayout(m_listGroup);
    m_playlist = new QTreeWidget(m_listGroup);
    m_playlist->setObjectName(QStringLiteral("Playlist"));
    m_playlist->setColumnCount(2);
    m_playlist->setHeaderLabels({QStringLiteral("Song"), QStringLiteral("Time")});
    m_playlist->setHeaderHidden(true);
    m_playlist->setRootIsDecorated(false);
    m_playlist->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_playlist->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_playlist->header()->setStretchLastSection(false);
    m_playlist->header()->setSectionResizeMode(ColSong, QHeaderView::Stretch);
    m_playlist->header()->setSectionResizeMode(ColTime, QHeaderView::ResizeToContents);
    m_playlist->setSortingEnabled(true);
    m_playlist->sortByColumn(ColSong, Qt::AscendingOrder);
    listLayout->addWidget(m_playlist);
    connect(m_playlist, &QTreeWidget::itemClicked, this, &PlayerPage::openRow);

    m_infoGroup = new QGroupBox(this);
    m_infoGroup->setObjectName(QStringLiteral("InfoMusik"));
    auto* infoLayout = new QVBoxLayout(m_infoGroup);
    m_bar = new QScrollBar(Qt::Horizontal, m_infoGroup);
    m_bar->setObjectName(QStringLiteral("ScrollBarMP3"));
    m_bar->setRange(0, 0);
    infoLayout->addWidget(m_bar);
    // Only the user's moves seek; the timer's updates do not.
    connect(m_bar, &QScrollBar::sliderReleased, this, &PlayerPage::seekToBar);
    connect(m_bar, &QScrollBar::actionTriggered, this, [this](int action) {
        if (action != QAbstractSlider::SliderMove)
            seekToBar();
    });

    content()->addWidget(m_listGroup, 1);
    content()->addWidget(m_infoGroup);
    addStatusBar(QStringLiteral("StatusBarPlay"), PageStatusBar::Plain);

    m_timer.setObjectName(QStringLiteral("TimerMP3"));
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &PlayerPage::tick);
}

bool PlayerPage::check(bool ok, const QString& error)
{
    if (!ok)
        Prompter::current().inform(error, QStringLiteral("Плайер"), PromptIcon::Error, this);
    return ok;
}

void PlayerPage::addFiles()
{
    FileRequest request;
    request.caption = QStringLiteral("Добавить файлы");
    request.filter = QStringLiteral("*.*");
    request.owner = this;
    const QStringList files = Prompter::current().openFiles(request);
    if (!files.isEmpty())
        addFiles(files);
}

void PlayerPage::addFiles(const QStringList& files)
{
    for (const QString& file : files) {
        // The length is read by opening the file on its own player, so what plays goes on.
        MediaPlayer probe;
        QString error;
        const bool opened = probe.open(file, &error);
        auto* row = new QTreeWidgetItem(
            {file, opened ? MinutesSeconds(probe.length()) : QStringLiteral("??:??")});
        if (!opened)
            row->setToolTip(ColTime, error);
        m_playlist->addTopLevelItem(row);
    }
    QString error;
    check(m_player.open(files.first(), &error), error);
}

void PlayerPage::play()
{
    QString error;
    if (!check(m_player.isOpen(), QStringLiteral("Файл не открыт: выберите строку списка.")))
        return;
    m_bar->setRange(0, int(m_player.length()));
    m_bar->setValue(int(m_player.position()));
    m_timer.start();
    m_listGroup->setTitle(
        QStringLiteral("%1 (%2)").arg(m_player.fileName(), MinutesSeconds(m_player.length())));
    check(m_player.play(&error), error);
}

void PlayerPage::pause()
{
    m_timer.stop();
    QString error;
    check(m_player.pause(&error), error);
}

void PlayerPage::stop()
{
    m_timer.stop();
    m_listGroup->setTitle(QString());
    QString error;
    check(m_player.stop(&error), error);
}

void PlayerPage::clearList()
{
    m_playlist->clear();
}

void PlayerPage::openRow(QTreeWidgetItem* row)
{
    if (!row || !row->isSelected())
        return;
    QString error;
    check(m_player.open(row->text(ColSong), &error), error);
}

void PlayerPage::seekToBar()
{
    QString error;
    if (m_player.isOpen())
        check(m_player.seek(m_bar->sliderPosition(), &error), error);
}

void PlayerPage::tick()
{
    const qint64 position = m_player.position();
    m_bar->setValue(int(position));
    if (m_player.isOpen() &&
        (m_player.atEnd() || (m_player.length() > 0 && position >= m_player.length()))) {
        // The file has ended: the next row, or the first after the last.
        const int count = m_playlist->topLevelItemCount();
        if (count > 0) {
            QTreeWidgetItem* current = m_playlist->currentItem();
            const int index =
                current && current->isSelected() ? m_playlist->indexOfTopLevelItem(current) + 1 : 0;
            QTreeWidgetItem* next = m_playlist->topLevelItem(index < count ? index : 0);
            m_playlist->clearSelection();
            m_playlist->setCurrentItem(next);
            openRow(next);
            play();
        } else {
            m_timer.stop();
        }
    }
    m_infoGroup->setTitle(QStringLiteral("(%1)").arg(MinutesSeconds(m_player.position())));
}

void PlayerPage::refreshStatus()
{
    QTreeWidgetItem* current = m_playlist->currentItem();
    statusBar()->setPanel(0, current ? QString::number(m_playlist->indexOfTopLevelItem(current) + 1)
                                     : QString());
    statusBar()->setPanel(1, QString::number(m_playlist->topLevelItemCount()));
}
