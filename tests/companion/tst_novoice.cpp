// SPDX-License-Identifier: GPL-3.0-or-later
// A machine without any voice: the engine finds no voice data at all.
#include "companion/CompanionModule.h"
#include "companion/TTune_Event.h"
#include "companion/engine/SpeechOutput.h"
#include "companion/engine/SpeechSettings.h"
#include "support/RecordingServices.h"
#include "support/TestDataFolder.h"

#include <QAbstractButton>
#include <QButtonGroup>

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
    SpeechSettings settings(folder.paths().IniFile);
    VoiceInForce inForce(settings, speech);
    TTune_Event dialog(settings, inForce, speech);
    dialog.loadVoices();
    QVERIFY(!inForce.available());
    QVERIFY(!dialog.talkEngine()->isEnabled());
    QVERIFY(!dialog.talkSpeed()->isEnabled());
    QVERIFY(!dialog.talkPitch()->isEnabled());
    QVERIFY(!speech.Speak(QStringLiteral("тишина")));

    // A reminder set to be spoken is announced by nothing at all.
    CompanionSpeech voice(inForce, speech);
    QVERIFY(!voice.SpeechAvailable());
    Services services;
    services.offer<SpeechService>(voice);
    RecordingWarningSound bell;
    services.offer<WarningSoundService>(bell);
    CompanionNotifications notifications(settings, services);
    dialog.soundSystem()->button(2)->click();
    notifications.AnnounceReminder(QStringLiteral("обед"), QStringLiteral("12:00"), {});
    QCOMPARE(bell.played, 0);
}

QTEST_MAIN(TestNoVoice)
#include "tst_novoice.moc"
