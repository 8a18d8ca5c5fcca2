// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/StationList.h"
#include "ui/PageFrame.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QTableWidget;
class QToolButton;

// The "Радио" page: the station grid kept in "dvorlin.fm", its two modes (browsing, editing in
// place), new, delete and save; the information lines and the proxy box.
class RadioPage : public PageFrame {
    Q_OBJECT
public:
    explicit RadioPage(QWidget* parent = nullptr);

    // Loads the station file when there is one; without it the grid keeps its first layout.
    void loadStations(const QString& path);
    bool saveStations();
    // The grid's current row, counting the title row as 0.
    int currentRow() const;
    void setCurrentRow(int row);
    void newRow();
    void deleteRow();
    void setEditing(bool editing);
    bool isEditing() const;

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
};
