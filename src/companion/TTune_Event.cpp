// SPDX-License-Identifier: GPL-3.0-or-later
#include "companion/TTune_Event.h"

#include "companion/engine/SpeechOutput.h"
#include "platform/ini/IniFile.h"
#include "ui/ToolButtons.h"
#include "ui/prompts/Prompter.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kVoiceSection = QStringLiteral("SS1");
const QString kSoundSection = QStringLiteral("SOUND");
const char* const kVoiceLabels[] = {"Производитель", "Продукт", "Режим",  "Диктор",
                                    "Диалект",       "Стиль",   "Возраст"};

} // namespace

TTune_Event::TTune_Event(const QString& iniFile, SpeechOutput& speech, QWidget* parent)
    : QDialog(parent)
    , m_iniFile(iniFile)
    , m_speech(speech)
{
    setObjectName(QStringLiteral("TTune_Event"));
    setWindowTitle(QStringLiteral("Event"));
    setModal(true);

    auto* toolbar = new QToolBar(this);
    const QList<QToolButton*> buttons =
        AddToolButtons(toolbar, {{"CloseButton", "window-close", "Закрыть"},
                                 {"CancelButton", "dialog-cancel", "Отменить"},
                                 {"SaveButton", "document-save", "Сохранить"}});
    connect(buttons[0], &QToolButton::clicked, this, &QDialog::accept);
    connect(buttons[1], &QToolButton::clicked, this, &TTune_Event::cancelChanges);
    connect(buttons[2], &QToolButton::clicked, this, &TTune_Event::saveSettings);

    auto* systemGroup = new QGroupBox(QStringLiteral("Звуковая система"), this);
    systemGroup->setObjectName(QStringLiteral("SoundSystem"));
    auto* systemLayout = new QVBoxLayout(systemGroup);
    m_soundSystem = new QButtonGroup(this);
    const char* const systems[] = {"внутренний динамик", "стандартный звук Windows",
                                   "звуковой движок", "внешний файл"};
    for (int i = 0; i < 4; ++i) {
        auto* item = new QRadioButton(QString::fromUtf8(systems[i]), systemGroup);
        m_soundSystem->addButton(item, i);
        systemLayout->addWidget(item);
    }
    // The file of item 3, shown below it, with its chooser beside.
    auto* fileRow = new QHBoxLayout;
    m_soundFileBox = new QLineEdit(systemGroup);
    m_soundFileBox->setObjectName(QStringLiteral("SoundFile"));
    m_soundFileBox->setReadOnly(true);
    m_soundFileBox->setPlaceholderText(QStringLiteral("файл не выбран"));
    auto* chooseFile = new QToolButton(systemGroup);
    chooseFile->setObjectName(QStringLiteral("SoundFileButton"));
    chooseFile->setIcon(QIcon::fromTheme(QStringLiteral("document-open")));
    chooseFile->setToolTip(QStringLiteral("Выбрать звуковой файл"));
    connect(chooseFile, &QToolButton::clicked, this, &TTune_Event::chooseSoundFile);
    fileRow->addWidget(m_soundFileBox, 1);
    fileRow->addWidget(chooseFile);
    systemLayout->addLayout(fileRow);
    systemLayout->addStretch(1);
    // The reminders announce as the item chosen at that moment.
    connect(m_soundSystem, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (on)
            m_soundSystemInForce = id;
    });

    auto* engineGroup = new QGroupBox(QStringLiteral("Звуковой движок"), this);
    auto* engineLayout = new QVBoxLayout(engineGroup);
    m_talkEngine = new QComboBox(engineGroup);
    m_talkEngine->setObjectName(QStringLiteral("TalkEngine"));
    engineLayout->addWidget(m_talkEngine);
    auto slider = [engineGroup, engineLayout](const char* name, const QString& label, int max) {
        engineLayout->addWidget(new QLabel(label, engineGroup));
        auto* made = new QSlider(Qt::Horizontal, engineGroup);
        made->setObjectName(QString::fromLatin1(name));
        made->setRange(0, max);
        made->setSingleStep(1);
        made->setTickInterval(max / 10);
        made->setTickPosition(QSlider::TicksBelow);
        engineLayout->addWidget(made);
        return made;
    };
    m_talkSpeed = slider("TalkSpeed", QStringLiteral("Скорость речи"), 150);
    m_talkPitch = slider("TalkPitch", QStringLiteral("Тональность речи"), 200);
    auto* boxes = new QFormLayout;
    for (const char* label : kVoiceLabels) {
        auto* box = new QLineEdit(engineGroup);
        box->setReadOnly(true);
        m_voiceBoxes.insert(QString::fromUtf8(label), box);
        boxes->addRow(QString::fromUtf8(label), box);
    }
    engineLayout->addLayout(boxes);

    auto* columns = new QHBoxLayout;
    columns->addWidget(systemGroup);
    columns->addWidget(engineGroup, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(toolbar);
    layout->addLayout(columns);
    setFixedSize(sizeHint().expandedTo(QSize(551, 334)));

    connect(m_talkEngine, &QComboBox::currentIndexChanged, this, &TTune_Event::changeVoice);
    connect(m_talkSpeed, &QSlider::valueChanged, this, &TTune_Event::applySpeed);
    connect(m_talkPitch, &QSlider::valueChanged, this, &TTune_Event::applyPitch);
    const IniFile ini(m_iniFile);
    const int system = ini.readInteger(kSoundSection, QStringLiteral("SYSTEM"), 0);
    if (QAbstractButton* item = m_soundSystem->button(system))
        item->setChecked(true);
    m_soundSystemInForce = system;
    m_soundFile = ini.readString(kSoundSection, QStringLiteral("FILE"));
    m_soundFileBox->setText(m_soundFile);
}

