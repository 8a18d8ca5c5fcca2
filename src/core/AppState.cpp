// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/AppState.h"

#include "core/ConfigTable.h"

#include <algorithm>

namespace {

// The configuration table comes first of the protected tables.
constexpr int kConfigTableOrder = 10;

} // namespace

AppState::AppState(const DataPaths& dataPaths, const QString& secretKeyFile)
    : paths(dataPaths)
    , secrets(secretKeyFile)
{
    protectTable({kConfigTableOrder, paths.CfgTable, &ConfigTableLayout(), &TableCfg});
}

void AppState::protectTable(const ProtectedTable& table)
{
    const auto place = std::upper_bound(
        m_protected.begin(), m_protected.end(), table.order,
        [](int order, const ProtectedTable& other) { return order < other.order; });
    m_protected.insert(place, table);
}

void AppState::unprotectTable(const QString& path)
{
    m_protected.removeIf([&path](const ProtectedTable& table) { return table.path == path; });
}
