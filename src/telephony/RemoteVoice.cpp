// SPDX-License-Identifier: GPL-3.0-or-later
#include "telephony/RemoteVoice.h"

#include "telephony/MessageInfo.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>

struct RemoteVoice::Item {
    QString text; // for the status; empty for a message
    QString wave;
    bool ready = false;
    bool spoken = false; // the wave is the voice's own, removed once played
    std::unique_ptr<QProcess> process;
    std::function<void(bool completed)> done;
};

QString NewMessagesPhrase(int count)
{
    if (count <= 0)
        return QStringLiteral("У вас нет новых сообщений");
    const int lastTwo = count % 100;
    const int last = count % 10;
    if (last == 1 && lastTwo != 11)
        return QStringLiteral("У вас %1 новое сообщение").arg(count);
    if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14))
        return QStringLiteral("У вас %1 новых сообщения").arg(count);
    return QStringLiteral("У вас %1 новых сообщений").arg(count);
}

RemoteVoice::RemoteVoice(RemoteVoiceHooks hooks, QObject* parent)
    : QObject(parent)
    , m_workFolder(QDir::tempPath())
    , m_hooks(std::move(hooks))
{}

RemoteVoice::~RemoteVoice()
{
    callEnded();
}

void RemoteVoice::say(const QString& text)
{
    auto item = std::make_unique<Item>();
    item->text = text;
    item->spoken = true;
    QDir().mkpath(m_workFolder);
    item->wave = QDir(m_workFolder).filePath(QStringLiteral("voice-%1.wav").arg(++m_counter));
    // The text goes in on the standard input, never as an argument the program could read as
    // one of its options.
    item->process = std::make_unique<QProcess>();
    QProcess* process = item->process.get();
    Item* made = item.get();
    connect(process, &QProcess::finished, this, [this, made](int code, QProcess::ExitStatus how) {
        const bool spoken = how == QProcess::NormalExit && code == 0 && QFile::exists(made->wave);
        made->process.release()->deleteLater();
        if (spoken) {
            made->ready = true;
        } else {
            if (!m_reported)
                m_hooks.report(QStringLiteral("Голос для звонка недоступен: «%1» не произнёс "
                                              "фразу (код %2).")
                                   .arg(m_program)
                                   .arg(code));
            m_reported = true;
            drop(made);
        }
        tryPlay();
    });
    connect(process, &QProcess::errorOccurred, this, [this, made](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        if (!m_reported)
            m_hooks.report(
                QStringLiteral("Голос для звонка недоступен: нет программы «%1».").arg(m_program));
        m_reported = true;
        made->process.release()->deleteLater();
        drop(made);
        tryPlay();
    });
    process->start(m_program, {QStringLiteral("-v"), QStringLiteral("ru"),
                               QStringLiteral("--stdin"), QStringLiteral("-w"), item->wave});
    process->write(text.toUtf8());
    process->closeWriteChannel();
    enqueue(std::move(item));
}

void RemoteVoice::drop(const Item* item)
{
    m_queue.removeIf([item](const std::shared_ptr<Item>& queued) { return queued.get() == item; });
}

void RemoteVoice::enqueue(std::unique_ptr<Item> item)
{
    m_queue.append(std::shared_ptr<Item>(std::move(item)));
    tryPlay();
}

void RemoteVoice::tryPlay()
{
    while (!m_playing && !m_queue.isEmpty() && m_queue.first()->ready && m_hooks.mayPlay()) {
        std::shared_ptr<Item> next = m_queue.takeFirst();
        m_playing = next;
        const bool started =
            m_hooks.play(next->wave, [this, next](bool whole) { played(next, whole); });
        if (!started) {
            m_playing.reset();
            if (next->spoken)
                QFile::remove(next->wave);
            if (next->done)
                next->done(false);
            continue;
        }
        m_hooks.status(next->spoken ? QStringLiteral("Говорю: «%1»").arg(next->text)
                                    : QStringLiteral("Playing Message"));
    }
}

void RemoteVoice::played(const std::shared_ptr<Item>& item, bool whole)
{
    if (m_playing != item)
        return;
    m_playing.reset();
    if (item->spoken)
        QFile::remove(item->wave);
    // Stopped by a key of the caller: what was still to come goes too; the key says what next.
    if (!whole)
        dropQueue();
    if (item->done)
        item->done(whole);
    tryPlay();
}

void RemoteVoice::dropQueue()
{
    const QList<std::shared_ptr<Item>> dropped = std::exchange(m_queue, {});
    for (const std::shared_ptr<Item>& item : dropped) {
        if (item->process) {
            // Not waited for: the phrase's file goes once the speech program has gone.
            QProcess* process = item->process.release();
            process->disconnect(this);
            const QString wave = item->wave;
            connect(process, &QProcess::finished, process, [process, wave] {
                QFile::remove(wave);
                process->deleteLater();
            });
            if (process->state() == QProcess::NotRunning)
                process->deleteLater();
            else
                process->kill();
        }
        if (item->spoken)
            QFile::remove(item->wave);
    }
}

