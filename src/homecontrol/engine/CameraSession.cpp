// SPDX-License-Identifier: GPL-3.0-or-later
#include "homecontrol/engine/CameraSession.h"

CameraSession::CameraSession(CameraStream& stream, std::function<Choice()> choose, QObject* parent)
    : QObject(parent)
    , m_stream(stream)
    , m_choose(std::move(choose))
{
    m_retry.setInterval(kRetryMs);
    connect(&m_retry, &QTimer::timeout, this, &CameraSession::retry);
    connect(&m_stream, &CameraStream::failed, this, &CameraSession::broke);
}

void CameraSession::setPreview(bool on)
{
    if (on == m_preview)
        return;
    m_preview = on;
    apply(false);
}

void CameraSession::setWatcher(std::shared_ptr<FrameWatcher> watcher)
{
    if (watcher == m_watcher)
        return;
    m_watcher = std::move(watcher);
    if (!m_watcher) {
        // Nobody watches: a camera that is gone is nobody's news now.
        m_lost = false;
        m_retry.stop();
    }
    apply(false);
}

void CameraSession::restart()
{
    apply(true);
}

void CameraSession::retry()
{
    if (!m_watcher || m_stream.isRunning()) {
        m_retry.stop();
        return;
    }
    apply(true);
}

void CameraSession::apply(bool again)
{
    CameraUses uses;
    uses.preview = m_preview;
    uses.watcher = m_watcher;
    if (!uses.preview && !uses.watcher) {
        m_stream.stop();
        m_retry.stop();
        return;
    }
    if (!again && m_stream.isRunning() && m_stream.uses() == uses)
        return;
    const Choice choice = m_choose ? m_choose() : Choice();
    m_device = choice.device;
    QString error;
    if (choice.device.path.isEmpty() && choice.device.source.isEmpty()) {
        m_stream.stop();
        error = QStringLiteral("Камера не найдена: в системе нет ни одного видеоустройства "
                               "(/dev/video*).");
    } else if (m_stream.start(choice.device, choice.format, uses, &error)) {
        m_error.clear();
        m_retry.stop();
        if (m_lost) {
            m_lost = false;
            emit back();
        }
        return;
    } else {
        error = QStringLiteral("Камера «%1» не включилась: %2").arg(choice.device.name, error);
    }
    m_error = error;
    emit startFailed(error);
    if (m_watcher)
        broke(error);
}

void CameraSession::broke(const QString& why)
{
    m_error = why;
    if (!m_watcher)
        return;
    if (!m_retry.isActive())
        m_retry.start();
    if (m_lost)
        return;
    m_lost = true;
    emit lost(why);
}
