// SPDX-License-Identifier: GPL-3.0-or-later
#include "companion/TTune_Event.h"
#include "companion/engine/SpeechOutput.h"
#include "companion/engine/SpeechSettings.h"
#include "platform/ini/IniFile.h"
#include "support/TestDataFolder.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>
#include <QTest>
#include <QToolButton>

// The speech settings read from a data folder, the voice they choose and the dialog on them, as
// at start.
struct Event {
    Event(const QString& iniFile, SpeechOutput& speech)
        : settings(iniFile)
        , voice(settings, speech)
        , dialog(settings, voice, speech)
    {}
    // Members are built in the order they are declared, whatever the constructor's list says. The
    // voice is built from the settings and the dialog from both, so this order must stay.
    SpeechSettings settings;
    VoiceInForce voice;
    TTune_Event dialog;
};

class TestTuneEvent : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void firstStartTakesTheRussianVoiceAtNormalSpeech();
    void savedVoiceSpeedAndPitchAreInForceAfterARestart();
    void aVoiceThatIsGoneFallsBackToTheRussianOne();
    void cancelPutsEverythingBack();
    void saveWritesTheFourKeys();

private:
    int russian() const;
    VoiceAttributes attributes() const;

    std::unique_ptr<TestDataFolder> m_folder;
    SpeechOutput m_speech{SpeechOutput::Sink::Capture};
    QStringList m_voices;
};

// Qt Test runs this before each test. The data folder is new each time, while m_speech is one
// engine for the whole run and still has the voice of the test before.
void TestTuneEvent::init()
{
    m_folder = std::make_unique<TestDataFolder>();
    QVERIFY(m_speech.SpeechEngineList(&m_voices));
}

// Runs after a failed test too. The Event of a test is a local there, so it is gone before its
// folder is.
void TestTuneEvent::cleanup()
{
    m_folder.reset();
}

int TestTuneEvent::russian() const
{
    return int(m_voices.indexOf(QStringLiteral("Russian")));
}

// The result of the call is dropped, so a test makes sure of a voice in force before it relies on
// these values.
VoiceAttributes TestTuneEvent::attributes() const
{
    VoiceAttributes values;
    m_speech.GetVoiceAttributes(&values);
    return values;
}

void TestTuneEvent::firstStartTakesTheRussianVoiceAtNormalSpeech()
{
    // Nothing has been written to the ini file, so what follows are the defaults.
    Event event(m_folder->paths().IniFile, m_speech);
    TTune_Event& dialog = event.dialog;
    QVERIFY(event.voice.available());
    dialog.loadVoices();
    // Not the first of the list ("Afrikaans"): the program speaks Russian.
    QVERIFY(russian() > 0);
    // The box lists the voices in the engine's order, so a position in one is a position in the
    // other.
    QCOMPARE(dialog.talkEngine()->currentIndex(), russian());
    QCOMPARE(dialog.talkEngine()->count(), m_voices.size());
    // Half of the greatest speed of 150, as the pitch of 100 is half of its greatest, 200.
    QCOMPARE(dialog.talkSpeed()->value(), 75);
    QCOMPARE(dialog.talkPitch()->value(), 100);
    QCOMPARE(dialog.soundSystem()->checkedId(), 0);
    QCOMPARE(dialog.voiceBox(QStringLiteral("Режим"))->text(), QStringLiteral("Russian"));
    QCOMPARE(dialog.voiceBox(QStringLiteral("Производитель"))->text(), QStringLiteral("eSpeak NG"));
}

void TestTuneEvent::savedVoiceSpeedAndPitchAreInForceAfterARestart()
{
    // The keys are written before the Event is built, as a restart would find them.
    IniFile ini(m_folder->paths().IniFile);
    QVERIFY(ini.writeInteger(QStringLiteral("SS1"), QStringLiteral("ENGINE"), russian()));
    QVERIFY(ini.writeInteger(QStringLiteral("SS1"), QStringLiteral("SPEED"), 120));
    QVERIFY(ini.writeInteger(QStringLiteral("SS1"), QStringLiteral("PITCH"), 30));
    QVERIFY(ini.writeInteger(QStringLiteral("SOUND"), QStringLiteral("SYSTEM"), 2));
    Event event(m_folder->paths().IniFile, m_speech);
    TTune_Event& dialog = event.dialog;
    // Looked at before the voice is chosen and again afterwards: choosing it must leave the sound
    // system alone.
    QCOMPARE(event.settings.values().soundSystem, 2);
    QVERIFY(event.voice.available()); // the first need of speech chooses the voice
    QCOMPARE(m_speech.currentVoice()->mode, QStringLiteral("Russian"));
    QCOMPARE(attributes().speed, 120u);
    QCOMPARE(attributes().pitch, 30);
    QCOMPARE(event.settings.values().soundSystem, 2);
    QCOMPARE(dialog.voiceBox(QStringLiteral("Диалект"))->text(), QStringLiteral("ru"));
    QCOMPARE(dialog.voiceBox(QStringLiteral("Диктор"))->text(), m_speech.currentVoice()->speaker);
}

