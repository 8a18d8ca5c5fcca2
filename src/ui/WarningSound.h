// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Plays the desktop's warning sound ("dialog-warning" of the sound theme) without waiting for
// it to end; where no sound can be played, the display's bell rings instead.
void PlayWarningSound();