void RemoteVoice::callEnded()
{
    dropQueue();
    if (m_playing && m_playing->spoken)
        QFile::remove(m_playing->wave);
    m_playing.reset();
    m_playlist.clear();
    m_current = -1;
}

QStringList RemoteVoice::newMessages() const
{
    QStringList fresh;
    const QDir folder(m_messagesFolder);
    for (const QString& name :
         folder.entryList({QStringLiteral("*.wav")}, QDir::Files, QDir::Name)) {
        const std::optional<MessageInfo> info = ReadMessageInfo(folder.filePath(name));
        if (info && !info->played)
            fresh << folder.filePath(name);
    }
    return fresh;
}

void RemoteVoice::sayNewMessages()
{
    say(NewMessagesPhrase(int(newMessages().size())));
}

QString RemoteVoice::outputName(int n) const
{
    const QString label = m_hooks.padLabel(n).trimmed();
    return label.isEmpty() ? QStringLiteral("Кнопка %1").arg(n) : label;
}

QString RemoteVoice::outputState(int n) const
{
    QString state;
    switch (m_hooks.padState(n)) {
    case PadOutputState::On:
        state = QStringLiteral("включено");
        break;
    case PadOutputState::Off:
        state = QStringLiteral("выключено");
        break;
    case PadOutputState::Unavailable:
        state = QStringLiteral("недоступно");
        break;
    case PadOutputState::Unknown:
        state = QStringLiteral("состояние неизвестно");
        break;
    }
    return QStringLiteral("%1: %2").arg(outputName(n), state);
}

void RemoteVoice::saySwitched(int n)
{
    say(outputState(n));
}

void RemoteVoice::saySwitched(int n, const PadSwitchResult& result)
{
    QString said;
    switch (result.outcome) {
    case PadSwitchResult::Outcome::Switched:
        said = result.on ? QStringLiteral("включено") : QStringLiteral("выключено");
        break;
    case PadSwitchResult::Outcome::NoAnswer:
        said = QStringLiteral("нет ответа");
        break;
    case PadSwitchResult::Outcome::Unavailable:
        said = QStringLiteral("недоступно");
        break;
    case PadSwitchResult::Outcome::Failed:
        said = QStringLiteral("не переключено");
        break;
    }
    say(QStringLiteral("%1: %2").arg(outputName(n), said));
}

void RemoteVoice::sayOutputs()
{
    QStringList states;
    for (int n = 1; n <= 8; ++n)
        states << outputState(n);
    const QString guard = m_hooks.guardState().trimmed();
    if (!guard.isEmpty())
        states << guard;
    say(states.join(QStringLiteral(". ")));
}

void RemoteVoice::command(QChar digit)
{
    if (digit == u'0') {
        dropQueue();
        return;
    }
    if (digit == u'3') {
        sayOutputs();
        return;
    }
    const bool listed = m_current >= 0 && m_current < m_playlist.size();
    if (digit == u'2' && listed) {
        // The one at hand counts as heard: the caller has chosen to go on.
        MarkMessagePlayed(m_playlist.at(m_current));
        if (++m_current >= m_playlist.size()) {
            say(QStringLiteral("Больше новых сообщений нет"));
            return;
        }
        playMessage();
        return;
    }
    if (digit == u'1' || digit == u'2') {
        if (!listed) {
            m_playlist = newMessages();
            m_current = 0;
        }
        if (m_playlist.isEmpty()) {
            say(NewMessagesPhrase(0));
            return;
        }
        playMessage();
        return;
    }
    say(QStringLiteral("Звёздочка и один: прослушать сообщения; два: следующее; три: "
                       "состояние выходов; ноль: стоп"));
}

void RemoteVoice::playMessage()
{
    const QString wave = m_playlist.at(m_current);
    const std::optional<MessageInfo> info = ReadMessageInfo(wave);
    QString caller = info ? info->name.trimmed() : QString();
    if (caller.isEmpty() && info)
        caller = info->number.trimmed();
    if (caller.isEmpty())
        caller = QStringLiteral("неизвестного абонента");
    const QString when =
        info && info->received.isValid()
            ? QLocale(QLocale::Russian).toString(info->received, QStringLiteral("d MMMM, H:mm"))
            : QString();
    say(QStringLiteral("Сообщение %1 из %2, от %3%4")
            .arg(m_current + 1)
            .arg(m_playlist.size())
            .arg(caller, when.isEmpty() ? QString() : QStringLiteral(", ") + when));
    auto item = std::make_unique<Item>();
    item->wave = wave;
    item->ready = true;
    item->done = [this, wave](bool completed) {
        if (!completed)
            return;
        MarkMessagePlayed(wave);
        if (m_current >= 0 && m_current < m_playlist.size() && m_playlist.at(m_current) == wave) {
            if (++m_current < m_playlist.size())
                playMessage();
            else
                say(QStringLiteral("Больше новых сообщений нет"));
        }
    };
    enqueue(std::move(item));
}
