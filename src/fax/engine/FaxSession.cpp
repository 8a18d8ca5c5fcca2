// SPDX-License-Identifier: GPL-3.0-or-later
#include "fax/engine/FaxSession.h"

#include <QFile>

#include <optional>

#include <spandsp.h>

namespace {

// T.30 idents and the page header are printable ASCII: anything else is shown as "?".
QByteArray FaxAscii(const QString& text, int longest)
{
    QByteArray out;
    for (const QChar c : text.left(longest))
        out += c.unicode() >= 0x20 && c.unicode() < 0x7f ? char(c.unicode()) : '?';
    return out;
}

} // namespace

FaxSession::FaxSession(QObject* parent)
    : QObject(parent)
{}

FaxSession::~FaxSession()
{
    std::lock_guard guard(m_lock);
    release();
}

bool FaxSession::isRunning() const
{
    std::lock_guard guard(m_lock);
    return m_fax != nullptr;
}

bool FaxSession::startSending(const QString& file, const Settings& settings, bool calling,
                              QString* error)
{
    if (!QFile::exists(file)) {
        *error = QStringLiteral("Нет файла факса «%1».").arg(file);
        return false;
    }
    return start(file, settings, calling, true, error);
}

bool FaxSession::startReceiving(const QString& file, const Settings& settings, bool calling,
                                QString* error)
{
    return start(file, settings, calling, false, error);
}

bool FaxSession::start(const QString& file, const Settings& settings, bool calling, bool sending,
                       QString* error)
{
    std::lock_guard guard(m_lock);
    release();
    m_fax = fax_init(nullptr, calling);
    if (!m_fax) {
        *error = QStringLiteral("Факсовый модуль не запускается.");
        return false;
    }
    m_sending = sending;
    m_ended = false;
    m_progress = FaxProgress();
    m_headerForPage = settings.headerForPage;
    // Silence between the signals keeps the call's audio flowing.
    fax_set_transmit_on_idle(m_fax, true);
    t30_state_t* t30 = fax_get_t30_state(m_fax);
    t30_set_tx_ident(t30, FaxAscii(settings.stationId, 20).constData());
    t30_set_tx_page_header_info(t30, FaxAscii(settings.headerLine, 50).constData());
    t30_set_ecm_capability(t30, settings.errorCorrection);
    t30_set_supported_modems(t30, T30_SUPPORT_V27TER | T30_SUPPORT_V29 | T30_SUPPORT_V17);
    const QByteArray path = QFile::encodeName(file);
    if (sending)
        t30_set_tx_file(t30, path.constData(), -1, -1);
    else
        t30_set_rx_file(t30, path.constData(), -1);
    t30_set_phase_b_handler(t30, &FaxSession::onPhaseB, this);
    t30_set_phase_d_handler(t30, &FaxSession::onPhaseD, this);
    t30_set_phase_e_handler(t30, &FaxSession::onPhaseE, this);
    report(calling ? QStringLiteral("Вызов факса") : QStringLiteral("Ожидание факса"));
    return true;
}

void FaxSession::release()
{
    if (!m_fax)
        return;
    fax_free(m_fax);
    m_fax = nullptr;
}

void FaxSession::report(const QString& phase)
{
    m_progress.phase = phase;
    emit progress(m_progress);
}

int FaxSession::onPhaseB(t30_state_t* t30, void* data, int)
{
    auto* self = static_cast<FaxSession*>(data);
    self->m_progress.remoteId = QString::fromLatin1(t30_get_rx_ident(t30)).trimmed();
    self->report(self->m_sending ? QStringLiteral("Передача страниц")
                                 : QStringLiteral("Приём страниц"));
    return T30_ERR_OK;
}

int FaxSession::onPhaseD(t30_state_t* t30, void* data, int)
{
    auto* self = static_cast<FaxSession*>(data);
    t30_stats_t stats;
    t30_get_transfer_statistics(t30, &stats);
    self->m_progress.pages = self->m_sending ? stats.pages_tx : stats.pages_rx;
    self->m_progress.bitRate = stats.bit_rate;
    // The next page's top line, before it is sent.
    if (self->m_sending && self->m_headerForPage)
        t30_set_tx_page_header_info(
            t30, FaxAscii(self->m_headerForPage(self->m_progress.pages + 1), 50).constData());
    self->report(QStringLiteral("Страница %1 готова").arg(self->m_progress.pages));
    return T30_ERR_OK;
}

void FaxSession::onPhaseE(t30_state_t* t30, void* data, int completion)
{
    auto* self = static_cast<FaxSession*>(data);
    t30_stats_t stats;
    t30_get_transfer_statistics(t30, &stats);
    self->m_progress.pages = self->m_sending ? stats.pages_tx : stats.pages_rx;
    self->m_ended = true;
    self->m_endCode = completion;
}

void FaxSession::audio(const int16_t* heard, size_t count, std::vector<int16_t>* toSend)
{
    std::optional<FaxResult> ended;
    {
        std::lock_guard guard(m_lock);
        if (!m_fax)
            return;
        // SpanDSP takes the samples as writable; it does not change them, but a copy costs little.
        std::vector<int16_t> in(heard, heard + count);
        fax_rx(m_fax, in.data(), int(count));
        if (!m_ended) {
            const size_t at = toSend->size();
            toSend->resize(at + count);
            const int made = fax_tx(m_fax, toSend->data() + at, int(count));
            toSend->resize(at + size_t(std::max(made, 0)));
        }
        if (m_ended)
            ended = finish();
    }
    if (ended)
        emit finished(*ended);
}

void FaxSession::terminate()
{
    FaxResult ended;
    {
        std::lock_guard guard(m_lock);
        if (!m_fax)
            return;
        t30_terminate(fax_get_t30_state(m_fax));
        if (!m_ended) {
            m_ended = true;
            m_endCode = T30_ERR_CALLDROPPED;
        }
        ended = finish();
    }
    emit finished(ended);
}

FaxResult FaxSession::finish()
{
    FaxResult result;
    result.code = m_endCode;
    result.ok = m_endCode == T30_ERR_OK;
    result.text = QString::fromLatin1(t30_completion_code_to_str(m_endCode));
    result.pages = m_progress.pages;
    result.remoteId = m_progress.remoteId;
    release();
    report(result.ok ? QStringLiteral("Готово") : QStringLiteral("Прервано"));
    return result;
}
