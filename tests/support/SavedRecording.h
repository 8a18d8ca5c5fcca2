// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "telephony/engine/SipLine.h"

#include <QTest>

#include <memory>
#include <optional>

// Keeps the line's last recording in `wave` and waits for the file to be whole on the disk.
// Empty when it is; else why it is not.
inline QString SaveLineRecording(SipLine& line, const QString& wave, int timeoutMs = 10000)
{
    // Shared with the callback: a save that ends after the wait has given up has somewhere to
    // put its result.
    const auto saved = std::make_shared<std::optional<SaveResult>>();
    SaveRequest request;
    request.wave = wave;
    request.overwrite = true;
    line.SaveRecording(request, [saved](const SaveResult& result) { *saved = result; });
    if (!QTest::qWaitFor([&saved] { return saved->has_value(); }, timeoutMs))
        return QStringLiteral("the recording was not saved in time");
    return (*saved)->wave == wave ? QString() : (*saved)->why;
}