void TTune_Event::loadVoices()
{
    // Starting the speech engine and reading its voices takes a noticeable moment, so it is
    // done when speech is first needed (a reminder, a reply, this dialog), not while the main
    // window comes up.
    if (m_voicesLoaded)
        return;
    m_voicesLoaded = true;
    // The voice for the run: the saved one (when none is saved or it is gone, the Russian one,
    // else the first), at the saved speed and pitch.
    QStringList voices;
    m_speech.SpeechEngineList(&voices);
    const IniFile ini(m_iniFile);
    const QSignalBlocker quiet(m_talkEngine);
    const QSignalBlocker quietSpeed(m_talkSpeed);
    const QSignalBlocker quietPitch(m_talkPitch);
    m_talkEngine->addItems(voices);
    if (voices.isEmpty()) {
        m_talkEngine->setEnabled(false);
        m_talkSpeed->setEnabled(false);
        m_talkPitch->setEnabled(false);
        return;
    }
    int position = ini.readInteger(kVoiceSection, QStringLiteral("ENGINE"), -1);
    if (position < 0 || position >= voices.size())
        position = std::max(0, m_speech.VoiceOfLanguage(QStringLiteral("ru")));
    m_talkEngine->setCurrentIndex(position);
    m_talkSpeed->setValue(ini.readInteger(kVoiceSection, QStringLiteral("SPEED"), 150 / 2));
    m_talkPitch->setValue(ini.readInteger(kVoiceSection, QStringLiteral("PITCH"), 200 / 2));
    changeVoice(position);
    applySpeed(m_talkSpeed->value());
    applyPitch(m_talkPitch->value());
}

bool TTune_Event::speechAvailable()
{
    loadVoices();
    return m_talkEngine->isEnabled();
}

void TTune_Event::changeVoice(int position)
{
    if (!m_speech.SelectSpeechEngine(position))
        return;
    const VoiceDescription& voice = *m_speech.currentVoice();
    const QString texts[] = {voice.maker,
                             voice.product,
                             voice.mode,
                             voice.speaker,
                             voice.dialect,
                             voice.style,
                             QString::number(voice.age)};
    for (int i = 0; i < 7; ++i)
        m_voiceBoxes.value(QString::fromUtf8(kVoiceLabels[i]))->setText(texts[i]);
}

void TTune_Event::applySpeed(int position)
{
    VoiceAttributes attributes;
    if (!m_speech.GetVoiceAttributes(&attributes))
        return;
    attributes.speed = quint32(position);
    m_speech.SetVoiceAttributes(attributes);
}

void TTune_Event::applyPitch(int position)
{
    VoiceAttributes attributes;
    if (!m_speech.GetVoiceAttributes(&attributes))
        return;
    attributes.pitch = quint16(position);
    m_speech.SetVoiceAttributes(attributes);
}

void TTune_Event::showEvent(QShowEvent* event)
{
    loadVoices();
    QDialog::showEvent(event);
    m_shownSpeed = m_talkSpeed->value();
    m_shownPitch = m_talkPitch->value();
    m_shownVoice = m_talkEngine->currentIndex();
    m_shownSystem = m_soundSystem->checkedId();
    m_shownSoundFile = m_soundFile;
}

void TTune_Event::chooseSoundFile()
{
    const QString path = Prompter::current().openFile(
        {QStringLiteral("Звуковой файл"), QFileInfo(m_soundFile).path(),
         QStringLiteral("Звуки (*.wav *.ogg *.oga);;Все файлы (*)"), this});
    if (path.isEmpty())
        return;
    m_soundFile = path;
    m_soundFileBox->setText(path);
    if (QAbstractButton* item = m_soundSystem->button(3))
        item->setChecked(true);
}

void TTune_Event::cancelChanges()
{
    // The voice first, so that the remembered speed and pitch go to it.
    if (m_talkEngine->currentIndex() != m_shownVoice)
        m_talkEngine->setCurrentIndex(m_shownVoice);
    m_talkSpeed->setValue(m_shownSpeed);
    m_talkPitch->setValue(m_shownPitch);
    applySpeed(m_shownSpeed);
    applyPitch(m_shownPitch);
    if (QAbstractButton* item = m_soundSystem->button(m_shownSystem))
        item->setChecked(true);
    m_soundFile = m_shownSoundFile;
    m_soundFileBox->setText(m_soundFile);
    reject();
}

void TTune_Event::saveSettings()
{
    IniFile ini(m_iniFile);
    QString error;
    const bool ok =
        ini.writeInteger(kVoiceSection, QStringLiteral("SPEED"), m_talkSpeed->value(), &error) &&
        ini.writeInteger(kVoiceSection, QStringLiteral("PITCH"), m_talkPitch->value(), &error) &&
        ini.writeInteger(kVoiceSection, QStringLiteral("ENGINE"), m_talkEngine->currentIndex(),
                         &error) &&
        ini.writeInteger(kSoundSection, QStringLiteral("SYSTEM"), m_soundSystem->checkedId(),
                         &error) &&
        ini.writeString(kSoundSection, QStringLiteral("FILE"), m_soundFile, &error);
    if (!ok) {
        Prompter::current().inform(error, windowTitle(), PromptIcon::Error, this);
        return;
    }
    accept();
}
