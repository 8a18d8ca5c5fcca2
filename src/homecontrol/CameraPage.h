// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/PageFrame.h"

// The "Web-камера" page.
class CameraPage : public PageFrame {
    Q_OBJECT
public:
    explicit CameraPage(QWidget* parent = nullptr);
};
