// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/StationSearchWindow.h"

#include "media/StationResultsModel.h"
#include "media/engine/RadioDirectory.h"
#include "media/engine/StationIcons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

struct Choice {
    const char* text; // UTF-8
    const char* value;
};

const Choice kCodecs[] = {{"Любой", ""},  {"MP3", "MP3"},   {"AAC", "AAC"},  {"AAC+", "AAC+"},
                          {"OGG", "OGG"}, {"OPUS", "OPUS"}, {"FLAC", "FLAC"}};
const int kBitrates[] = {0, 64, 96, 128, 192, 256, 320};

QComboBox* MakeCombo(const char* name, bool editable, QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    combo->setEditable(editable);
    if (editable) {
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->lineEdit()->setClearButtonEnabled(true);
    }
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(12);
    return combo;
}

// The index of the item whose data is `value`, or -1.
int FindValue(const QComboBox* combo, const QVariant& value)
{
    return combo->findData(value);
}

} // namespace

StationSearchWindow::StationSearchWindow(DirectorySettings& settings, const QString& cacheFolder,
                                         QWidget* parent)
    : QDialog(parent)
    , m_directory(std::make_unique<RadioDirectory>(settings, cacheFolder))
{
    setObjectName(QStringLiteral("StationSearchWindow"));
    setWindowTitle(QStringLiteral("Найти станцию"));
    setModal(false);
    resize(960, 560);

    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("StationName"));
    m_name->setPlaceholderText(QStringLiteral("часть названия"));
    m_name->setClearButtonEnabled(true);
    m_tag = MakeCombo("StationTag", true, this);
    m_tag->lineEdit()->setPlaceholderText(QStringLiteral("jazz, rock, news…"));
    m_country = MakeCombo("StationCountry", false, this);
    m_country->addItem(QStringLiteral("Любая страна"), QString());
    m_language = MakeCombo("StationLanguage", true, this);
    m_language->lineEdit()->setPlaceholderText(QStringLiteral("любой (russian, english…)"));
    m_codec = MakeCombo("StationCodec", false, this);
    for (const Choice& codec : kCodecs)
        m_codec->addItem(QString::fromUtf8(codec.text), QString::fromLatin1(codec.value));
    m_bitrate = MakeCombo("StationBitrate", false, this);
    for (const int rate : kBitrates)
        m_bitrate->addItem(
            rate ? QStringLiteral("от %1 кбит/с").arg(rate) : QStringLiteral("любой"), rate);
    m_order = MakeCombo("StationOrder", false, this);
    m_order->addItem(QStringLiteral("по голосам"), int(StationQuery::Order::Votes));
    m_order->addItem(QStringLiteral("по популярности"), int(StationQuery::Order::Popularity));
    m_order->addItem(QStringLiteral("по названию"), int(StationQuery::Order::Name));
    m_hideBroken = new QCheckBox(QStringLiteral("Скрыть неработающие"), this);
    m_hideBroken->setObjectName(QStringLiteral("StationHideBroken"));
    m_hideBroken->setChecked(true);
    m_find = new QPushButton(QIcon::fromTheme(QStringLiteral("edit-find")), QStringLiteral("Найти"),
                             this);
    m_find->setObjectName(QStringLiteral("StationFind"));
    m_find->setDefault(true);
    m_russia = new QPushButton(QStringLiteral("Станции России"), this);
    m_russia->setObjectName(QStringLiteral("StationRussia"));
    m_russia->setToolTip(QStringLiteral("Станции из России на русском языке"));

    auto* criteria = new QGridLayout;
    const auto label = [this](const QString& text, QWidget* buddy) {
        auto* caption = new QLabel(text, this);
        caption->setBuddy(buddy);
        return caption;
    };
    criteria->addWidget(label(QStringLiteral("&Название:"), m_name), 0, 0);
    criteria->addWidget(m_name, 0, 1);
    criteria->addWidget(label(QStringLiteral("&Жанр:"), m_tag), 0, 2);
    criteria->addWidget(m_tag, 0, 3);
    criteria->addWidget(label(QStringLiteral("&Страна:"), m_country), 0, 4);
    criteria->addWidget(m_country, 0, 5);
    criteria->addWidget(label(QStringLiteral("&Язык:"), m_language), 0, 6);
    criteria->addWidget(m_language, 0, 7);
    criteria->addWidget(label(QStringLiteral("&Кодек:"), m_codec), 1, 0);
    criteria->addWidget(m_codec, 1, 1);
    criteria->addWidget(label(QStringLiteral("&Битрейт:"), m_bitrate), 1, 2);
    criteria->addWidget(m_bitrate, 1, 3);
    criteria->addWidget(label(QStringLiteral("&Порядок:"), m_order), 1, 4);
    criteria->addWidget(m_order, 1, 5);
    criteria->addWidget(m_hideBroken, 1, 6, 1, 2);
    auto* commands = new QHBoxLayout;
    commands->addWidget(m_find);
    commands->addWidget(m_russia);
    commands->addStretch(1);
    criteria->addLayout(commands, 2, 0, 1, 8);

    m_model = new StationResultsModel(this);
    m_model->setIcons(&m_directory->icons());
    m_model->setPaging([this] { return m_directory->canFetchMore(); },
                       [this] {
                           setStatus(QStringLiteral("Загружаются следующие станции…"));
                           m_directory->fetchMore();
                       });
    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("StationResults"));
    m_view->setModel(m_model);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setIconSize(QSize(StationIcons::kSide, StationIcons::kSide));
    m_view->verticalHeader()->setDefaultSectionSize(StationIcons::kSide + 4);
    m_view->verticalHeader()->hide();
    m_view->setWordWrap(false);
    m_view->horizontalHeader()->setStretchLastSection(false);
    m_view->setColumnWidth(StationResultsModel::Name, 280);
    m_view->setColumnWidth(StationResultsModel::Country, 140);
    m_view->setColumnWidth(StationResultsModel::Language, 110);
    m_view->setColumnWidth(StationResultsModel::Tags, 200);
    m_view->setColumnWidth(StationResultsModel::Codec, 60);
    m_view->setColumnWidth(StationResultsModel::Bitrate, 60);
    m_view->setColumnWidth(StationResultsModel::Votes, 70);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("StationStatus"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    m_listen = new QPushButton(QIcon::fromTheme(QStringLiteral("media-playback-start")),
                               QStringLiteral("Слушать"), this);
    m_listen->setObjectName(QStringLiteral("StationListen"));
    m_add = new QPushButton(QIcon::fromTheme(QStringLiteral("list-add")),
                            QStringLiteral("Добавить"), this);
    m_add->setObjectName(QStringLiteral("StationAdd"));
    m_add->setToolTip(QStringLiteral("Добавить станцию в список радиостанций"));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_status, 1);
    bottom->addWidget(m_listen);
    bottom->addWidget(m_add);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(criteria);
    layout->addWidget(m_view, 1);
    layout->addLayout(bottom);

    // Typing waits for a pause; a choice from a list searches at once.
    m_typing.setSingleShot(true);
    m_typing.setInterval(kTypingPauseMs);
    connect(&m_typing, &QTimer::timeout, this, &StationSearchWindow::search);
    const auto typed = [this] {
        if (!m_filling)
            m_typing.start();
    };
    connect(m_name, &QLineEdit::textEdited, this, typed);
    connect(m_tag->lineEdit(), &QLineEdit::textEdited, this, typed);
    connect(m_language->lineEdit(), &QLineEdit::textEdited, this, typed);
    // Enter in any box presses "Найти", the window's default button.
    for (QComboBox* combo : {m_tag, m_country, m_language, m_codec, m_bitrate, m_order}) {
        connect(combo, &QComboBox::activated, this, [this] {
            if (!m_filling)
                search();
        });
    }
    connect(m_hideBroken, &QCheckBox::toggled, this, [this] {
        if (!m_filling)
            search();
    });
    connect(m_find, &QPushButton::clicked, this, &StationSearchWindow::search);
    connect(m_russia, &QPushButton::clicked, this, &StationSearchWindow::searchRussian);
    connect(m_listen, &QPushButton::clicked, this, &StationSearchWindow::listen);
    connect(m_add, &QPushButton::clicked, this, &StationSearchWindow::add);
    connect(m_view, &QTableView::doubleClicked, this, &StationSearchWindow::listen);
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &StationSearchWindow::updateButtons);
    connect(m_model, &QAbstractItemModel::modelReset, this, &StationSearchWindow::updateButtons);

    connect(m_directory.get(), &RadioDirectory::searchStarted, this,
            [this] { setStatus(QStringLiteral("Поиск…")); });
    connect(m_directory.get(), &RadioDirectory::stationsArrived, this,
            &StationSearchWindow::stationsArrived);
    connect(m_directory.get(), &RadioDirectory::searchFailed, this,
            &StationSearchWindow::searchFailed);
    connect(m_directory.get(), &RadioDirectory::picksArrived, this,
            &StationSearchWindow::picksArrived);
    updateButtons();
}

