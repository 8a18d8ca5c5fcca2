// SPDX-License-Identifier: GPL-3.0-or-later
#include "companion/TTune_Event.h"

#include "companion/engine/SpeechOutput.h"
#include "companion/engine/SpeechSettings.h"
#include "ui/prompts/Prompter.h"

#include <QButtonGroup>
#include <QCheckBox>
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
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const char* const kVoiceLabels[] = {"Производитель", "Продукт", "Режим",  "Диктор",
                                    "Диалект",       "Стиль",   "Возраст"};

} // namespace

TTune_Event::TTune_Event(SpeechSettings& settings, VoiceInForce& voice, SpeechOutput& speech,
                         QWidget* parent)
    : SettingsDialog(settings, {}, parent)
    , m_settings(settings)
    , m_voice(voice)
    , m_speech(speech)
{
    setObjectName(QStringLiteral("TTune_Event"));
    setWindowTitle(QStringLiteral("Event"));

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

    // The contacts' birthdays, told by the voice on the morning of their day.
    auto* birthdayGroup = new QGroupBox(QStringLiteral("Дни рождения"), this);
    auto* birthdayLayout = new QVBoxLayout(birthdayGroup);
    m_birthdays = new QCheckBox(QStringLiteral("Объявлять дни рождения контактов"), birthdayGroup);
    m_birthdays->setObjectName(QStringLiteral("Birthdays"));
    m_birthdays->setToolTip(QStringLiteral("Утром в день рождения голос скажет, например: "
                                           "«Сегодня день рождения: Иван Петров, 40 лет»"));
    birthdayLayout->addWidget(m_birthdays);
    auto* timeRow = new QHBoxLayout;
    timeRow->addWidget(new QLabel(QStringLiteral("начиная с"), birthdayGroup));
    m_birthdayTime = new QTimeEdit(birthdayGroup);
    m_birthdayTime->setObjectName(QStringLiteral("BirthdayTime"));
    m_birthdayTime->setDisplayFormat(QStringLiteral("HH:mm"));
    timeRow->addWidget(m_birthdayTime);
    timeRow->addStretch(1);
    birthdayLayout->addLayout(timeRow);
    auto* leftColumn = new QVBoxLayout;
    leftColumn->addWidget(systemGroup, 1);
    leftColumn->addWidget(birthdayGroup);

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
    columns->addLayout(leftColumn);
    columns->addWidget(engineGroup, 1);
    auto* layout = new QVBoxLayout(this);
    placeToolBar(layout);
    layout->addLayout(columns);
    setFixedSize(sizeHint().expandedTo(QSize(551, 334)));

    showValues();

    // Each choice is in force at once: the reminders announce as the item chosen at that
    // moment, the voice speaks at the speed and pitch shown.
    connect(m_soundSystem, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (on)
            m_settings.change([id](SpeechValues& values) { values.soundSystem = id; });
    });
    connect(m_talkEngine, &QComboBox::currentIndexChanged, this, [this](int position) {
        if (position >= 0)
            m_settings.change([position](SpeechValues& values) { values.voice = position; });
    });
    connect(m_talkSpeed, &QSlider::valueChanged, this, [this](int position) {
        m_settings.change([position](SpeechValues& values) { values.speed = position; });
    });
    connect(m_talkPitch, &QSlider::valueChanged, this, [this](int position) {
        m_settings.change([position](SpeechValues& values) { values.pitch = position; });
    });
    connect(&m_voice, &VoiceInForce::voiceChosen, this, &TTune_Event::describeVoice);
    connect(m_birthdays, &QCheckBox::toggled, this, [this](bool on) {
        m_birthdayTime->setEnabled(on);
        m_settings.change([on](SpeechValues& values) { values.birthdays = on; });
    });
    connect(m_birthdayTime, &QTimeEdit::timeChanged, this, [this](const QTime& time) {
        m_settings.change([time](SpeechValues& values) { values.birthdayTime = time; });
    });
}

void TTune_Event::loadVoices()
{
    m_voice.load();
    if (m_talkEngine->count() > 0 || !m_talkEngine->isEnabled())
        return;
    const QStringList& voices = m_voice.voices();
    if (voices.isEmpty()) {
        m_talkEngine->setEnabled(false);
        m_talkSpeed->setEnabled(false);
        m_talkPitch->setEnabled(false);
        return;
    }
    {
        // Filling the list chooses no voice.
        const QSignalBlocker quiet(m_talkEngine);
        m_talkEngine->addItems(voices);
    }
    showValues();
    describeVoice();
}

void TTune_Event::describeVoice()
{
    if (!m_speech.currentVoice())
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

void TTune_Event::showValues()
{
    const SpeechValues& values = m_settings.values();
    ShowChoice(m_soundSystem, values.soundSystem);
    ShowText(m_soundFileBox, values.soundFile);
    if (m_talkEngine->count() > 0 && m_talkEngine->currentIndex() != values.voice)
        m_talkEngine->setCurrentIndex(values.voice);
    if (m_talkSpeed->value() != values.speed)
        m_talkSpeed->setValue(values.speed);
    if (m_talkPitch->value() != values.pitch)
        m_talkPitch->setValue(values.pitch);
    if (m_birthdays->isChecked() != values.birthdays)
        m_birthdays->setChecked(values.birthdays);
    m_birthdayTime->setEnabled(values.birthdays);
    if (m_birthdayTime->time() != values.birthdayTime)
        m_birthdayTime->setTime(values.birthdayTime);
}

void TTune_Event::showEvent(QShowEvent* event)
{
    // The voice chosen for the run first: what was in force when the dialog came up is it.
    loadVoices();
    SettingsDialog::showEvent(event);
}

void TTune_Event::chooseSoundFile()
{
    const QString path = Prompter::current().openFile(
        {QStringLiteral("Звуковой файл"), QFileInfo(m_settings.values().soundFile).path(),
         QStringLiteral("Звуки (*.wav *.ogg *.oga);;Все файлы (*)"), this});
    if (path.isEmpty())
        return;
    m_settings.change([&path](SpeechValues& values) {
        values.soundFile = path;
        values.soundSystem = 3;
    });
}
