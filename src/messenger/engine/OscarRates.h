// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>

#include <cstdint>
#include <optional>

namespace oscar {

class Reader;

// One rate class as the server gives it (SNAC 01,07 and the warnings of 01,0A). Levels are
// moving averages of the milliseconds between commands of the class, over `window` commands.
struct RateClass {
    uint16_t id = 0;
    uint32_t window = 0;
    uint32_t clear = 0;
    uint32_t alert = 0;
    uint32_t limit = 0;
    uint32_t disconnect = 0;
    uint32_t current = 0;
    uint32_t max = 0;

    // A class of SNAC 01,07 or 01,0A: 35 bytes (30 from servers of the oldest kind, which send
    // neither the last time nor the state).
    static std::optional<RateClass> Read(Reader& reader, bool withTimeAndState = true);
};

// The classes and which commands each one covers.
struct RateTable {
    QList<RateClass> classes;
    QHash<uint32_t, uint16_t> classOfCommand; // family << 16 | subtype

    static std::optional<RateTable> Parse(const QByteArray& snacData);
};

// Paces commands so that no class falls to its alert level: the client waits instead of being
// warned, slowed down and finally cut off by the server.
class RatePacer {
public:
    void setTable(const RateTable& table);
    // A warning of the server brings the class's level up to date.
    void update(const RateClass& rateClass);
    // Milliseconds to wait before the command keeps its class above the alert level.
    qint64 waitFor(uint16_t family, uint16_t subtype, qint64 nowMs) const;
    void sent(uint16_t family, uint16_t subtype, qint64 nowMs);
    bool knows(uint16_t family, uint16_t subtype) const;

private:
    struct State {
        RateClass rateClass;
        qint64 lastSent = -1;
        double level = 0;
    };
    const State* stateOf(uint16_t family, uint16_t subtype) const;
    static double levelAfter(const State& state, qint64 nowMs);

    QHash<uint16_t, State> m_states;
    QHash<uint32_t, uint16_t> m_classOfCommand;
};

} // namespace oscar