// The icons go with the directory, before the list that shows them.
StationSearchWindow::~StationSearchWindow()
{
    m_model->setIcons(nullptr);
}

void StationSearchWindow::showWindow()
{
    if (!m_opened) {
        m_opened = true;
        CachedResults cached;
        if (m_directory->cachedResults(&cached)) {
            setQuery(cached.query);
            showCached(cached, {});
        } else {
            setStatus(QStringLiteral("Выберите жанр, страну или язык, или введите часть "
                                     "названия станции."));
        }
        m_directory->loadPickLists();
    }
    show();
    raise();
    activateWindow();
}

StationQuery StationSearchWindow::query() const
{
    StationQuery query;
    query.name = m_name->text().trimmed();
    query.tag = m_tag->currentText().trimmed();
    query.countryCode = m_country->currentData().toString();
    query.language = m_language->currentText().trimmed();
    query.codec = m_codec->currentData().toString();
    query.bitrateMin = m_bitrate->currentData().toInt();
    query.order = StationQuery::Order(m_order->currentData().toInt());
    query.hideBroken = m_hideBroken->isChecked();
    return query;
}

void StationSearchWindow::setQuery(const StationQuery& query)
{
    m_filling = true;
    m_name->setText(query.name);
    m_tag->setEditText(query.tag);
    int country = FindValue(m_country, query.countryCode);
    if (country < 0) {
        m_country->addItem(query.countryCode, query.countryCode);
        country = m_country->count() - 1;
    }
    m_country->setCurrentIndex(country);
    m_language->setEditText(query.language);
    m_codec->setCurrentIndex(std::max(0, FindValue(m_codec, query.codec)));
    m_bitrate->setCurrentIndex(std::max(0, FindValue(m_bitrate, query.bitrateMin)));
    m_order->setCurrentIndex(std::max(0, FindValue(m_order, int(query.order))));
    m_hideBroken->setChecked(query.hideBroken);
    m_filling = false;
}

