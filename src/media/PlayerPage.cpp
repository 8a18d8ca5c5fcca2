// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/PlayerPage.h"

#include "ui/ToolButtons.h"
#include "ui/prompts/Prompter.h"

#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Plays sound files from a sorted list, one at a time, through a single MediaPlayer. Rows hold the
// full path, and that text is what gets opened again later. Opening and playing are separate:
// adding files or clicking a row just opens one, while startPlaying() sets up the bar and starts
// the timer. From then on tick() moves the bar, watches for the end or a failure, and hands over
// to playNext(), until the timer is stopped.
enum Column { ColSong, ColTime };

// The position bar: a click beside the handle puts the handle there (and may go on as a drag),
// instead of paging by a step.
class SeekBar : public QScrollBar {
public:
    explicit SeekBar(QWidget* parent)
        : QScrollBar(Qt::Horizontal, parent)
    {}

    // Called once a click has moved the handle. The page ignores SliderMove actions, and
    // setSliderPosition() raises just that, so without this call the handle would move and the
    // sound would not.
    std::function<void()> jumped;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton || maximum() <= minimum())
            return QScrollBar::mousePressEvent(event);
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QPoint at = event->position().toPoint();
        const QStyle::SubControl control =
            style()->hitTestComplexControl(QStyle::CC_ScrollBar, &option, at, this);
        if (control != QStyle::SC_ScrollBarAddPage && control != QStyle::SC_ScrollBarSubPage)
            return QScrollBar::mousePressEvent(event);
        const QRect groove = style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                                     QStyle::SC_ScrollBarGroove, this);
        const QRect handle = style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                                     QStyle::SC_ScrollBarSlider, this);
        const int span = std::max(1, groove.width() - handle.width());
        // Half the handle is taken off so that its middle lands under the pointer. In a groove 200
        // wide with a handle of 40, span is 160; a click 100 into the groove gives offset 80, so a
        // range of 0 to 240000 goes to 120000.
        const int offset = std::clamp(at.x() - groove.x() - handle.width() / 2, 0, span);
        setSliderPosition(
            QStyle::sliderValueFromPosition(minimum(), maximum(), offset, span, option.upsideDown));
        event->accept();
        if (jumped)
            jumped();
    }
};

} // namespace

// Seconds are cut, not rounded, and a negative length counts as zero: 125999 gives 125 seconds and
// so "02:05".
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
    // Each row added goes straight to its sorted place, so a row's index is not its order of
    // adding. The hidden header leaves the user no way to change the sort column.
    m_playlist->setSortingEnabled(true);
    m_playlist->sortByColumn(ColSong, Qt::AscendingOrder);
    listLayout->addWidget(m_playlist);
    connect(m_playlist, &QTreeWidget::itemClicked, this, &PlayerPage::openRow);

    m_infoGroup = new QGroupBox(this);
    m_infoGroup->setObjectName(QStringLiteral("InfoMusik"));
    auto* infoLayout = new QVBoxLayout(m_infoGroup);
    auto* bar = new SeekBar(m_infoGroup);
    bar->jumped = [this] {
        seekToBar();
    };
    m_bar = bar;
    m_bar->setObjectName(QStringLiteral("ScrollBarMP3"));
    m_bar->setRange(0, 0);
    m_bar->setSingleStep(1000);
    m_bar->setPageStep(10000);
    infoLayout->addWidget(m_bar);
    // Only the user's moves seek; the timer's updates do not. A drag seeks where it is dropped.
    connect(m_bar, &QScrollBar::sliderReleased, this, &PlayerPage::seekToBar);
    // This catches arrows, paging and keys. A drag sends SliderMove over and over, which would
    // seek at every step, so it waits for sliderReleased instead.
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

// The list must not be empty, since first() below needs an element; the dialog version returns
// early when nothing was chosen.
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
    startPlaying(&error);
    check(error.isEmpty(), error);
}

// Shared by play() and playNext(), so both set up the bar, title and timer alike. A file must be
// open already. The timer runs even if the player then fails to start, which is why playNext()
// stops it after its last try.
bool PlayerPage::startPlaying(QString* error)
{
    // The range goes first because setValue() clips to it. While the length is still 0 the bar
    // stays at 0, until tick() learns the length and widens the range.
    m_bar->setRange(0, int(m_player.length()));
    m_bar->setValue(int(m_player.position()));
    m_timer.start();
    showLength();
    return m_player.play(error);
}

