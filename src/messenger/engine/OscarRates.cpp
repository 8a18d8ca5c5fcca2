// SPDX-License-Identifier: GPL-3.0-or-later
#include "messenger/engine/OscarRates.h"

#include "messenger/engine/OscarWire.h"

#include <algorithm>
#include <cmath>

namespace oscar {

namespace {

uint32_t CommandKey(uint16_t family, uint16_t subtype)
{
    return uint32_t(family) << 16 | subtype;
}

// More classes or commands than any server has: a reply that says otherwise is not believed.
constexpr uint16_t kMostClasses = 64;
constexpr uint16_t kMostCommands = 1024;

} // namespace

std::optional<RateClass> RateClass::Read(Reader& reader, bool withTimeAndState)
{
    RateClass rateClass;
    rateClass.id = reader.u16();
    rateClass.window = reader.u32();
    rateClass.clear = reader.u32();
    rateClass.alert = reader.u32();
    rateClass.limit = reader.u32();
    rateClass.disconnect = reader.u32();
    rateClass.current = reader.u32();
    rateClass.max = reader.u32();
    if (withTimeAndState) {
        reader.u32(); // last time
        reader.u8();  // state
    }
    if (reader.failed() || rateClass.window == 0)
        return std::nullopt;
    return rateClass;
}

std::optional<RateTable> RateTable::Parse(const QByteArray& snacData)
{
    Reader reader(snacData);
    RateTable table;
    const uint16_t count = reader.u16();
    if (count > kMostClasses)
        return std::nullopt;
    // Servers of today send 35 bytes a class, the oldest 30: what follows the classes tells.
    const bool long_ = reader.remaining() >= qsizetype(count) * 35;
    for (uint16_t i = 0; i < count; ++i) {
        const std::optional<RateClass> rateClass = RateClass::Read(reader, long_);
        if (!rateClass)
            return std::nullopt;
        table.classes << *rateClass;
    }
    for (uint16_t i = 0; i < count && !reader.atEnd(); ++i) {
        const uint16_t id = reader.u16();
        const uint16_t pairs = reader.u16();
        if (pairs > kMostCommands)
            return std::nullopt;
        for (uint16_t pair = 0; pair < pairs; ++pair) {
            const uint16_t family = reader.u16();
            const uint16_t subtype = reader.u16();
            table.classOfCommand.insert(CommandKey(family, subtype), id);
        }
        if (reader.failed())
            return std::nullopt;
    }
    return table;
}

void RatePacer::setTable(const RateTable& table)
{
    m_states.clear();
    for (const RateClass& rateClass : table.classes)
        m_states.insert(rateClass.id, {rateClass, -1, double(rateClass.current)});
    m_classOfCommand = table.classOfCommand;
}

void RatePacer::update(const RateClass& rateClass)
{
    State& state = m_states[rateClass.id];
    const qint64 last = state.lastSent;
    state = {rateClass, last, double(rateClass.current)};
}

const RatePacer::State* RatePacer::stateOf(uint16_t family, uint16_t subtype) const
{
    const auto id = m_classOfCommand.constFind(CommandKey(family, subtype));
    if (id == m_classOfCommand.cend())
        return nullptr;
    const auto state = m_states.constFind(*id);
    return state == m_states.cend() ? nullptr : &*state;
}

bool RatePacer::knows(uint16_t family, uint16_t subtype) const
{
    return stateOf(family, subtype) != nullptr;
}

double RatePacer::levelAfter(const State& state, qint64 nowMs)
{
    const double window = state.rateClass.window;
    // A first command, or one after a long pause, finds the class at its best.
    const double elapsed =
        state.lastSent < 0 ? double(state.rateClass.max) : double(nowMs - state.lastSent);
    const double level = ((window - 1) * state.level + elapsed) / window;
    return std::min(level, double(std::max(state.rateClass.max, state.rateClass.clear)));
}

qint64 RatePacer::waitFor(uint16_t family, uint16_t subtype, qint64 nowMs) const
{
    const State* state = stateOf(family, subtype);
    if (!state || state->lastSent < 0)
        return 0;
    // Kept halfway between the alert and the clear level, so that the server never warns.
    const double alert = state->rateClass.alert;
    const double wanted = std::max(alert + 1, alert + (double(state->rateClass.clear) - alert) / 2);
    if (levelAfter(*state, nowMs) >= wanted)
        return 0;
    const double window = state->rateClass.window;
    const double elapsedNeeded = window * wanted - (window - 1) * state->level;
    return std::max<qint64>(1, qint64(std::ceil(elapsedNeeded)) - (nowMs - state->lastSent));
}

void RatePacer::sent(uint16_t family, uint16_t subtype, qint64 nowMs)
{
    const auto id = m_classOfCommand.constFind(CommandKey(family, subtype));
    if (id == m_classOfCommand.cend())
        return;
    const auto found = m_states.find(*id);
    if (found == m_states.end())
        return;
    found->level = levelAfter(*found, nowMs);
    found->lastSent = nowMs;
}

} // namespace oscar
