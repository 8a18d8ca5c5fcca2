// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "homecontrol/engine/Camera.h"
#include "ui/PageFrame.h"

#include <functional>

class QAction;
class QLabel;
class QToolButton;

// The "Web-камера" page: the camera switched on and off, its live picture in `VideoPanel`, the
// choice of camera and of its picture format, and a still picture saved as "Image.bmp".
// Leaving the page lets go of the camera; coming back with the camera on takes it up again.
class CameraPage : public PageFrame {
    Q_OBJECT
public:
    explicit CameraPage(QWidget* parent = nullptr);
    ~CameraPage() override;

    // The settings file that names the camera and its format, and the program folder for the
    // still picture.
    void attach(const QString& iniFile, const QString& appFolder);
    // Where the camera's status texts go.
    void setStatusSink(std::function<void(const QString&)> sink) { m_statusSink = std::move(sink); }

    void switchOn();
    void switchOff();
    // Saves the newest picture as "Image.bmp" in the program folder; false when there is no
    // picture or it cannot be written.
    bool takeSnapshot();
    void chooseSource();
    void chooseFormat();

    bool isOn() const { return m_on; }
    // The picture's window inside `VideoPanel` while connected, else none.
    QLabel* captureWindow() const { return m_capture; }
    const QString& driverName() const { return m_driverName; }
    const CameraStream& stream() const { return m_stream; }
    QWidget* videoPanel() const { return m_panel; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void showNoPicture(const QString& why);
    void connectCamera();
    void disconnectCamera();
    void showStatus(const QString& text);
    CameraDevice chosenDevice() const;
    CameraFormat chosenFormat() const;

    QString m_iniFile;
    QString m_appFolder;
    bool m_on = false;
    QString m_driverName = QStringLiteral("No Driver");
    QWidget* m_panel = nullptr;
    QLabel* m_capture = nullptr;
    CameraStream m_stream;
    std::function<void(const QString&)> m_statusSink;
};