void PlayerPage::showLength()
{
    // Both texts go into one arg() call, so a "%2" within a file name is left as it is.
    m_listGroup->setTitle(
        QStringLiteral("%1 (%2)").arg(m_player.fileName(), MinutesSeconds(m_player.length())));
    // The row of the file playing shows the length as it is now known.
    for (int i = 0; i < m_playlist->topLevelItemCount(); ++i) {
        // Rows are matched by path, so a file listed twice is updated in both rows. A length of 0
        // leaves the row's time alone.
        QTreeWidgetItem* row = m_playlist->topLevelItem(i);
        if (row->text(ColSong) == m_player.fileName() && m_player.length() > 0)
            row->setText(ColTime, MinutesSeconds(m_player.length()));
    }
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
    // The player is left alone: a file that is playing goes on to its end, where playNext() finds
    // no rows and stops the timer.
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
    // Uses sliderPosition() and not value(), because actionTriggered comes before the new position
    // has been passed on to value().
    if (m_player.isOpen())
        check(m_player.seek(m_bar->sliderPosition(), &error), error);
}

void PlayerPage::tick()
{
    // A length the file's head did not tell is known once the stream has measured it.
    if (m_player.update()) {
        m_bar->setRange(0, int(m_player.length()));
        showLength();
    }
    const qint64 position = m_player.position();
    // While the user holds the handle, it stays where the user has it.
    if (!m_bar->isSliderDown())
        m_bar->setValue(int(position));
    // Failure is tested before the end, and the two branches exclude each other, so a broken file
    // moves the list on once, not twice.
    if (m_player.isOpen() && !m_player.failure().isEmpty()) {
        skipFailed(m_player.fileName(), m_player.failure());
        playNext();
    } else if (m_player.isOpen() &&
               (m_player.atEnd() || (m_player.length() > 0 && position >= m_player.length()))) {
        playNext();
    }
    // The position is read anew, as playNext() may have put another file in the player.
    m_infoGroup->setTitle(QStringLiteral("(%1)").arg(MinutesSeconds(m_player.position())));
}

void PlayerPage::skipFailed(const QString& file, const QString& detail)
{
    statusBar()->setPanel(2, QStringLiteral("Не удалось воспроизвести «%1», следующий файл: %2")
                                 .arg(QFileInfo(file).fileName(), detail));
}

// The file has ended (or cannot be played): the next row, or the first after the last. A file
// that cannot be played is passed over with a line in the status bar, once round the list at most.
void PlayerPage::playNext()
{
    const int count = m_playlist->topLevelItemCount();
    if (count == 0) {
        m_timer.stop();
        return;
    }
    QTreeWidgetItem* current = m_playlist->currentItem();
    // Starts at the row after the selected one, or at the top when none is selected. The index may
    // equal count, which the remainder below wraps: after row 2 of 3 rows, counted from 0, 3 % 3
    // gives row 0.
    int index = current && current->isSelected() ? m_playlist->indexOfTopLevelItem(current) + 1 : 0;
    // The last try is the selected row itself, so a list of one file plays it over again.
    for (int tried = 0; tried < count; ++tried, ++index) {
        QTreeWidgetItem* next = m_playlist->topLevelItem(index % count);
        m_playlist->clearSelection();
        // The new row must be selected, for the next call counts on from it. Setting it here sends
        // no itemClicked, so openRow() does not open the file a second time.
        m_playlist->setCurrentItem(next);
        QString error;
        // The line of a file passed over stays until something else is said.
        if (m_player.open(next->text(ColSong), &error) && startPlaying(&error))
            return;
        skipFailed(next->text(ColSong), error);
    }
    // Nothing in the list plays: the player stops where it is.
    m_timer.stop();
    m_player.close();
    m_listGroup->setTitle(QString());
}

void PlayerPage::showNotice(const QString& text)
{
    statusBar()->setPanel(2, text);
}

void PlayerPage::refreshStatus()
{
    // Rows are numbered from 1, and an empty panel means no current row. The third panel is left
    // out, so notices and skipped files stay readable.
    QTreeWidgetItem* current = m_playlist->currentItem();
    statusBar()->setPanel(0, current ? QString::number(m_playlist->indexOfTopLevelItem(current) + 1)
                                     : QString());
    statusBar()->setPanel(1, QString::number(m_playlist->topLevelItemCount()));
}
