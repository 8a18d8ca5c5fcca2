// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Services.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QProcess;

// What the remote voice needs from the answering machine and the rest of the program.
struct RemoteVoiceHooks {
    // Plays a wave to the caller through the call's line, done(whole) once it has ended; false
    // when the line would not play it.
    std::function<bool(const QString&, std::function<void(bool whole)>)> play =
        [](const QString&, std::function<void(bool)>) {
            return false;
        };
    // Whether the call may hear the voice now (not while a message is being recorded, nor while
    // the machine plays a wave of its own).
    std::function<bool()> mayPlay = [] {
        return true;
    };
    std::function<void(const QString&)> status = [](const QString&) {
    };
    // A failure, when nobody may be at the computer: never a box.
    std::function<void(const QString&)> report = [](const QString&) {
    };
    // The pad: what key n switches (empty: no label) and how its output stands, as its device
    // reports it.
    std::function<QString(int)> padLabel = [](int) {
        return QString();
    };
    std::function<PadOutputState(int)> padState = [](int) {
        return PadOutputState::Unknown;
    };
    // How the camera's guard stands, in words; empty without a guard.
    std::function<QString()> guardState = [] {
        return QString();
    };
};

// The voice the owner hears when phoning home, after the telephone password: how many new
// messages there are, each switch of an output confirmed with its label and the state its device
// reports ("нет ответа" when it did not confirm in time, "недоступно" when it is out of reach), the
// new messages played one after the other (each announced by its caller and time, and marked heard
// once played), and the state of every output. Phrases are made by eSpeak NG in a process of
// its own, so nothing of it runs on the user-interface thread, and they reach the caller one
// after the other, after whatever the machine itself plays. A key of the caller stops what is
// playing and what was still to come.
class RemoteVoice : public QObject {
    Q_OBJECT
public:
    explicit RemoteVoice(RemoteVoiceHooks hooks, QObject* parent = nullptr);
    ~RemoteVoice() override;

    // The speech program ("espeak-ng" unless set) and its voice.
    void setProgram(const QString& program) { m_program = program; }
    void setMessagesFolder(const QString& folder) { m_messagesFolder = folder; }
    // Where its phrases are kept while they wait and play (the user's own temporary folder).
    void setWorkFolder(const QString& folder) { m_workFolder = folder; }

    // What the caller hears.
    void say(const QString& text);
    void sayNewMessages();
    // Output n as it stands now; how its switch ended.
    void saySwitched(int n);
    void saySwitched(int n, const PadSwitchResult& result);
    // Every output's state as its device reports it, and the guard's.
    void sayOutputs();
    // The commands after '*': 1 plays the new messages (again from the one stopped), 2 goes on
    // to the next, 0 stops.
    void command(QChar digit);

    // The call has ended or a new one has come: nothing more is said.
    void callEnded();

    // A wave of the machine's own has ended: what waits may be played now.
    void lineFree() { tryPlay(); }
    // Whether the voice is playing something to the caller.
    bool playing() const { return m_playing != nullptr; }

    // The new messages, oldest first (the file names of the messages folder).
    QStringList newMessages() const;

private:
    struct Item;
    void enqueue(std::unique_ptr<Item> item);
    // Drops what was still to be said or played, stopping its speech.
    void dropQueue();
    void tryPlay();
    // The line has ended what the voice played: stopped early, what was still to come goes too.
    void played(const std::shared_ptr<Item>& item, bool whole);
    void playMessage();
    // "Включить свет на кухне: включено": what key n switches (its number without a label) and
    // its output's state.
    QString outputState(int n) const;
    QString outputName(int n) const;
    void drop(const Item* item);

    QString m_workFolder;
    RemoteVoiceHooks m_hooks;
    QString m_program = QStringLiteral("espeak-ng");
    QString m_messagesFolder;
    QList<std::shared_ptr<Item>> m_queue;
    std::shared_ptr<Item> m_playing;
    int m_counter = 0;
    // The messages being played to the caller, and the one at hand.
    QStringList m_playlist;
    qsizetype m_current = -1;
    bool m_reported = false;
};

// "У вас 2 новых сообщения", with the word forms the number asks for.
QString NewMessagesPhrase(int count);
