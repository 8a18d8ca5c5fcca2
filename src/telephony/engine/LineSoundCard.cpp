// SPDX-License-Identifier: GPL-3.0-or-later
#include "telephony/engine/LineSoundCard.h"

#include <mediastreamer2/msfactory.h>
#include <mediastreamer2/msfilter.h>
#include <mediastreamer2/mssndcard.h>
#include <mediastreamer2/msticker.h>

#include <algorithm>
#include <vector>

namespace {

constexpr const char* kDriver = "MyDvorlinLine";
constexpr const char* kCardName = "Line";

// The card's audio, for the filters it makes (on the thread of the SIP core); one line per
// process.
std::shared_ptr<LineAudio> g_audio;

struct ReaderState {
    std::shared_ptr<LineAudio> audio;
    uint64_t startMs = 0;
    uint64_t produced = 0;
    bool started = false;
};

struct WriterState {
    std::shared_ptr<LineAudio> audio;
};

int getRate(MSFilter*, void* arg)
{
    *static_cast<int*>(arg) = LineAudio::kRate;
    return 0;
}

// Any other rate is refused, so the media graph puts a resampler before or after the card.
int setRate(MSFilter*, void* arg)
{
    return *static_cast<int*>(arg) == LineAudio::kRate ? 0 : -1;
}

int getChannels(MSFilter*, void* arg)
{
    *static_cast<int*>(arg) = 1;
    return 0;
}

int setChannels(MSFilter*, void* arg)
{
    return *static_cast<int*>(arg) == 1 ? 0 : -1;
}

MSFilterMethod g_methods[] = {
    {MS_FILTER_GET_SAMPLE_RATE, getRate},
    {MS_FILTER_SET_SAMPLE_RATE, setRate},
    {MS_FILTER_GET_NCHANNELS, getChannels},
    {MS_FILTER_SET_NCHANNELS, setChannels},
    {0, nullptr},
};

void readerInit(MSFilter* f)
{
    f->data = new ReaderState;
}
void readerUninit(MSFilter* f)
{
    delete static_cast<ReaderState*>(f->data);
}

// Sends the caller as many samples as the ticker's time asks for, from the ring, silence when
// the ring runs short.
void readerProcess(MSFilter* f)
{
    auto* state = static_cast<ReaderState*>(f->data);
    if (!state->started) {
        state->started = true;
        state->startMs = f->ticker->time;
    }
    const uint64_t due = (f->ticker->time - state->startMs) * LineAudio::kRate / 1000;
    if (due <= state->produced)
        return;
    const size_t count = static_cast<size_t>(due - state->produced);
    mblk_t* block = allocb(count * sizeof(int16_t), 0);
    auto* samples = reinterpret_cast<int16_t*>(block->b_wptr);
    if (state->audio)
        state->audio->cardSends(samples, count);
    else
        std::fill(samples, samples + count, int16_t(0));
    block->b_wptr += count * sizeof(int16_t);
    ms_queue_put(f->outputs[0], block);
    state->produced = due;
}

void writerInit(MSFilter* f)
{
    f->data = new WriterState;
}
void writerUninit(MSFilter* f)
{
    delete static_cast<WriterState*>(f->data);
}

void writerProcess(MSFilter* f)
{
    auto* state = static_cast<WriterState*>(f->data);
    while (mblk_t* block = ms_queue_get(f->inputs[0])) {
        const auto* samples = reinterpret_cast<const int16_t*>(block->b_rptr);
        const size_t count = static_cast<size_t>(block->b_wptr - block->b_rptr) / sizeof(int16_t);
        if (state->audio)
            state->audio->cardHears(samples, count);
        freemsg(block);
    }
}

MSFilterDesc g_readerDesc = {
    MS_FILTER_PLUGIN_ID,
    "MyDvorlinLineRead",
    "Audio the line sends to the caller",
    MS_FILTER_OTHER,
    nullptr,
    0,
    1,
    readerInit,
    nullptr,
    readerProcess,
    nullptr,
    readerUninit,
    g_methods,
    0,
};

MSFilterDesc g_writerDesc = {
    MS_FILTER_PLUGIN_ID,
    "MyDvorlinLineWrite",
    "Audio the line hears from the caller",
    MS_FILTER_OTHER,
    nullptr,
    1,
    0,
    writerInit,
    nullptr,
    writerProcess,
    nullptr,
    writerUninit,
    g_methods,
    0,
};

MSFilter* createReader(MSSndCard* card)
{
    MSFilter* f = ms_factory_create_filter_from_desc(ms_snd_card_get_factory(card), &g_readerDesc);
    static_cast<ReaderState*>(f->data)->audio = g_audio;
    return f;
}

MSFilter* createWriter(MSSndCard* card)
{
    MSFilter* f = ms_factory_create_filter_from_desc(ms_snd_card_get_factory(card), &g_writerDesc);
    static_cast<WriterState*>(f->data)->audio = g_audio;
    return f;
}

void detect(MSSndCardManager* manager);

MSSndCardDesc g_cardDesc = {
    kDriver, detect,       nullptr,      nullptr, nullptr, nullptr, nullptr,
    nullptr, createReader, createWriter, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr,      nullptr,      nullptr, nullptr,
};

void detect(MSSndCardManager* manager)
{
    MSSndCard* card = ms_snd_card_new_with_name(&g_cardDesc, kCardName);
    card->capabilities = MS_SND_CARD_CAP_CAPTURE | MS_SND_CARD_CAP_PLAYBACK;
    card->preferred_sample_rate = LineAudio::kRate;
    card->latency = 0;
    ms_snd_card_manager_add_card(manager, card);
}

} // namespace

void LineAudio::cardSends(int16_t* samples, std::size_t count)
{
    m_toCaller.discardUpTo(m_flushToCallerUpTo.load());
    const std::size_t got = m_toCaller.read(samples, count);
    for (std::size_t i = got; i < count; ++i)
        samples[i] = 0;
    m_underrun.fetch_add(count - got, std::memory_order_relaxed);
    m_sent.fetch_add(count, std::memory_order_relaxed);
}

void LineAudio::cardHears(const int16_t* samples, std::size_t count)
{
    m_fromCaller.write(samples, count);
    m_heard.fetch_add(count, std::memory_order_relaxed);
}

std::string RegisterLineSoundCard(_MSFactory* factory, std::shared_ptr<LineAudio> audio)
{
    g_audio = std::move(audio);
    ms_snd_card_manager_register_desc(ms_factory_get_snd_card_manager(factory), &g_cardDesc);
    return std::string(kDriver) + ": " + kCardName;
}
