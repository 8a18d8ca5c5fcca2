// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/IconTheme.h"

#include <QApplication>
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QStandardPaths>
#include <QToolBar>
#include <QWidget>

#include <cmath>

namespace {

QString& lightTheme()
{
    static QString theme;
    return theme;
}

double channel(double value)
{
    return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

} // namespace

void SetUpIconTheme()
{
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString& folder :
         QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                   QStandardPaths::LocateDirectory)) {
        if (!paths.contains(folder))
            paths << folder;
    }
    QIcon::setThemeSearchPaths(paths);
    QIcon::setFallbackThemeName(QStringLiteral("breeze"));
    if (QIcon::themeName().isEmpty())
        QIcon::setThemeName(QStringLiteral("breeze"));
    lightTheme() = QIcon::themeName();
}

double RelativeLuminance(const QColor& colour)
{
    const QColor rgb = colour.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) +
           0.0722 * channel(rgb.blueF());
}

double ContrastRatio(const QColor& a, const QColor& b)
{
    const double la = RelativeLuminance(a);
    const double lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QString LookStyleSheet(const QString& skinStyleSheet)
{
    // A skin gives checked buttons colours of its own; this shade shows them in any look.
    static const QString base = QStringLiteral(
        "QToolButton:checked { background-color: rgba(0, 0, 0, 45); border: 1px solid "
        "rgba(0, 0, 0, 90); border-radius: 3px; }\n");
    return base + skinStyleSheet;
}

void ApplyLook(const QString& skinStyleSheet)
{
    // Setting a style sheet polishes every widget again, even when it is the one in force.
    const QString sheet = LookStyleSheet(skinStyleSheet);
    if (qApp->styleSheet() == sheet)
        return;
    qApp->setStyleSheet(sheet);
    MatchIconsToLook();
}

void MatchIconsToLook()
{
    if (lightTheme().isEmpty())
        lightTheme() = QIcon::themeName().isEmpty() ? QStringLiteral("breeze") : QIcon::themeName();
    // An empty toolbar shows nothing but its background.
    QToolBar sample;
    sample.resize(64, 32);
    sample.ensurePolished();
    const QImage picture = sample.grab().toImage();
    const QColor background = picture.pixelColor(picture.width() / 2, picture.height() / 2);
    const bool dark = RelativeLuminance(background) < 0.18;
    const QString wanted = dark ? QStringLiteral("breeze-dark") : lightTheme();
    if (QIcon::themeName() == wanted)
        return;
    QIcon::setThemeName(wanted);
    // Icons are drawn anew from the theme in force.
    for (QWidget* widget : QApplication::allWidgets())
        widget->update();
}
