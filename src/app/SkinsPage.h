// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/SkinCatalog.h"
#include "app/engine/AutostartEntry.h"
#include "app/engine/BackgroundSettings.h"
#include "core/Services.h"
#include "ui/PageFrame.h"

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;

// The "Скин`ы" page: the skins found in Skins/, the switch "Управление" that turns skins on
// and off, and the button that saves both choices. The camera's status texts show at its foot.
class SkinsPage : public PageFrame, public VideoStatusService {
    Q_OBJECT
public:
    SkinsPage(const QString& skinsFolder, const QString& iniFile, QWidget* parent = nullptr);

    // Reads SKINS NAME and CHECK, fills the list and puts the look in force.
    void loadSettings();
    // The look the settings choose, put in force before any page is made, so that the pages
    // are polished once, in that look.
    static void ApplyStoredLook(const QString& skinsFolder, const QString& iniFile);
    // Writes SKINS NAME and CHECK; false with the reason when the file cannot be written.
    bool saveSettings(QString* error = nullptr);

    const QString& currentSkin() const { return m_current; }
    bool engineOn() const;
    QListWidget* skinList() const { return m_list; }
    QCheckBox* engineSwitch() const { return m_switch; }
    QLabel* videoLabel() const { return m_videoLabel; }

    // The group "Работа в фоне": what closing the window does while the machine answers (in
    // force at once, written by the save button) and the start at login (the autostart entry
    // written or removed at once).
    void showBackground(BackgroundSettings& settings, const AutostartEntry& autostart);
    QComboBox* closeChoiceBox() const { return m_closeChoice; }
    QCheckBox* autostartBox() const { return m_autostart; }

    void ShowVideoStatus(const QString& text) override;

private:
    void applyLook();
    void chooseSkin(QListWidgetItem* item);
    void switchEngine();

    QString m_skinsFolder;
    QString m_iniFile;
    QList<SkinInfo> m_skins;
    QString m_current;
    QListWidget* m_list = nullptr;
    QCheckBox* m_switch = nullptr;
    QLabel* m_videoLabel = nullptr;
    BackgroundSettings* m_background = nullptr;
    std::optional<AutostartEntry> m_autostartEntry;
    QComboBox* m_closeChoice = nullptr;
    QCheckBox* m_autostart = nullptr;
};
