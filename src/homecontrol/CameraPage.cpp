// SPDX-License-Identifier: GPL-3.0-or-later
#include "homecontrol/CameraPage.h"

#include "homecontrol/CameraDialogs.h"
#include "platform/ini/IniFile.h"
#include "ui/ToolButtons.h"
#include "ui/prompts/Prompter.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QSaveFile>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kSection = QStringLiteral("CAMERA");
const QString kCaption = QStringLiteral("Web-камера");
// Preview rate, milliseconds per frame.
constexpr int kPreviewMs = 40;

CameraDevice TestSource()
{
    return {QString::fromLatin1(CameraDevice::kTestSource), QStringLiteral("Тестовое изображение")};
}

} // namespace

CameraPage::CameraPage(QWidget* parent)
    : PageFrame(QStringLiteral("CameraPage"), parent)
{
    QAction* on =
        AddToolAction(toolBar(), "ToolButton161", "camera-web", QStringLiteral("Включить"),
                      QStringLiteral("Показывать изображение с камеры"));
    QAction* off = AddToolAction(toolBar(), "ToolButton163", "process-stop",
                                 QStringLiteral("Отключить"), QStringLiteral("Отключить камеру"));
    toolBar()->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    const QList<QToolButton*> buttons = AddToolButtons(
        toolBar(), {{"ToolButton166", "video-display", "Настроить видео-источник"},
                    {"ToolButton182", "preferences-desktop-display", "Настройть видео-формат"},
                    {"ToolButton185", "camera-photo", "Сохранить снимок в Image.bmp"}});
    for (QToolButton* button : buttons)
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    connect(on, &QAction::triggered, this, &CameraPage::switchOn);
    connect(off, &QAction::triggered, this, &CameraPage::switchOff);
    connect(buttons[0], &QToolButton::clicked, this, &CameraPage::chooseSource);
    connect(buttons[1], &QToolButton::clicked, this, &CameraPage::chooseFormat);
    connect(buttons[2], &QToolButton::clicked, this, &CameraPage::takeSnapshot);

    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("VideoPanel"));
    m_panel->setMinimumSize(320, 240);
    content()->addWidget(m_panel, 1);

    m_stream.setPreviewInterval(kPreviewMs);
    connect(&m_stream, &CameraStream::status, this, &CameraPage::showStatus);
    // A camera that broke off while running leaves its window saying so.
    connect(&m_stream, &CameraStream::failed, this, [this](const QString& text) {
        if (m_capture)
            showNoPicture(text);
    });
    connect(&m_stream, &CameraStream::frame, this, [this](const QImage& image) {
        if (m_capture)
            m_capture->setPixmap(QPixmap::fromImage(image.scaled(m_capture->size())));
    });
}

CameraPage::~CameraPage()
{
    m_statusSink = nullptr;
    m_stream.stop();
}

void CameraPage::attach(const QString& iniFile, const QString& appFolder)
{
    m_iniFile = iniFile;
    m_appFolder = appFolder;
}

void CameraPage::showStatus(const QString& text)
{
    if (m_statusSink)
        m_statusSink(text);
}

CameraDevice CameraPage::chosenDevice() const
{
    const QString path = IniFile(m_iniFile).readString(kSection, QStringLiteral("Device"));
    if (path == QLatin1String(CameraDevice::kTestSource))
        return TestSource();
    const QList<CameraDevice> cameras = ListCameras();
    if (path.isEmpty())
        return cameras.isEmpty() ? CameraDevice{} : cameras.first();
    for (const CameraDevice& camera : cameras)
        if (camera.path == path)
            return camera;
    return {path, path};
}

CameraFormat CameraPage::chosenFormat() const
{
    const IniFile ini(m_iniFile);
    CameraFormat format;
    format.width = ini.readInteger(kSection, QStringLiteral("Width"), 0);
    format.height = ini.readInteger(kSection, QStringLiteral("Height"), 0);
    const QStringList rate =
        ini.readString(kSection, QStringLiteral("FrameRate"), QStringLiteral("30/1")).split(u'/');
    format.fpsNumerator = rate.value(0).toInt();
    format.fpsDenominator = std::max(1, rate.value(1, QStringLiteral("1")).toInt());
    if (format.fpsNumerator <= 0)
        format = {};
    return format;
}

