// SPDX-License-Identifier: GPL-3.0-or-later
#include "homecontrol/CameraPage.h"

CameraPage::CameraPage(QWidget* parent)
    : PageFrame(QStringLiteral("CameraPage"), parent)
{}
