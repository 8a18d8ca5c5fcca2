// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/engine/DirectoryStations.h"

#include <QDialog>
#include <QTimer>

#include <memory>

class DirectorySettings;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class RadioDirectory;
class StationResultsModel;

// "Найти станцию": a search of the community directory of Internet radio beside the radio
// page. Name, tag, country, language, codec, least bit rate, order and broken stations hidden;
// the results as they come, a page at a time as the list is scrolled; "Слушать" plays the
// chosen station on the radio page, "Добавить" puts it into the page's station list. It opens
// with the last results and pick lists of the cache, so it works offline with what it had.
class StationSearchWindow : public QDialog {
    Q_OBJECT
public:
    StationSearchWindow(DirectorySettings& settings, const QString& cacheFolder,
                        QWidget* parent = nullptr);
    ~StationSearchWindow() override;

    // Shows the window; the first time with the cache's results and pick lists.
    void showWindow();
    void search();
    void searchRussian();
    void listen();
    void add();
    // A line for the user under the results.
    void setStatus(const QString& text);

    RadioDirectory& directory() { return *m_directory; }
    StationResultsModel& results() { return *m_model; }
    QTableView* resultsView() const { return m_view; }
    StationQuery query() const;
    void setQuery(const StationQuery& query);
    // The typed criteria wait this long for the next key before the search starts.
    static constexpr int kTypingPauseMs = 600;

signals:
    void listenRequested(const DirectoryStation& station);
    void addRequested(const DirectoryStation& station);

private:
    void stationsArrived(const QList<DirectoryStation>& stations, bool firstPage);
    void searchFailed(const QString& why, bool firstPage);
    void picksArrived(PickKind kind, const QList<DirectoryPick>& picks);
    void showCached(const CachedResults& cached, const QString& why);
    void updateButtons();
    const DirectoryStation* currentStation() const;

    std::unique_ptr<RadioDirectory> m_directory;
    StationResultsModel* m_model = nullptr;
    QLineEdit* m_name = nullptr;
    QComboBox* m_tag = nullptr;
    QComboBox* m_country = nullptr;
    QComboBox* m_language = nullptr;
    QComboBox* m_codec = nullptr;
    QComboBox* m_bitrate = nullptr;
    QComboBox* m_order = nullptr;
    QCheckBox* m_hideBroken = nullptr;
    QPushButton* m_find = nullptr;
    QPushButton* m_russia = nullptr;
    QTableView* m_view = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_listen = nullptr;
    QPushButton* m_add = nullptr;
    QTimer m_typing;
    bool m_opened = false;
    bool m_filling = false; // the fields are being set, not edited
};
