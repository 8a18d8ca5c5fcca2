// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Desktop notifications through the freedesktop Notifications service on the session bus, so
// that a reminder is seen even where no sound can be played. Posting does not wait for the
// service; false when there is no session bus to post to.
bool PostDesktopNotification(const QString& summary, const QString& body);
