// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "homecontrol/engine/Camera.h"
#include "homecontrol/engine/CameraSession.h"
#include "ui/PageFrame.h"

#include <QImage>
#include <QTimer>

#include <functional>
#include <memory>

class CameraGuard;
class GuardSettings;
class QAction;
class QLabel;
class QToolButton;
class TTune_Guard;

// The "Web-камера" page: the camera switched on and off, its live picture in `VideoPanel`, the
// choice of camera and of its picture format, and a still picture saved as "Image.bmp".
// Leaving the page lets go of the camera; coming back with the camera on takes it up again.
//
// "Охрана" keeps watch while nobody looks: the camera runs for the guard whether the picture is
// shown or not (one camera stream for both), motion makes pictures in CAM/ of the data folder,
// and the module tells the owner. Whether the guard is on is kept in the settings file and comes
// back at the next start.
class CameraPage : public PageFrame {
    Q_OBJECT
public:
    explicit CameraPage(QWidget* parent = nullptr);
    ~CameraPage() override;

    // The settings file that names the camera and its format, and the program folder for the
    // still picture; the guard's pictures go to CAM/ in it.
    void attach(const QString& iniFile, const QString& appFolder);
    // Where the camera's status texts go.
    void setStatusSink(std::function<void(const QString&)> sink) { m_statusSink = std::move(sink); }
    // Where the guard's settings dialog finds the mailboxes and the owner's address.
    void setMailSources(std::function<QStringList()> mailboxes,
                        std::function<QString()> ownerAddress)
    {
        m_mailboxes = std::move(mailboxes);
        m_ownerAddress = std::move(ownerAddress);
    }

    void switchOn();
    void switchOff();
    // Saves the newest picture as "Image.bmp" in the program folder; false when there is no
    // picture or it cannot be written.
    bool takeSnapshot();
    void chooseSource();
    void chooseFormat();

    // The guard on or off. `who` is for the log ("кнопкой на странице", "по телефону, 201");
    // switched at the computer, motion counts only after the settings' delay. False without
    // the settings (before attach()).
    bool setGuard(bool on, const QString& who, bool atComputer);
    bool guardOn() const { return m_guardOn; }
    // "Охрана включена", "Охрана выключена", "Охрана включена, камера недоступна".
    QString guardStateText() const;
    GuardSettings* guardSettings() const { return m_guardSettings.get(); }
    CameraGuard* guard() const { return m_guard.get(); }
    CameraSession& session() { return m_session; }
    // "Настройка охраны", made at its first use.
    TTune_Guard* guardDialog();
    QAction* guardAction() const { return m_guardAction; }
    QToolButton* guardButton() const;
    QToolButton* tuneGuardButton() const { return m_tuneGuard; }
    QLabel* guardStateLabel() const { return m_guardState; }
    // Brings the guard's line up to date (also while it waits for its delay).
    void showGuardState();

    bool isOn() const { return m_on; }
    // The picture's window inside `VideoPanel` while connected, else none.
    QLabel* captureWindow() const { return m_capture; }
    const QString& driverName() const { return m_driverName; }
    const CameraStream& stream() const { return m_stream; }
    QWidget* videoPanel() const { return m_panel; }

signals:
    // The guard was switched, by `who`.
    void guardSwitched(bool on, const QString& who);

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
    void tuneGuard();

    QString m_iniFile;
    QString m_appFolder;
    bool m_on = false;
    QString m_driverName = QStringLiteral("No Driver");
    QWidget* m_panel = nullptr;
    QLabel* m_capture = nullptr;
    CameraStream m_stream;
    CameraSession m_session;
    std::function<void(const QString&)> m_statusSink;
    std::function<QStringList()> m_mailboxes;
    std::function<QString()> m_ownerAddress;

    std::unique_ptr<GuardSettings> m_guardSettings;
    std::unique_ptr<CameraGuard> m_guard;
    TTune_Guard* m_guardDialog = nullptr;
    bool m_guardOn = false;
    QAction* m_guardAction = nullptr;
    QToolButton* m_tuneGuard = nullptr;
    QLabel* m_guardState = nullptr;
    QTimer m_arming;
};