void StationSearchWindow::search()
{
    m_typing.stop();
    // Enter in a list's box both picks its entry and presses "Найти": one search is enough.
    const StationQuery asked = query();
    if (m_directory->isSearching() && m_directory->query() == asked)
        return;
    m_directory->search(asked);
}

void StationSearchWindow::searchRussian()
{
    StationQuery russian = query();
    russian.countryCode = StationQuery::russian().countryCode;
    russian.language = StationQuery::russian().language;
    setQuery(russian);
    search();
}

void StationSearchWindow::setStatus(const QString& text)
{
    m_status->setText(text);
}

void StationSearchWindow::stationsArrived(const QList<DirectoryStation>& stations, bool firstPage)
{
    if (firstPage) {
        m_model->setStations(stations);
        if (!stations.isEmpty())
            m_view->scrollToTop();
    } else {
        m_model->appendStations(stations);
    }
    const int shown = m_model->rowCount();
    if (shown == 0)
        setStatus(QStringLiteral("Ничего не найдено: попробуйте убрать часть условий."));
    else if (m_directory->canFetchMore())
        setStatus(QStringLiteral("Найдено станций: %1 (прокрутите список вниз, чтобы увидеть "
                                 "ещё).")
                      .arg(shown));
    else
        setStatus(QStringLiteral("Найдено станций: %1.").arg(shown));
    updateButtons();
}

