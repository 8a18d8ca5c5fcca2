// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "fax/engine/FaxImages.h"

#include <QScrollArea>

#include <optional>

// The fax file shown on the fax page: one page at a time, at a zoom and a rotation.
class FaxViewer : public QScrollArea {
    Q_OBJECT
public:
    explicit FaxViewer(QWidget* parent = nullptr);

    // Loads the file ("" empties the viewer); false with the reason when it cannot be shown.
    bool setFileName(const QString& path, QString* error);
    const QString& fileName() const { return m_fileName; }
    int pageCount() const { return int(m_pages.size()); }
    // 1 for the first page; 0 when no file is loaded.
    int activePage() const { return m_pages.isEmpty() ? 0 : m_active + 1; }
    void setActivePage(int page);
    int pageFlags() const;
    // 100: one pixel of the page for one on the screen (fine lines; standard-resolution pages
    // are drawn at twice their height so that they keep their proportions).
    void setZoom(int percent);
    int zoom() const { return m_zoom; }
    // 0, 1, 2, 3: 0°, 90°, 180°, 270° clockwise.
    void setRotation(int quarterTurns);
    int rotation() const { return m_rotation; }
    void selectAll();
    bool hasSelection() const { return m_selected; }
    // The page as shown goes to the clipboard; false when nothing is selected.
    bool copy();
    // The page as shown (for tests and the clipboard).
    QImage shownPage() const;

signals:
    void pageChanged();
    void doubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void render();

    QString m_fileName;
    QList<FaxPageImage> m_pages;
    int m_active = 0;
    int m_zoom = 100;
    int m_rotation = 0;
    bool m_selected = false;
    class QLabel* m_canvas = nullptr;
};