// A window for the picture, the panel's size as it is now, and the camera started in it. With no
// camera to be had the window stays empty, and the camera still counts as on.
void CameraPage::connectCamera()
{
    m_capture = new QLabel(m_panel);
    m_capture->setObjectName(QStringLiteral("CaptureWindow"));
    m_capture->setGeometry(m_panel->rect());
    m_capture->setAlignment(Qt::AlignCenter);
    m_capture->show();
    m_capture->setWordWrap(true);
    const CameraDevice device = chosenDevice();
    if (device.path.isEmpty()) {
        showStatus(QStringLiteral("Камера не найдена"));
        showNoPicture(QStringLiteral("Камера не найдена: в системе нет ни одного видеоустройства "
                                     "(/dev/video*)."));
        return;
    }
    m_driverName = device.name;
    QString error;
    if (!m_stream.start(device, chosenFormat(), &error)) {
        const QString text =
            QStringLiteral("Камера «%1» не включилась: %2").arg(device.name, error);
        showStatus(text);
        showNoPicture(text);
    }
}

// The capture window says why it stays empty, and which sources there are to choose from.
void CameraPage::showNoPicture(const QString& why)
{
    QStringList sources;
    for (const CameraDevice& camera : ListCameras())
        sources << QStringLiteral("«%1»").arg(camera.name);
    sources << QStringLiteral("«%1»").arg(TestSource().name);
    m_capture->setText(why + QStringLiteral("\n\nИсточники изображения: %1.\nДругой выбирается "
                                            "кнопкой «Настроить видео-источник».")
                                 .arg(sources.join(QStringLiteral(", "))));
}

void CameraPage::disconnectCamera()
{
    m_stream.stop();
    delete m_capture;
    m_capture = nullptr;
}

void CameraPage::switchOn()
{
    if (m_on)
        return;
    connectCamera();
    m_on = true;
}

void CameraPage::switchOff()
{
    if (m_capture)
        disconnectCamera();
    m_on = false;
}

bool CameraPage::takeSnapshot()
{
    if (!m_capture)
        return false;
    const QImage picture = m_stream.lastFrame();
    if (picture.isNull())
        return false;
    const QString path = QDir(m_appFolder).filePath(QStringLiteral("Image.bmp"));
    // Written whole under another name first, so a failed write leaves the last picture intact.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && picture.save(&file, "BMP") && file.commit())
        return true;
    Prompter::current().inform(
        QStringLiteral("Не удалось сохранить снимок в «%1»: %2").arg(path, file.errorString()),
        kCaption, PromptIcon::Error, this);
    return false;
}

void CameraPage::chooseSource()
{
    if (!m_capture)
        return;
    QList<CameraDevice> devices = ListCameras();
    devices.append(TestSource());
    CameraSourceDialog dialog(devices, chosenDevice().path, this);
    if (Prompter::current().execDialog(dialog) != QDialog::Accepted)
        return;
    const CameraDevice device = dialog.chosen();
    if (device.path.isEmpty())
        return;
    QString error;
    if (!IniFile(m_iniFile).writeString(kSection, QStringLiteral("Device"), device.path, &error)) {
        Prompter::current().inform(error, kCaption, PromptIcon::Error, this);
        return;
    }
    disconnectCamera();
    connectCamera();
}

void CameraPage::chooseFormat()
{
    if (!m_capture)
        return;
    const QList<CameraFormat> formats = CameraFormats(chosenDevice());
    if (formats.isEmpty()) {
        Prompter::current().inform(QStringLiteral("Камера не сообщает, какие форматы она даёт."),
                                   kCaption, PromptIcon::Information, this);
        return;
    }
    CameraFormatDialog dialog(formats, chosenFormat(), this);
    if (Prompter::current().execDialog(dialog) != QDialog::Accepted)
        return;
    const CameraFormat format = dialog.chosen();
    IniFile ini(m_iniFile);
    QString error;
    if (!ini.writeInteger(kSection, QStringLiteral("Width"), format.width, &error) ||
        !ini.writeInteger(kSection, QStringLiteral("Height"), format.height, &error) ||
        !ini.writeString(
            kSection, QStringLiteral("FrameRate"),
            QStringLiteral("%1/%2").arg(format.fpsNumerator).arg(format.fpsDenominator), &error)) {
        Prompter::current().inform(error, kCaption, PromptIcon::Error, this);
        return;
    }
    disconnectCamera();
    connectCamera();
}

// Leaving the page lets go of the camera; the camera stays on, to be taken up on return.
void CameraPage::hideEvent(QHideEvent* event)
{
    if (m_on && m_capture)
        disconnectCamera();
    PageFrame::hideEvent(event);
}

void CameraPage::showEvent(QShowEvent* event)
{
    PageFrame::showEvent(event);
    if (m_on && !m_capture)
        connectCamera();
}
