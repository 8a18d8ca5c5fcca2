// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/SettingsDialog.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class VoipSettings;

// The "VoIP" settings: listing the media terminals, choosing the media devices, the video and
// preview switches, the devices in use, and the UDP port the IP phone listens on for calls, as
// the IP phone's settings hold them for the run.
class TTune_VoIP : public SettingsDialog {
    Q_OBJECT
public:
    explicit TTune_VoIP(VoipSettings& settings, QWidget* parent = nullptr);

    QPushButton* listTerminalsButton() const { return m_list; }
    QPushButton* selectDevicesButton() const { return m_select; }
    QCheckBox* previewBox() const { return m_preview; }
    QCheckBox* videoBox() const { return m_video; }
    // 0 lets the system choose a free port.
    QSpinBox* sipPortBox() const { return m_sipPort; }

    // The media switches and the port can be changed only while no call is made or awaited.
    void setMediaChangeable(bool changeable);
    void showDevices(const QString& audioIn, const QString& audioOut, const QString& videoIn);
    QString audioInLine() const;
    QString audioOutLine() const;
    QString videoInLine() const;

protected:
    void showValues() override;

private:
    VoipSettings& m_settings;
    bool m_changeable = true;
    QPushButton* m_list = nullptr;
    QPushButton* m_select = nullptr;
    QCheckBox* m_preview = nullptr;
    QCheckBox* m_video = nullptr;
    QLineEdit* m_audioIn = nullptr;
    QLineEdit* m_audioOut = nullptr;
    QLineEdit* m_videoIn = nullptr;
    QSpinBox* m_sipPort = nullptr;
};

// Our choice of the media devices: sound in, sound out and camera, among those the IP phone
// finds.
class VoipDevicesDialog : public QDialog {
    Q_OBJECT
public:
    struct Choice {
        QStringList items;
        QString current;
    };
    VoipDevicesDialog(const Choice& audioIn, const Choice& audioOut, const Choice& videoIn,
                      QWidget* parent = nullptr);

    QString audioIn() const;
    QString audioOut() const;
    QString videoIn() const;
    class QComboBox* box(int index) const { return m_boxes[index]; }

private:
    class QComboBox* m_boxes[3] = {};
};