void TestTuneEvent::aVoiceThatIsGoneFallsBackToTheRussianOne()
{
    IniFile ini(m_folder->paths().IniFile);
    // Well past the end: with 100 voices the last position is 99 and the saved one is 105.
    QVERIFY(ini.writeInteger(QStringLiteral("SS1"), QStringLiteral("ENGINE"),
                             int(m_voices.size()) + 5));
    Event event(m_folder->paths().IniFile, m_speech);
    TTune_Event& dialog = event.dialog;
    dialog.loadVoices();
    QCOMPARE(dialog.talkEngine()->currentIndex(), russian());
    QCOMPARE(m_speech.currentVoice()->mode, QStringLiteral("Russian"));
}

void TestTuneEvent::cancelPutsEverythingBack()
{
    Event event(m_folder->paths().IniFile, m_speech);
    TTune_Event& dialog = event.dialog;
    dialog.show();
    // All four values are moved away from their defaults, so that the checks after Cancel cannot
    // pass merely because nothing changed.
    dialog.talkEngine()->setCurrentIndex(0);
    dialog.talkSpeed()->setValue(140);
    dialog.talkPitch()->setValue(10);
    // A click, as the user would make it; the id of the button is the value that ends up in the
    // settings.
    dialog.soundSystem()->button(2)->click();
    // The changes are in force at once, before anything is saved, which is why Cancel has
    // something to undo.
    QCOMPARE(m_speech.currentVoice()->mode, m_voices.first());
    QCOMPARE(attributes().speed, 140u);
    QCOMPARE(event.settings.values().soundSystem, 2);
    // The button is found by its object name, so renaming it in the dialog breaks this lookup.
    dialog.findChild<QToolButton*>(QStringLiteral("CancelButton"))->click();
    QVERIFY(!dialog.isVisible());
    // The voice is back in the engine itself, not only in the dialog's boxes.
    QCOMPARE(m_speech.currentVoice()->mode, QStringLiteral("Russian"));
    QCOMPARE(attributes().speed, 75u);
    QCOMPARE(attributes().pitch, 100);
    QCOMPARE(event.settings.values().soundSystem, 0);
    QVERIFY(!QFile::exists(m_folder->paths().IniFile)); // nothing was saved
}

void TestTuneEvent::saveWritesTheFourKeys()
{
    Event event(m_folder->paths().IniFile, m_speech);
    TTune_Event& dialog = event.dialog;
    dialog.show();
    dialog.talkEngine()->setCurrentIndex(russian());
    // Speed, pitch and sound system differ from their defaults of 75, 100 and 0, so the values
    // read back must come from this dialog.
    dialog.talkSpeed()->setValue(60);
    dialog.talkPitch()->setValue(150);
    dialog.soundSystem()->button(2)->click();
    dialog.findChild<QToolButton*>(QStringLiteral("SaveButton"))->click();
    // Opened only after the click, so that it reads what was saved.
    const IniFile ini(m_folder->paths().IniFile);
    // The fallback of -1 is none of the values set above, so a key that was not written fails the
    // comparison.
    QCOMPARE(ini.readInteger(QStringLiteral("SS1"), QStringLiteral("ENGINE"), -1), russian());
    QCOMPARE(ini.readInteger(QStringLiteral("SS1"), QStringLiteral("SPEED"), -1), 60);
    QCOMPARE(ini.readInteger(QStringLiteral("SS1"), QStringLiteral("PITCH"), -1), 150);
    QCOMPARE(ini.readInteger(QStringLiteral("SOUND"), QStringLiteral("SYSTEM"), -1), 2);
}

QTEST_MAIN(TestTuneEvent)
#include "tst_tuneevent.moc"
