// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/StationList.h"
#include "media/engine/RadioStream.h"
#include "ui/PageFrame.h"

#include <functional>
#include <memory>

class DirectorySettings;
class QCheckBox;
class QLabel;
class QLineEdit;
class QTableWidget;
class QToolButton;
class RadioTuner;
class StationSearchWindow;
struct DirectoryStation;

// The "Радио" page: the station grid kept in "dvorlin.fm", its two modes (browsing, editing in
// place), new, delete and save; listening to the current row's station, with the information
// lines and the proxy box; "Найти станцию", the search of the community directory, whose
// stations are listened to here and added to the grid.
class RadioPage : public PageFrame {
    Q_OBJECT
public:
    explicit RadioPage(QWidget* parent = nullptr);
    ~RadioPage() override;

    // Loads the station file when there is one; without it the grid keeps its first layout.
    void loadStations(const QString& path);
    bool saveStations();
    // The grid's current row, counting the title row as 0.
    int currentRow() const;
    void setCurrentRow(int row);
    void newRow();
    void deleteRow();
    // A row dragged from one place to another (station rows, counting from 1).
    void moveRow(int from, int to);
    void setEditing(bool editing);
    bool isEditing() const;

    // Connects to the current row's station on a worker of its own; a beep while the last Open
    // is still connecting.
    void openStation();
    void closeStation();
    // Listens to an address that is not (or not yet) in the grid, as Open does.
    void listenTo(const QString& address);
    // The proxy the streams go through (and the directory's requests).
    RadioProxy proxy() const;

    // Where the station search asks and keeps its cache; without it "Найти станцию" is off.
    void setDirectory(DirectorySettings* settings, const QString& cacheFolder);
    // Opens the station search window, made at its first use.
    void openSearch();
    // Adds a station found by the search after the last one, and saves the list as Save does;
    // false, with the reason in *why, when it is not added (already there, not a stream).
    bool addStation(const QString& name, const QString& address, QString* why);
    StationSearchWindow* searchWindow() const { return m_search; }
    QToolButton* findButton() const { return m_find; }
    // How the page sounds a refusal (tests count the beeps).
    void setBeep(std::function<void()> beep) { m_beep = std::move(beep); }
    RadioTuner* tuner() const { return m_tuner.get(); }

    const StationList& stations() const { return m_stations; }
    QTableWidget* grid() const { return m_grid; }
    QLabel* infoLine(int line) const { return m_info[line]; }
    QLineEdit* proxyBox() const { return m_proxy; }
    QCheckBox* directConnection() const { return m_direct; }
    QToolButton* openButton() const { return m_open; }
    QToolButton* closeButton() const { return m_close; }

    void refreshStatus() override;

private:
    void showStations();
    void showUpdate(int code, const QString& value);
    void updateFindButton();
    void added(const DirectoryStation& station);

    StationList m_stations;
    QString m_path;
    QTableWidget* m_grid = nullptr;
    QLabel* m_info[3] = {};
    QLineEdit* m_proxy = nullptr;
    QCheckBox* m_direct = nullptr;
    QToolButton* m_open = nullptr;
    QToolButton* m_close = nullptr;
    QToolButton* m_edit = nullptr;
    QToolButton* m_find = nullptr;
    DirectorySettings* m_directory = nullptr;
    QString m_cacheFolder;
    StationSearchWindow* m_search = nullptr;
    bool m_showing = false;
    std::function<void()> m_beep;
    std::unique_ptr<RadioTuner> m_tuner;
};