void StationSearchWindow::searchFailed(const QString& why, bool firstPage)
{
    // The stations shown stay; scrolling down again asks for the next ones again.
    if (!firstPage) {
        setStatus(QStringLiteral("Следующие станции не загрузились: %1.").arg(why));
        return;
    }
    // With nothing from the directory, what the cache had for the same search is the best
    // there is.
    CachedResults cached;
    if (m_directory->cachedResults(&cached) && cached.query == m_directory->query() &&
        !cached.stations.isEmpty()) {
        showCached(cached, why);
        return;
    }
    setStatus(QStringLiteral("Поиск не удался: %1.").arg(why));
}

void StationSearchWindow::showCached(const CachedResults& cached, const QString& why)
{
    // Shown already, they stay as they are, with the row chosen.
    if (m_model->stations() != cached.stations)
        m_model->setStations(cached.stations);
    const QString when =
        QLocale(QLocale::Russian)
            .toString(cached.saved.toLocalTime(), QStringLiteral("dd.MM.yyyy HH:mm"));
    if (why.isEmpty())
        setStatus(QStringLiteral("Результаты прошлого поиска от %1 (станций: %2).")
                      .arg(when)
                      .arg(cached.stations.size()));
    else
        setStatus(QStringLiteral("Каталог недоступен (%1). Показаны сохранённые результаты от %2.")
                      .arg(why, when));
    updateButtons();
}

void StationSearchWindow::picksArrived(PickKind kind, const QList<DirectoryPick>& picks)
{
    m_filling = true;
    switch (kind) {
    case PickKind::Countries: {
        const QString current = m_country->currentData().toString();
        QList<DirectoryPick> sorted;
        for (const DirectoryPick& pick : picks) {
            if (!pick.code.isEmpty())
                sorted << pick;
        }
        std::sort(sorted.begin(), sorted.end(), [](const DirectoryPick& a, const DirectoryPick& b) {
            return QString::localeAwareCompare(a.name, b.name) < 0;
        });
        m_country->clear();
        m_country->addItem(QStringLiteral("Любая страна"), QString());
        for (const DirectoryPick& pick : sorted) {
            m_country->addItem(QStringLiteral("%1 (%2)").arg(pick.name, pick.code), pick.code);
            m_country->setItemData(m_country->count() - 1,
                                   QStringLiteral("Станций: %1").arg(pick.stations),
                                   Qt::ToolTipRole);
        }
        int index = FindValue(m_country, current);
        if (index < 0) {
            m_country->addItem(current, current);
            index = m_country->count() - 1;
        }
        m_country->setCurrentIndex(index);
        break;
    }
    case PickKind::Languages:
    case PickKind::Tags: {
        QComboBox* combo = kind == PickKind::Languages ? m_language : m_tag;
        const QString current = combo->currentText();
        QList<DirectoryPick> sorted = picks;
        if (kind == PickKind::Languages)
            std::sort(sorted.begin(), sorted.end(),
                      [](const DirectoryPick& a, const DirectoryPick& b) {
                          return QString::localeAwareCompare(a.name, b.name) < 0;
                      });
        combo->clear();
        for (const DirectoryPick& pick : sorted) {
            combo->addItem(pick.name, pick.name);
            combo->setItemData(combo->count() - 1, QStringLiteral("Станций: %1").arg(pick.stations),
                               Qt::ToolTipRole);
        }
        combo->setEditText(current);
        break;
    }
    }
    m_filling = false;
}

const DirectoryStation* StationSearchWindow::currentStation() const
{
    return m_model->station(m_view->currentIndex().row());
}

void StationSearchWindow::updateButtons()
{
    const bool chosen = currentStation() != nullptr;
    m_listen->setEnabled(chosen);
    m_add->setEnabled(chosen);
}

void StationSearchWindow::listen()
{
    const DirectoryStation* station = currentStation();
    if (!station)
        return;
    const DirectoryStation chosen = *station;
    setStatus(QStringLiteral("Слушаем «%1».").arg(chosen.name));
    emit listenRequested(chosen);
    m_directory->countClick(chosen.uuid);
}

void StationSearchWindow::add()
{
    const DirectoryStation* station = currentStation();
    if (station)
        emit addRequested(*station);
}
