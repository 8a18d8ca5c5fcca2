// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "homecontrol/engine/Camera.h"
#include "ui/ChoiceDialog.h"

// The choice of camera: the computer's video devices and the test picture.
class CameraSourceDialog : public ChoiceDialog {
    Q_OBJECT
public:
    CameraSourceDialog(const QList<CameraDevice>& devices, const QString& current,
                       QWidget* parent = nullptr);
    CameraDevice chosen() const;

private:
    QList<CameraDevice> m_devices;
};

// The choice of picture size and frame rate among those the camera offers.
class CameraFormatDialog : public ChoiceDialog {
    Q_OBJECT
public:
    CameraFormatDialog(const QList<CameraFormat>& formats, const CameraFormat& current,
                       QWidget* parent = nullptr);
    CameraFormat chosen() const;

private:
    QList<CameraFormat> m_formats;
};
