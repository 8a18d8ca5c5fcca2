// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

// A JPEG made with libjpeg itself: red grows to the right, green downwards, blue at half.
QByteArray MakeTestJpeg(int width, int height);
