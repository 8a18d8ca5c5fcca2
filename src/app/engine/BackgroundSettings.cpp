// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/engine/BackgroundSettings.h"

#include "platform/ini/IniFile.h"

namespace {
const QString kSection = QStringLiteral("TRAY");
const QString kClose = QStringLiteral("CLOSE");
} // namespace

BackgroundSettings::BackgroundSettings(QString iniFile, QObject* parent)
    : QObject(parent)
    , m_iniFile(std::move(iniFile))
{
    const int close = IniFile(m_iniFile).readInteger(kSection, kClose, 0);
    // An unknown value asks, as a missing one does.
    if (close == int(CloseChoice::Tray) || close == int(CloseChoice::Quit))
        m_close = CloseChoice(close);
}

void BackgroundSettings::setCloseChoice(CloseChoice choice)
{
    if (choice == m_close)
        return;
    m_close = choice;
    emit changed();
}

bool BackgroundSettings::save(QString* error) const
{
    return IniFile(m_iniFile).writeInteger(kSection, kClose, int(m_close), error);
}
