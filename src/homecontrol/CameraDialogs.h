// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/video/Camera.h"

#include <QDialog>

class QComboBox;
class QListWidget;

// The choice of camera: the computer's video devices and the test picture.
class CameraSourceDialog : public QDialog {
    Q_OBJECT
public:
    CameraSourceDialog(const QList<CameraDevice>& devices, const QString& current,
                       QWidget* parent = nullptr);
    CameraDevice chosen() const;
    QListWidget* list() const { return m_list; }

private:
    QList<CameraDevice> m_devices;
    QListWidget* m_list = nullptr;
};

// The choice of picture size and frame rate among those the camera offers.
class CameraFormatDialog : public QDialog {
    Q_OBJECT
public:
    CameraFormatDialog(const QList<CameraFormat>& formats, const CameraFormat& current,
                       QWidget* parent = nullptr);
    CameraFormat chosen() const;
    QComboBox* box() const { return m_box; }

private:
    QList<CameraFormat> m_formats;
    QComboBox* m_box = nullptr;
};
