// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/TInfoStart.h"

#include "platform/files/FileUtil.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QSvgRenderer>

// The splash picture is built into the program; a static library needs its resources named.
static void initSplashResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(shell);
        return true;
    }();
    Q_UNUSED(done);
}

TInfoStart::TInfoStart(const QString& linkAddress, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    initSplashResources();
    setObjectName(QStringLiteral("TInfoStart"));
    setFixedSize(350, 295);
    setWindowOpacity(240.0 / 255.0);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    auto* link = new QLabel(this);
    link->setObjectName(QStringLiteral("SiteLink"));
    link->setText(QStringLiteral("<a href=\"%1\" style=\"color:#d8f5d0\">%1</a>")
                      .arg(linkAddress.toHtmlEscaped()));
    link->setTextFormat(Qt::RichText);
    link->setAlignment(Qt::AlignCenter);
    // The splash is its picture whatever the skin: no skin's background behind the link.
    link->setStyleSheet(QStringLiteral("QLabel { background: transparent; border: none; }"));
    link->setGeometry(0, 255, 350, 24);
    connect(link, &QLabel::linkActivated, this,
            [](const QString& address) { OpenDocument(address); });

    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &TInfoStart::timeUp);
    m_timer.start(kMinimumMs);
}

void TInfoStart::timeUp()
{
    m_timer.stop();
    if (m_timeUp)
        return;
    m_timeUp = true;
    emit closable();
}

void TInfoStart::closeEvent(QCloseEvent* event)
{
    if (m_timeUp)
        event->accept();
    else
        event->ignore();
}

void TInfoStart::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The outline: a rectangle with rounded corners (corner ellipse 40 x 40).
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()), 20, 20);
    setMask(QRegion(outline.toFillPolygon().toPolygon()));
}

void TInfoStart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QSvgRenderer picture(QStringLiteral(":/mydvorlin/splash.svg"));
    picture.render(&painter, QRectF(rect()));

    // The title in large green lettering with a raised, three-dimensional edge.
    QFont font(QStringLiteral("DejaVu Serif"), 30, QFont::Bold);
    painter.setFont(font);
    const QRect titleArea(0, 150, width(), 60);
    const QString title = QStringLiteral("The Dvorlin");
    for (int depth = 5; depth >= 1; --depth) {
        painter.setPen(QColor(10, 60 + depth * 8, 20));
        painter.drawText(titleArea.translated(depth, depth), Qt::AlignCenter, title);
    }
    painter.setPen(QColor(210, 255, 190));
    painter.drawText(titleArea.translated(-1, -1), Qt::AlignCenter, title);
    painter.setPen(QColor(60, 200, 70));
    painter.drawText(titleArea, Qt::AlignCenter, title);
}
