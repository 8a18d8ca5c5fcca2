// SPDX-License-Identifier: GPL-3.0-or-later
#include "messenger/engine/IcqServiceFamily.h"

#include "messenger/engine/IcqClient.h"
#include "messenger/engine/OscarConnection.h"

using namespace oscar;

IcqServiceFamily::IcqServiceFamily(OscarConnection& connection, IcqClient& client)
    : IcqFamily(ServiceFamily, connection, client)
{}

void IcqServiceFamily::handle(const Snac& snac)
{
    Reader reader(snac.data);
    switch (snac.subtype) {
    case 0x0003: {
        // The server's families: the versions we speak.
        Writer versions;
        for (auto [family, version] : {std::pair{0x0001, 4},
                                       {0x0002, 1},
                                       {0x0003, 1},
                                       {0x0004, 1},
                                       {0x0013, 4},
                                       {0x0015, 1}})
            versions.u16(uint16_t(family)).u16(uint16_t(version));
        send(0x0017, versions);
        break;
    }
    case 0x0018:
        send(0x0006, Writer());
        break;
    case 0x0007:
        handleRates(snac);
        break;
    case 0x000A:
        handleRateNotice(reader);
        break;
    case 0x000B:
        m_connection.setPaused(true);
        emit m_client.notice(QStringLiteral("Сервер приостановил сеанс: сообщения ждут, пока он "
                                            "не продолжит."));
        break;
    case 0x000D:
        m_connection.setPaused(false);
        emit m_client.notice(QStringLiteral("Сервер продолжил сеанс."));
        m_connection.drainQueue();
        break;
    default:
        break;
    }
}

void IcqServiceFamily::handleRates(const Snac& snac)
{
    // The rate classes pace what follows; they are acknowledged as they came, then the session
    // is set up.
    Writer ack;
    if (const std::optional<RateTable> table = RateTable::Parse(snac.data)) {
        m_connection.setRates(*table);
        for (const RateClass& rateClass : table->classes)
            ack.u16(rateClass.id);
    } else {
        Reader reader(snac.data);
        const uint16_t classes = reader.u16();
        for (uint16_t id = 1; id <= classes && id < 64; ++id)
            ack.u16(id);
    }
    send(0x0008, ack);
    if (ratesInForce)
        ratesInForce();
}

void IcqServiceFamily::handleRateNotice(Reader& reader)
{
    const uint16_t code = reader.u16();
    const bool withTimeAndState = reader.remaining() >= 35;
    if (const std::optional<RateClass> rateClass = RateClass::Read(reader, withTimeAndState))
        m_connection.updateRate(*rateClass);
    switch (code) {
    case 2:
        emit m_client.notice(QStringLiteral("Сервер предупреждает: команды идут слишком часто. "
                                            "Отправка замедлена."));
        break;
    case 3:
        emit m_client.notice(QStringLiteral("Сервер ограничил частоту команд: сообщения ждут "
                                            "своей очереди."));
        break;
    case 4:
        emit m_client.notice(QStringLiteral("Сервер снял ограничение частоты команд."));
        break;
    default:
        break;
    }
    m_connection.drainQueue();
}

void IcqServiceFamily::sendStatus(uint16_t status)
{
    send(0x001E, Writer().tlv32(0x0006, status));
}

void IcqServiceFamily::sendReady()
{
    Writer ready;
    for (uint16_t family : {0x0001, 0x0002, 0x0003, 0x0004, 0x0013, 0x0015})
        ready.u16(family).u16(family == 0x0001 || family == 0x0013 ? 4 : 1).u32(0x0110047B);
    send(0x0002, ready);
}
