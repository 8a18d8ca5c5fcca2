// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/StationList.h"
#include "ui/PageFrame.h"

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QTableWidget;
class QToolButton;
class RadioTuner;

// The "Радио" page: the station grid kept in "dvorlin.fm", its two modes (browsing, editing in
// place), new, delete and save; listening to the current row's station, with the information
// lines and the proxy box.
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

    StationList m_stations;
    QString m_path;
    QTableWidget* m_grid = nullptr;
    QLabel* m_info[3] = {};
    QLineEdit* m_proxy = nullptr;
    QCheckBox* m_direct = nullptr;
    QToolButton* m_open = nullptr;
    QToolButton* m_close = nullptr;
    QToolButton* m_edit = nullptr;
    bool m_showing = false;
    std::function<void()> m_beep;
    std::unique_ptr<RadioTuner> m_tuner;
};
