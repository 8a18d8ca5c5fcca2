// SPDX-License-Identifier: GPL-3.0-or-later
#include "telephony/Tune_Answer.h"

#include "telephony/engine/WaveFile.h"
#include "ui/ToolButtons.h"
#include "ui/prompts/Prompter.h"

#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

struct WaveRow {
    const char* event;
    const char* file;
};

constexpr WaveRow kRows[] = {
    {"Здравствуйте! Автоответчик сломан, с вами говорит микроволновка. После сигнала оставьте "
     "ваше ссобщение.",
     "RecGreet.wav"},
    {"Привет мир!", "Welcome.wav"},
    {"Досвидания", "goodbye.wav"},
    {"Здравствуйте! Нажмите кнопку один чтобы оставить нам сообщении или кнопку два чтобы "
     "отправить факс",
     "greeting.wav"},
    {"Сигнал", "beep.wav"},
    {"Тест", "test.wav"},
};

} // namespace

Tune_Answer::Tune_Answer(const QString& waveFolder, QWidget* parent)
    : QDialog(parent)
    , m_waveFolder(waveFolder)
{
    setObjectName(QStringLiteral("Tune_Answer"));
    setWindowTitle(QStringLiteral("Answer"));
    setModal(true);

    auto* group = new QGroupBox(QStringLiteral("Программные события"), this);
    auto* toolbar = new QToolBar(group);
    const QList<QToolButton*> buttons =
        AddToolButtons(toolbar, {{"RecordButton", "media-record", "Записать"},
                                 {"PlayButton", "media-playback-start", "Прослушать"},
                                 {"StopButton", "media-playback-stop", "Остановить"},
                                 {"RotButton", "edit-clear", "Сбросить (записать тишину)"},
                                 {"ToolButton1", "window-close", "Закрыть"}});
    m_record = buttons[0];
    m_play = buttons[1];
    m_stop = buttons[2];
    m_reset = buttons[3];
    m_record->setCheckable(true);
    connect(m_record, &QToolButton::clicked, this, [this] {
        // The button shows pressed only while a recording runs.
        m_record->setChecked(m_recorder.isRecording());
        record();
    });
    connect(m_play, &QToolButton::clicked, this, &Tune_Answer::play);
    connect(m_stop, &QToolButton::clicked, this, &Tune_Answer::stop);
    connect(m_reset, &QToolButton::clicked, this, &Tune_Answer::reset);
    connect(buttons[4], &QToolButton::clicked, this, &QDialog::accept);
    m_stop->setEnabled(false);

    m_list = new QTreeWidget(group);
    m_list->setObjectName(QStringLiteral("EventWav"));
    m_list->setHeaderLabels({QStringLiteral("Event"), QStringLiteral("File")});
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    for (const WaveRow& row : kRows) {
        m_list->addTopLevelItem(
            new QTreeWidgetItem({QString::fromUtf8(row.event), QString::fromLatin1(row.file)}));
        m_list->topLevelItem(m_list->topLevelItemCount() - 1)
            ->setToolTip(0, QString::fromUtf8(row.event));
    }
    m_list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_list->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_list->header()->setStretchLastSection(false);

    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(toolbar);
    groupLayout->addWidget(m_list);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    resize(640, 300);
}

QString Tune_Answer::selectedPath() const
{
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    return selected.isEmpty() ? QString() : m_waveFolder + selected.first()->text(1);
}

void Tune_Answer::showError(const QString& text)
{
    Prompter::current().inform(text, QStringLiteral("Answer"), PromptIcon::Error, this);
}

void Tune_Answer::setPlayerButtons(bool idle)
{
    m_record->setEnabled(idle);
    m_play->setEnabled(idle);
    m_stop->setEnabled(!idle);
}

void Tune_Answer::record()
{
    const QString path = selectedPath();
    if (path.isEmpty() || m_recorder.isRecording())
        return;
    // The old sound goes first; until the new one is saved the file holds no sound, in the
    // line's format.
    QFile::remove(path);
    QString error;
    if (!WriteLineWave(path, {}, true, &error) || !m_recorder.start(&error)) {
        showError(error);
        return;
    }
    m_recording = path;
    m_record->setChecked(true);
    setPlayerButtons(false);
}

void Tune_Answer::play()
{
    const QString path = selectedPath();
    if (path.isEmpty())
        return;
    QString error;
    if (!m_player.play(path, &error)) {
        showError(error);
        return;
    }
    setPlayerButtons(false);
}

void Tune_Answer::stop()
{
    m_player.stop();
    if (m_record->isChecked()) {
        m_record->setChecked(false);
        QString error;
        if (!WriteLineWave(m_recording, m_recorder.stop(), true, &error))
            showError(error);
        m_recording.clear();
    }
    setPlayerButtons(true);
}

void Tune_Answer::reset()
{
    const QString path = selectedPath();
    if (path.isEmpty())
        return;
    m_record->setEnabled(false);
    m_play->setEnabled(false);
    m_reset->setEnabled(false);
    QFile::remove(path);
    QString error;
    // A recording of no length.
    if (!WriteLineWave(path, {}, true, &error))
        showError(error);
    m_record->setEnabled(true);
    m_play->setEnabled(true);
    m_reset->setEnabled(true);
}
