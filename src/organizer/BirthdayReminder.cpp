// SPDX-License-Identifier: GPL-3.0-or-later
#include "organizer/BirthdayReminder.h"

#include "core/AppState.h"
#include "core/Services.h"
#include "organizer/OrganizerState.h"
#include "organizer/engine/Birthdays.h"
#include "platform/clock/Clock.h"
#include "platform/ini/IniFile.h"

namespace {

const QString kSection = QStringLiteral("CONTACTS");
const QString kTold = QStringLiteral("BIRTHDAYSTOLD");

} // namespace

BirthdayReminder::BirthdayReminder(OrganizerState& state)
    : m_state(state)
{}

void BirthdayReminder::tick()
{
    BirthdayService& service = m_state.services.get<BirthdayService>();
    const std::optional<QTime> from = service.BirthdayTime();
    if (!from)
        return;
    const QDateTime now = Clock::current().now();
    if (m_looked == now.date() || now.time() < *from || !m_state.TableCntc.isOpen())
        return;
    m_looked = now.date();
    IniFile ini(m_state.app.paths.IniFile);
    const QString today = now.date().toString(QStringLiteral("yyyyMMdd"));
    if (ini.readString(kSection, kTold) == today)
        return;
    // Marked first: a failure to tell them is not made good by telling them at every tick.
    ini.writeString(kSection, kTold, today, nullptr);
    const QString text = BirthdayAnnouncement(BirthdaysOn(m_state.TableCntc, now.date()));
    if (!text.isEmpty())
        service.AnnounceBirthdays(text);
}
