// SPDX-License-Identifier: GPL-3.0-or-later
// A machine without any voice: the engine finds no voice data at all.
#include "companion/TTune_Event.h"
#include "organizer/Reminders.h"
#include "platform/clock/Clock.h"
#include "platform/speech/SpeechOutput.h"
#include "shell/core/AppState.h"
#include "support/TestDataFolder.h"

#include <QComboBox>
#include <QDir>
#include <QSlider>
#include <QTest>

class TestNoVoice : public QObject {
    Q_OBJECT

private slots:
    void controlsAreDisabledAndNothingSpeaks();
};

void TestNoVoice::controlsAreDisabledAndNothingSpeaks()
{
    TestDataFolder folder;
    // A voice data folder that is there but empty.
    QVERIFY(QDir().mkpath(folder.filePath(QStringLiteral("none/espeak-ng-data"))));
    SpeechOutput speech(SpeechOutput::Sink::Capture, folder.filePath(QStringLiteral("none")));
    AppState state(folder.paths(), folder.filePath(QStringLiteral("key")));
    TTune_Event dialog(state, speech);
    QVERIFY(!dialog.speechAvailable());
    QVERIFY(!dialog.talkEngine()->isEnabled());
    QVERIFY(!dialog.talkSpeed()->isEnabled());
    QVERIFY(!dialog.talkPitch()->isEnabled());
    QVERIFY(!speech.Speak(QStringLiteral("тишина")));

    // A reminder set to be spoken is removed silently.
    state.SoundSystem = 2;
    QStringList spoken;
    state.SpeechAvailable = [&dialog] {
        return dialog.speechAvailable();
    };
    state.Speak = [&spoken](const QString& text) {
        spoken << text;
    };
    ManualClock clock(QDateTime(QDate(2026, 12, 15), QTime(11, 30)));
    Clock* previous = Clock::install(&clock);
    state.ReminderList = {QStringLiteral("202612151130") + QStringLiteral("обед")};
    AnnounceDueReminders(state);
    Clock::install(previous);
    QVERIFY(spoken.isEmpty());
    QVERIFY(state.ReminderList.isEmpty());
}

QTEST_MAIN(TestNoVoice)
#include "tst_novoice.moc"
