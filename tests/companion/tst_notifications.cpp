// SPDX-License-Identifier: GPL-3.0-or-later
// Reminders announced as "Звуковая система" chooses.
#include "companion/CompanionModule.h"
#include "companion/TTune_Event.h"
#include "platform/speech/SpeechOutput.h"
#include "support/RecordingServices.h"
#include "support/ScriptedPrompter.h"
#include "support/TestDataFolder.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QTest>

class TestNotifications : public QObject {
    Q_OBJECT

private slots:
    void reminderIsAnnouncedAsTheItemChosen_data();
    void reminderIsAnnouncedAsTheItemChosen();
    void settingsOpenTheDialog();
};

void TestNotifications::reminderIsAnnouncedAsTheItemChosen_data()
{
    QTest::addColumn<int>("system");
    QTest::addColumn<bool>("speech");
    QTest::addColumn<int>("beeps");
    QTest::addColumn<QStringList>("spoken");
    QTest::newRow("warning sound") << 0 << true << 2 << QStringList();
    QTest::newRow("standard sound: nothing") << 1 << true << 0 << QStringList();
    QTest::newRow("voice") << 2 << true << 0
                           << QStringList{QStringLiteral("обед"), QStringLiteral("звонок")};
    QTest::newRow("voice chosen, none installed: silent") << 2 << false << 0 << QStringList();
    QTest::newRow("external file: nothing") << 3 << true << 0 << QStringList();
}

void TestNotifications::reminderIsAnnouncedAsTheItemChosen()
{
    QFETCH(int, system);
    QFETCH(bool, speech);
    QFETCH(int, beeps);
    QFETCH(QStringList, spoken);
    TestDataFolder folder;
    SpeechOutput output(SpeechOutput::Sink::Capture);
    TTune_Event settings(folder.paths().IniFile, output);
    settings.soundSystem()->button(system)->click();
    Services services;
    RecordingWarningSound bell;
    RecordingSpeech voice;
    voice.available = speech;
    services.offer<WarningSoundService>(bell);
    services.offer<SpeechService>(voice);
    CompanionNotifications notifications(settings, services);
    notifications.AnnounceReminder(QStringLiteral("обед"));
    notifications.AnnounceReminder(QStringLiteral("звонок"));
    QCOMPARE(bell.played, beeps);
    QCOMPARE(voice.spoken, spoken);
}

void TestNotifications::settingsOpenTheDialog()
{
    TestDataFolder folder;
    SpeechOutput output(SpeechOutput::Sink::Capture);
    TTune_Event settings(folder.paths().IniFile, output);
    Services services;
    CompanionNotifications notifications(settings, services);
    ScriptedPrompter prompter;
    bool shown = false;
    prompter.answerDialog([&shown, &settings](QDialog& dialog) {
        shown = &dialog == &settings;
        return int(QDialog::Rejected);
    });
    QVERIFY(notifications.ShowNotificationSettings());
    QVERIFY(shown);
    QVERIFY(prompter.problems().isEmpty());
}

QTEST_MAIN(TestNotifications)
#include "tst_notifications.moc"
