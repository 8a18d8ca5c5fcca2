// SPDX-License-Identifier: GPL-3.0-or-later
#include "homecontrol/CameraDialogs.h"

CameraSourceDialog::CameraSourceDialog(const QList<CameraDevice>& devices, const QString& current,
                                       QWidget* parent)
    : ChoiceDialog(QStringLiteral("CameraSourceDialog"), QStringLiteral("Видео-источник"),
                   QStringLiteral("Камера:"), parent)
    , m_devices(devices)
{
    QStringList entries;
    int marked = 0;
    for (const CameraDevice& device : m_devices) {
        if (device.path == current)
            marked = int(entries.size());
        entries << device.name + QStringLiteral("  (") + device.path + u')';
    }
    setChoices(entries, marked);
}

CameraDevice CameraSourceDialog::chosen() const
{
    const int row = chosenRow();
    return row >= 0 && row < m_devices.size() ? m_devices.at(row) : CameraDevice{};
}

CameraFormatDialog::CameraFormatDialog(const QList<CameraFormat>& formats,
                                       const CameraFormat& current, QWidget* parent)
    : ChoiceDialog(QStringLiteral("CameraFormatDialog"), QStringLiteral("Видео-формат"),
                   QStringLiteral("Размер изображения и частота кадров:"), parent)
    , m_formats(formats)
{
    QStringList entries;
    for (const CameraFormat& format : m_formats)
        entries << format.text();
    setChoices(entries, int(m_formats.indexOf(current)));
}

CameraFormat CameraFormatDialog::chosen() const
{
    const int row = chosenRow();
    return row >= 0 && row < m_formats.size() ? m_formats.at(row) : CameraFormat{};
}
