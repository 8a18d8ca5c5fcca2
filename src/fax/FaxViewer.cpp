// SPDX-License-Identifier: GPL-3.0-or-later
#include "fax/FaxViewer.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>

// Displays one page of a loaded fax file. The setters change the page, zoom, rotation or selection
// and then call render, which draws what shownPage builds from that state. Zoom and rotation
// outlast a change of page or file, while the selection is dropped. Pages count from 1 for callers
// and from 0 in m_active.
FaxViewer::FaxViewer(QWidget* parent)
    : QScrollArea(parent)
{
    setObjectName(QStringLiteral("FaxViewer"));
    m_canvas = new QLabel(this);
    m_canvas->setAlignment(Qt::AlignCenter);
    setWidget(m_canvas);
    setWidgetResizable(true);
    setAlignment(Qt::AlignCenter);
}

bool FaxViewer::setFileName(const QString& path, QString* error)
{
    // Read into a local list first, so a file that fails to load leaves the old one shown.
    QList<FaxPageImage> pages;
    if (!path.isEmpty() && !ReadFaxFile(path, &pages, error))
        return false;
    m_fileName = path;
    m_pages = pages;
    m_active = 0;
    m_selected = false;
    render();
    emit pageChanged();
    return true;
}

void FaxViewer::setActivePage(int page)
{
    if (page < 1 || page > pageCount() || page == m_active + 1)
        return;
    m_active = page - 1;
    m_selected = false;
    render();
    emit pageChanged();
}

int FaxViewer::pageFlags() const
{
    return m_pages.isEmpty() ? 0 : m_pages.at(m_active).flags();
}

void FaxViewer::setZoom(int percent)
{
    m_zoom = percent;
    render();
}

void FaxViewer::setRotation(int quarterTurns)
{
    // Keeps the turn within 0 to 3: 5 becomes 1 and -1 becomes 3.
    m_rotation = quarterTurns & 3;
    render();
}

void FaxViewer::selectAll()
{
    if (m_pages.isEmpty())
        return;
    m_selected = true;
    render();
}

bool FaxViewer::copy()
{
    if (!m_selected)
        return false;
    // The selection tint is added in render only, so the copied image is without it.
    QGuiApplication::clipboard()->setImage(shownPage());
    return true;
}

QImage FaxViewer::shownPage() const
{
    if (m_pages.isEmpty())
        return QImage();
    const FaxPageImage& page = m_pages.at(m_active);
    const int width = std::max(1, page.image.width() * m_zoom / 100);
    // A standard-resolution page of 1728 x 1100 at 50% becomes 864 x 1100. At least one pixel is
    // kept each way, since scaling to zero gives a null image.
    const int height =
        std::max(1, page.image.height() * (page.highResolution ? 1 : 2) * m_zoom / 100);
    QImage shown = page.image.convertToFormat(QImage::Format_Grayscale8)
                       .scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return shown.transformed(QTransform().rotate(90.0 * m_rotation));
}

void FaxViewer::render()
{
    if (m_pages.isEmpty()) {
        m_canvas->setPixmap(QPixmap());
        return;
    }
    QPixmap pixmap = QPixmap::fromImage(shownPage());
    if (m_selected) {
        // A selected page is shown tinted, as selected text is.
        QPainter painter(&pixmap);
        QColor tint = palette().color(QPalette::Highlight);
        tint.setAlpha(60);
        painter.fillRect(pixmap.rect(), tint);
    }
    m_canvas->setPixmap(pixmap);
}

void FaxViewer::mouseDoubleClickEvent(QMouseEvent* event)
{
    QScrollArea::mouseDoubleClickEvent(event);
    emit doubleClicked();
}
