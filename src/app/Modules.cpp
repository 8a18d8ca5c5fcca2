// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Modules.h"

#include "companion/CompanionModule.h"
#include "fax/FaxModule.h"
#include "homecontrol/HomeControlModule.h"
#include "ipcall/IpCallModule.h"
#include "mail/MailModule.h"
#include "media/MediaModule.h"
#include "messenger/MessengerModule.h"
#include "organizer/OrganizerModule.h"
#include "telephony/TelephonyModule.h"

std::vector<std::unique_ptr<Module>> MakeModules(AppState& state, Services& services)
{
    std::vector<std::unique_ptr<Module>> modules;
    modules.push_back(std::make_unique<OrganizerModule>(state, services));
    modules.push_back(std::make_unique<TelephonyModule>(state, services));
    modules.push_back(std::make_unique<FaxModule>(state, services));
    modules.push_back(std::make_unique<MailModule>(state, services));
    modules.push_back(std::make_unique<IpCallModule>(state));
    modules.push_back(std::make_unique<MessengerModule>(state, services));
    modules.push_back(std::make_unique<HomeControlModule>(state, services));
    modules.push_back(std::make_unique<MediaModule>(state, services));
    modules.push_back(std::make_unique<CompanionModule>(state, services));
    return modules;
}
