// SPDX-License-Identifier: GPL-3.0-or-later
#include "homecontrol/CameraDialogs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace {

QDialogButtonBox* AddButtons(QDialog* dialog, QVBoxLayout* layout)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    return buttons;
}

} // namespace

CameraSourceDialog::CameraSourceDialog(const QList<CameraDevice>& devices, const QString& current,
                                       QWidget* parent)
    : QDialog(parent)
    , m_devices(devices)
{
    setObjectName(QStringLiteral("CameraSourceDialog"));
    setWindowTitle(QStringLiteral("Видео-источник"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Камера:"), this));
    m_list = new QListWidget(this);
    for (const CameraDevice& device : m_devices) {
        m_list->addItem(device.name + QStringLiteral("  (") + device.path + u')');
        if (device.path == current)
            m_list->setCurrentRow(m_list->count() - 1);
    }
    if (m_list->currentRow() < 0 && m_list->count() > 0)
        m_list->setCurrentRow(0);
    layout->addWidget(m_list);
    AddButtons(this, layout);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

CameraDevice CameraSourceDialog::chosen() const
{
    const int row = m_list->currentRow();
    return row >= 0 && row < m_devices.size() ? m_devices.at(row) : CameraDevice{};
}

CameraFormatDialog::CameraFormatDialog(const QList<CameraFormat>& formats,
                                       const CameraFormat& current, QWidget* parent)
    : QDialog(parent)
    , m_formats(formats)
{
    setObjectName(QStringLiteral("CameraFormatDialog"));
    setWindowTitle(QStringLiteral("Видео-формат"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Размер изображения и частота кадров:"), this));
    m_box = new QComboBox(this);
    for (const CameraFormat& format : m_formats)
        m_box->addItem(format.text());
    const int at = int(m_formats.indexOf(current));
    m_box->setCurrentIndex(at >= 0 ? at : 0);
    layout->addWidget(m_box);
    AddButtons(this, layout);
}

CameraFormat CameraFormatDialog::chosen() const
{
    const int index = m_box->currentIndex();
    return index >= 0 && index < m_formats.size() ? m_formats.at(index) : CameraFormat{};
}
