// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SkinsPage.h"

#include "platform/ini/IniFile.h"
#include "ui/IconTheme.h"
#include "ui/prompts/Prompter.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const QString kSection = QStringLiteral("SKINS");
} // namespace

SkinsPage::SkinsPage(const QString& skinsFolder, const QString& iniFile, QWidget* parent)
    : PageFrame(QStringLiteral("SkinsPage"), parent)
    , m_skinsFolder(skinsFolder)
    , m_iniFile(iniFile)
{
    auto* save = new QToolButton(toolBar());
    save->setObjectName(QStringLiteral("SkinsSaveButton"));
    save->setToolTip(QStringLiteral("Сохранить настройки"));
    save->setIcon(QIcon::fromTheme(QStringLiteral("document-save")));
    toolBar()->addWidget(save);
    connect(save, &QToolButton::clicked, this, [this] {
        QString error;
        if (!saveSettings(&error))
            Prompter::current().inform(error, QStringLiteral("MyDvorlin"), PromptIcon::Error, this);
    });

    m_switch = new QCheckBox(QStringLiteral("Управление"), this);
    m_switch->setObjectName(QStringLiteral("SkinSwitch"));
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("SkinList"));
    content()->addWidget(m_switch);
    content()->addWidget(m_list, 1);
    auto* background = new QGroupBox(QStringLiteral("Работа в фоне"), this);
    background->setObjectName(QStringLiteral("BackgroundGroup"));
    auto* form = new QFormLayout(background);
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    m_closeChoice = new QComboBox(background);
    m_closeChoice->setObjectName(QStringLiteral("CloseChoice"));
    // In the order of the choice's values.
    m_closeChoice->addItems({QStringLiteral("спрашивать"), QStringLiteral("оставаться в трее"),
                             QStringLiteral("выходить из программы")});
    m_closeChoice->setToolTip(QStringLiteral(
        "Что делать при закрытии окна, когда автоответчик включён и у рабочего стола есть трей"));
    form->addRow(QStringLiteral("Закрытие окна при включённом автоответчике:"), m_closeChoice);
    m_autostart = new QCheckBox(QStringLiteral("Запускать при входе в систему"), background);
    m_autostart->setObjectName(QStringLiteral("AutostartBox"));
    m_autostart->setToolTip(
        QStringLiteral("После входа в систему программа запускается в трее и отвечает на звонки"));
    form->addRow(m_autostart);
    background->setEnabled(false);
    content()->addWidget(background);
    m_videoLabel = new QLabel(this);
    m_videoLabel->setObjectName(QStringLiteral("VideoLabel"));
    content()->addWidget(m_videoLabel);
    connect(m_list, &QListWidget::itemClicked, this, &SkinsPage::chooseSkin);
    connect(m_switch, &QCheckBox::clicked, this, &SkinsPage::switchEngine);
}

void SkinsPage::showBackground(BackgroundSettings& settings, const AutostartEntry& autostart)
{
    m_background = &settings;
    m_autostartEntry = autostart;
    m_closeChoice->parentWidget()->setEnabled(true);
    m_closeChoice->setCurrentIndex(int(settings.closeChoice()));
    m_autostart->setChecked(autostart.present());
    connect(m_closeChoice, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_background->setCloseChoice(CloseChoice(index)); });
    connect(&settings, &BackgroundSettings::changed, this,
            [this] { m_closeChoice->setCurrentIndex(int(m_background->closeChoice())); });
    connect(m_autostart, &QCheckBox::clicked, this, [this](bool on) {
        QString error;
        if (!(on ? m_autostartEntry->write(&error) : m_autostartEntry->remove(&error))) {
            m_autostart->setChecked(m_autostartEntry->present());
            Prompter::current().inform(error, QStringLiteral("MyDvorlin"), PromptIcon::Error, this);
        }
    });
}

void SkinsPage::ShowVideoStatus(const QString& text)
{
    m_videoLabel->setText(text);
}

bool SkinsPage::engineOn() const
{
    return m_switch->isChecked();
}

void SkinsPage::loadSettings()
{
    const IniFile ini(m_iniFile);
    m_current = ini.readString(kSection, QStringLiteral("NAME"), QStringLiteral("Retro"));
    m_switch->setChecked(ini.readBool(kSection, QStringLiteral("CHECK"), true));

    m_skins = ListSkins(m_skinsFolder);
    m_list->clear();
    if (m_skins.isEmpty())
        m_list->addItem(QStringLiteral("No skins available"));
    for (const SkinInfo& skin : m_skins) {
        auto* item = new QListWidgetItem(skin.name, m_list);
        if (skin.name == m_current)
            m_list->setCurrentItem(item);
    }
    m_list->setEnabled(engineOn());
    applyLook();
}

bool SkinsPage::saveSettings(QString* error)
{
    IniFile ini(m_iniFile);
    return ini.writeString(kSection, QStringLiteral("NAME"), m_current, error) &&
           ini.writeBool(kSection, QStringLiteral("CHECK"), engineOn(), error) &&
           (!m_background || m_background->save(error));
}

void SkinsPage::chooseSkin(QListWidgetItem* item)
{
    if (!item || m_skins.isEmpty())
        return;
    m_current = item->text();
    applyLook();
}

void SkinsPage::switchEngine()
{
    m_list->setEnabled(engineOn());
    applyLook();
}

namespace {

// The style sheet of the named skin; a name that names no skin leaves the plain look, without
// a word.
QString SkinSheet(const QList<SkinInfo>& skins, const QString& name)
{
    for (const SkinInfo& skin : skins) {
        if (skin.name == name)
            return LoadSkinStyleSheet(skin);
    }
    return QString();
}

} // namespace

void SkinsPage::ApplyStoredLook(const QString& skinsFolder, const QString& iniFile)
{
    const IniFile ini(iniFile);
    if (!ini.readBool(kSection, QStringLiteral("CHECK"), true)) {
        ApplyLook(QString());
        return;
    }
    ApplyLook(SkinSheet(ListSkins(skinsFolder),
                        ini.readString(kSection, QStringLiteral("NAME"), QStringLiteral("Retro"))));
}

void SkinsPage::applyLook()
{
    ApplyLook(engineOn() ? SkinSheet(m_skins, m_current) : QString());
}
