// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/RadioTuner.h"

#include <QCoreApplication>

#include <chrono>

namespace {

// How often a playing station's new titles and failures are looked for.
constexpr int kPollMs = 200;

} // namespace

RadioTuner::RadioTuner(QObject* parent)
    : QObject(parent)
{
    m_poll.setInterval(kPollMs);
    connect(&m_poll, &QTimer::timeout, this, &RadioTuner::poll);
    m_poll.start();
}

RadioTuner::~RadioTuner()
{
    m_closing = true;
    m_cancel = true;
    joinWorker();
    std::lock_guard guard(m_lock);
    m_stream.reset();
}

void RadioTuner::joinWorker()
{
    // The worker may be waiting for an update to be handled here: handle what it sends (nothing
    // is shown once closing) until it has finished.
    while (m_connecting) {
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (m_worker.joinable())
        m_worker.join();
}

bool RadioTuner::open(const QString& address, const RadioProxy& proxy)
{
    if (m_connecting)
        return false;
    joinWorker();
    m_cancel = false;
    m_connecting = true;
    m_worker = std::thread([this, address, proxy] { run(address, proxy); });
    return true;
}

void RadioTuner::close()
{
    if (m_connecting)
        m_cancel = true;
    std::lock_guard guard(m_lock);
    if (m_stream)
        m_stream->stop();
}

bool RadioTuner::isPlaying() const
{
    std::lock_guard guard(m_lock);
    return m_stream && m_stream->isPlaying();
}

void RadioTuner::send(int code, const QString& value)
{
    if (m_closing)
        return;
    QMetaObject::invokeMethod(
        this,
        [this, code, value] {
            if (!m_closing)
                emit update(code, value);
        },
        Qt::BlockingQueuedConnection);
}

void RadioTuner::run(const QString& address, const RadioProxy& proxy)
{
    // The station that played stops here, off the window's thread.
    std::unique_ptr<RadioStream> previous;
    {
        std::lock_guard guard(m_lock);
        previous = std::move(m_stream);
    }
    previous.reset();
    send(Connecting, {});

    auto stream = std::make_unique<RadioStream>();
    RadioStream::Progress progress;
    progress.status = [this](const QString& line) {
        send(ServerStatus, line);
    };
    progress.buffering = [this](int percent) {
        send(Buffering, QString::number(percent));
    };
    progress.cancelled = [this] {
        return m_cancel.load();
    };
    int code = 0;
    QString error;
    bool ready = stream->connect(address, proxy, progress, &code, &error);
    if (ready && !m_cancel) {
        for (const QString& header : stream->headers()) {
            // Header names as the server sent them; ICY servers send them in lower case.
            if (header.startsWith(u"icy-name:"))
                send(StationName, header.mid(9));
            else if (header.startsWith(u"icy-br:"))
                send(BitRate, QStringLiteral("bitrate: ") + header.mid(7));
        }
        QString title;
        if (stream->takeTitle(&title))
            send(Title, title);
        if (!m_cancel && !stream->play(&error)) {
            ready = false;
            code = RadioStream::kCannotPlay;
        }
    }
    if (!ready && !m_cancel)
        send(Failed, QString::number(code));
    if (ready && !m_cancel) {
        std::lock_guard guard(m_lock);
        m_stream = std::move(stream);
    }
    // Given up or failed, the stream is freed here, still off the window's thread.
    stream.reset();
    m_connecting = false;
}

void RadioTuner::poll()
{
    QString title;
    QString failure;
    bool newTitle = false;
    bool failed = false;
    {
        std::lock_guard guard(m_lock);
        if (!m_stream || !m_stream->isPlaying())
            return;
        newTitle = m_stream->takeTitle(&title);
        failed = m_stream->takeFailure(&failure);
    }
    if (newTitle)
        emit update(Title, title);
    if (failed)
        emit stopped(failure);
}
