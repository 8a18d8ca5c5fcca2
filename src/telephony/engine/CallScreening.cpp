// SPDX-License-Identifier: GPL-3.0-or-later
#include "telephony/engine/CallScreening.h"

// Not yet written: every caller is unknown and nothing is kept.

ScreeningRules ScreeningRules::Off()
{
    ScreeningRules rules;
    rules.known = KnownCallers::Nobody;
    return rules;
}

bool IsWithheldNumber(const QString& number)
{
    return number.trimmed().isEmpty();
}

bool BlockPatternMatches(const QString& pattern, const QString& number)
{
    return !pattern.isEmpty() && pattern == number;
}

void CallScreen::setRules(const ScreeningRules& rules)
{
    m_rules = rules;
}

std::optional<BlockedEntry> CallScreen::blockedBy(const QString& number) const
{
    Q_UNUSED(number);
    return std::nullopt;
}

ScreeningVerdict CallScreen::decide(const QString& number, const ContactFinder& contacts) const
{
    Q_UNUSED(number);
    Q_UNUSED(contacts);
    return ScreeningVerdict();
}

CallFilterSettings::CallFilterSettings(const QString& path, QObject* parent)
    : SettingsAreaOf<ScreeningRules>(parent)
    , m_path(path)
{
    setRead(ScreeningRules::Off());
    m_screen.setRules(values());
}

bool CallFilterSettings::save(QString* error)
{
    *error = QStringLiteral("Правила фильтра звонков пока не сохраняются.");
    return false;
}

bool CallFilterSettings::block(const QString& number, const QString& note, QString* error)
{
    Q_UNUSED(number);
    Q_UNUSED(note);
    return save(error);
}
