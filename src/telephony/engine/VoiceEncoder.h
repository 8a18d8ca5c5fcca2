// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// A recorded message made small for mail: Opus in an Ogg file, through GStreamer. Blocks until
// the file is written, so it runs on a thread of its own, never the user-interface thread.
// False with the reason (the encoder not installed, a broken wave, a file that cannot be
// written); the caller then sends the wave itself.
bool EncodeVoiceAsOpus(const QString& wave, const QString& ogg, QString* error);
