// SPDX-License-Identifier: GPL-3.0-or-later
#include "ipcall/TTune_VoIP.h"

#include "ipcall/engine/VoipSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

// Builds the VoIP settings form and the small dialog that picks sound and camera devices. The form
// holds no copy of the settings: showValues() fills the boxes from them, and the user's edits go
// back through m_settings.change(). The first showValues() runs once the boxes exist but before
// their signals are connected, so filling them writes nothing back. The device lines show what
// showDevices() was last given, and the second dialog only hands back the texts chosen in it.
TTune_VoIP::TTune_VoIP(VoipSettings& settings, QWidget* parent)
    : SettingsDialog(settings, {}, parent)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("TTune_VoIP"));
    setWindowTitle(QStringLiteral("VoIP"));
    auto* layout = new QVBoxLayout(this);
    placeToolBar(layout);

    m_list = new QPushButton(QStringLiteral("List terminals"), this);
    m_select = new QPushButton(QStringLiteral("Select media devices"), this);
    m_preview = new QCheckBox(QStringLiteral("Enable preview window"), this);
    m_preview->setObjectName(QStringLiteral("PreviewBox"));
    m_video = new QCheckBox(QStringLiteral("Enable video window"), this);
    m_video->setObjectName(QStringLiteral("VideoBox"));
    for (QWidget* widget : std::initializer_list<QWidget*>{m_list, m_select, m_preview, m_video})
        layout->addWidget(widget);

    auto* devices = new QFormLayout;
    // Each pair carries the address of a member pointer, so the loop body fills m_audioIn,
    // m_audioOut and m_videoIn in turn.
    for (auto [line, label] :
         {std::pair{&m_audioIn, "Audio In device:"}, std::pair{&m_audioOut, "Audio Out device:"},
          std::pair{&m_videoIn, "Video In device:"}}) {
        *line = new QLineEdit(this);
        (*line)->setReadOnly(true);
        devices->addRow(QString::fromUtf8(label), *line);
    }
    m_sipPort = new QSpinBox(this);
    m_sipPort->setObjectName(QStringLiteral("SipPortBox"));
    // The range has to be set before showValues(): a spin box ends at 99 by default and would cut
    // a port such as 5062 down to that. The special text below replaces the lowest value, here 0.
    m_sipPort->setRange(0, 65535);
    m_sipPort->setSpecialValueText(QStringLiteral("любой свободный"));
    m_sipPort->setToolTip(QStringLiteral("Порт UDP, на котором телефон IP принимает звонки; "
                                         "другой программе (или линии) нужен другой порт"));
    devices->addRow(QStringLiteral("Порт SIP:"), m_sipPort);
    layout->addLayout(devices);
    resize(460, 300);
    showValues();

    // The switches are in force at once (the IP phone may turn preview off again: the boxes
    // show what it took); the port once the dialog is left.
    connect(m_video, &QCheckBox::clicked, this, [this](bool on) {
        m_settings.change([on](VoipValues& values) { values.video = on; });
    });
    // A checkbox emits clicked for the user's click but not for a state set from code, so a
    // refresh by showValues() does not come back as an edit.
    connect(m_preview, &QCheckBox::clicked, this, [this](bool on) {
        m_settings.change([on](VoipValues& values) { values.preview = on; });
    });
    // This only stores the number. The phone moves to it in VoipCalls::applyPort(), so stepping
    // through several ports does not restart it at each one.
    connect(m_sipPort, &QSpinBox::valueChanged, this, [this](int port) {
        m_settings.change([port](VoipValues& values) { values.sipPort = port; });
    });
}

void TTune_VoIP::showValues()
{
    const VoipValues& values = m_settings.values();
    ShowChecked(m_video, values.video);
    ShowChecked(m_preview, values.preview);
    // Unlike clicked, valueChanged also follows a change made from code; an equal number leaves
    // the box alone.
    if (m_sipPort->value() != values.sipPort)
        m_sipPort->setValue(values.sipPort);
    // Preview needs both conditions: with video off it stays grey even when no call holds the
    // switches.
    m_preview->setEnabled(m_changeable && values.video);
}

void TTune_VoIP::setMediaChangeable(bool changeable)
{
    // The flag is set before showValues(), which works out the state of the preview box from it.
    m_changeable = changeable;
    m_video->setEnabled(changeable);
    m_sipPort->setEnabled(changeable);
    showValues();
}

void TTune_VoIP::showDevices(const QString& audioIn, const QString& audioOut,
                             const QString& videoIn)
{
    m_audioIn->setText(audioIn);
    m_audioOut->setText(audioOut);
    m_videoIn->setText(videoIn);
}

QString TTune_VoIP::audioInLine() const
{
    return m_audioIn->text();
}

QString TTune_VoIP::audioOutLine() const
{
    return m_audioOut->text();
}

QString TTune_VoIP::videoInLine() const
{
    return m_videoIn->text();
}

VoipDevicesDialog::VoipDevicesDialog(const Choice& audioIn, const Choice& audioOut,
                                     const Choice& videoIn, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("VoipDevicesDialog"));
    setWindowTitle(QStringLiteral("Выбор устройств"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    // The pointers refer to the caller's arguments and are used only in this constructor, so
    // temporaries may be passed.
    const Choice* choices[3] = {&audioIn, &audioOut, &videoIn};
    const char* labels[3] = {"Вход звука:", "Выход звука:", "Камера:"};
    for (int i = 0; i < 3; ++i) {
        m_boxes[i] = new QComboBox(this);
        m_boxes[i]->addItems(choices[i]->items);
        // A current device missing from the list gives -1, which max() turns into the first entry:
        // with items A and B, "B" selects 1 and "C" selects 0. An empty list leaves nothing
        // selected and the text empty.
        m_boxes[i]->setCurrentIndex(
            std::max(0, int(choices[i]->items.indexOf(choices[i]->current))));
        form->addRow(QString::fromUtf8(labels[i]), m_boxes[i]);
    }
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// The index follows the order of the choices array in the constructor: 0 sound in, 1 sound out, 2
// camera.
QString VoipDevicesDialog::audioIn() const
{
    return m_boxes[0]->currentText();
}

QString VoipDevicesDialog::audioOut() const
{
    return m_boxes[1]->currentText();
}

QString VoipDevicesDialog::videoIn() const
{
    return m_boxes[2]->currentText();
}
