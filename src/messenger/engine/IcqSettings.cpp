// SPDX-License-Identifier: GPL-3.0-or-later
#include "messenger/engine/IcqSettings.h"

#include "core/AppState.h"
#include "core/ConfigTable.h"

namespace {

const QStringList kFields = {QStringLiteral("ICQUIN"), QStringLiteral("ICQPWD"),
                             QStringLiteral("ICQSERVER"), QStringLiteral("ICQPORT")};

} // namespace

IcqSettings::IcqSettings(AppState& state, QObject* parent)
    : SettingsAreaOf(parent)
    , m_state(state)
{
    setRead(IcqValues());
}

bool IcqSettings::read(QString* error)
{
    QHash<QString, QString> stored;
    if (!ConfigTable::Read(m_state, m_state.MainPassword, kFields, &stored, error))
        return false;
    IcqValues read;
    read.uin = stored.value(kFields[0]);
    read.password = stored.value(kFields[1]);
    if (!stored.value(kFields[2]).isEmpty())
        read.server = stored.value(kFields[2]);
    if (!stored.value(kFields[3]).isEmpty())
        read.port = stored.value(kFields[3]);
    setRead(read);
    emit changed();
    return true;
}

bool IcqSettings::save(QString* error)
{
    const IcqValues& now = values();
    return ConfigTable::Write(m_state,
                              {{kFields[0], now.uin},
                               {kFields[1], now.password},
                               {kFields[2], now.server},
                               {kFields[3], now.port}},
                              error);
}
