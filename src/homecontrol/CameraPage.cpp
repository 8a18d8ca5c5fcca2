// SPDX-License-Identifier: GPL-3.0-or-later
#include "homecontrol/CameraPage.h"

#include "homecontrol/CameraDialogs.h"
#include "homecontrol/TTune_Guard.h"
#include "homecontrol/engine/CameraGuard.h"
#include "homecontrol/engine/GuardSettings.h"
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
    return {
        QString::fromLatin1(CameraDevice::kTestSource), QStringLiteral("Тестовое изображение"), {}};
}

// The test picture with something moving in it, to try the guard without a camera.
CameraDevice MovingTestSource()
{
    return {QString::fromLatin1(CameraDevice::kMovingTestSource),
            QStringLiteral("Тестовое изображение с движением"),
            {}};
}

} // namespace

CameraPage::CameraPage(QWidget* parent)
    : PageFrame(QStringLiteral("CameraPage"), parent)
    , m_session(m_stream, [this] {
        return CameraSession::Choice{chosenDevice(), chosenFormat()};
    })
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

    // The guard: its own switch, and its settings.
    toolBar()->addSeparator();
    m_guardAction = AddToolAction(
        toolBar(), "GuardAction", "security-high", QStringLiteral("Охрана"),
        QStringLiteral("Охрана: следить за движением, когда дома никого нет, — снимки в папку CAM, "
                       "уведомление и письмо владельцу"),
        false);
    m_guardAction->setCheckable(true);
    if (QToolButton* button = guardButton())
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(m_guardAction, &QAction::triggered, this, [this](bool on) {
        if (!setGuard(on, QStringLiteral("кнопкой «Охрана»"), true))
            m_guardAction->setChecked(m_guardOn);
    });
    m_tuneGuard = addSettingsButton(QStringLiteral("ToolButtonTuneGuard"),
                                    QStringLiteral("Настройка охраны"));
    connect(m_tuneGuard, &QToolButton::clicked, this, &CameraPage::tuneGuard);

    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("VideoPanel"));
    m_panel->setMinimumSize(320, 240);
    content()->addWidget(m_panel, 1);
    // How the guard stands.
    m_guardState = new QLabel(this);
    m_guardState->setObjectName(QStringLiteral("GuardState"));
    m_guardState->setFrameShape(QFrame::StyledPanel);
    m_guardState->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_guardState->setWordWrap(true);
    content()->addWidget(m_guardState);
    m_arming.setInterval(1000);
    connect(&m_arming, &QTimer::timeout, this, &CameraPage::showGuardState);
    // A start that failed leaves the picture's window saying why.
    connect(&m_session, &CameraSession::startFailed, this, [this](const QString& why) {
        showStatus(why);
        if (m_capture)
            showNoPicture(why);
    });
    connect(&m_session, &CameraSession::lost, this, [this] {
        if (m_guard)
            m_guard->cameraStopped();
        showGuardState();
    });
    connect(&m_session, &CameraSession::back, this, &CameraPage::showGuardState);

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
    // The dialog edits the settings that go with the page.
    delete m_guardDialog;
    m_session.disconnect(this);
    m_stream.stop();
}

void CameraPage::attach(const QString& iniFile, const QString& appFolder)
{
    m_iniFile = iniFile;
    m_appFolder = appFolder;
    if (m_guardOn)
        setGuard(false, QString(), false);
    delete std::exchange(m_guardDialog, nullptr);
    m_guard.reset();
    m_guardSettings = std::make_unique<GuardSettings>(iniFile);
    m_guard = std::make_unique<CameraGuard>(*m_guardSettings,
                                            QDir(appFolder).filePath(QStringLiteral("CAM")));
    for (auto signal : {&CameraGuard::eventStarted, &CameraGuard::eventFinished})
        connect(m_guard.get(), signal, this, &CameraPage::showGuardState);
    connect(m_guard.get(), &CameraGuard::told, this, &CameraPage::showGuardState);
    m_guardAction->setEnabled(true);
    m_tuneGuard->setEnabled(true);
    showGuardState();
}

QToolButton* CameraPage::guardButton() const
{
    return qobject_cast<QToolButton*>(toolBar()->widgetForAction(m_guardAction));
}

bool CameraPage::setGuard(bool on, const QString& who, bool atComputer)
{
    if (!m_guard)
        return false;
    if (on == m_guardOn)
        return true;
    m_guardOn = on;
    m_guardAction->setChecked(on);
    if (!who.isEmpty())
        emit guardSwitched(on, who);
    if (on) {
        m_guard->arm(atComputer ? m_guardSettings->values().armDelaySeconds * 1000 : 0);
        m_session.setWatcher(m_guard->watcher());
        if (m_guard->armingLeftMs() > 0)
            m_arming.start();
    } else {
        m_arming.stop();
        m_guard->disarm();
        m_session.setWatcher(nullptr);
    }
    QString error;
    if (!GuardSettings::WriteOn(m_iniFile, on, &error))
        showStatus(error);
    showGuardState();
    return true;
}

QString CameraPage::guardStateText() const
{
    if (!m_guardOn)
        return QStringLiteral("Охрана выключена");
    if (m_session.cameraLost())
        return QStringLiteral("Охрана включена, камера недоступна");
    return QStringLiteral("Охрана включена");
}

void CameraPage::showGuardState()
{
    QString text = guardStateText();
    if (m_guardOn && m_guard) {
        const qint64 left = m_guard->armingLeftMs();
        if (left > 0) {
            text = QStringLiteral("Охрана включится через %1 с").arg((left + 999) / 1000);
        } else {
            m_arming.stop();
            if (m_session.cameraLost())
                text += QStringLiteral(": %1; новая попытка каждые %2 с")
                            .arg(m_session.error())
                            .arg(CameraSession::kRetryMs / 1000);
        }
        if (m_guard->events() > 0) {
            const GuardEvent& last = m_guard->lastEvent();
            text += QStringLiteral("; последнее движение: %1, снимков: %2")
                        .arg(last.started.toString(QStringLiteral("dd.MM HH:mm:ss")))
                        .arg(last.pictures.size());
        } else if (left <= 0 && !m_session.cameraLost()) {
            text += QStringLiteral("; движения не было");
        }
        if (m_guard->picturesStopped())
            text += QStringLiteral("; снимки не сохраняются");
    }
    if (m_guardState->text() != text)
        m_guardState->setText(text);
}

TTune_Guard* CameraPage::guardDialog()
{
    if (!m_guardDialog && m_guardSettings)
        m_guardDialog = new TTune_Guard(
            *m_guardSettings, m_mailboxes, m_ownerAddress, [this] { return m_stream.lastFrame(); },
            window());
    return m_guardDialog;
}

void CameraPage::tuneGuard()
{
    if (TTune_Guard* dialog = guardDialog())
        Prompter::current().execDialog(*dialog);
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
    if (path == QLatin1String(CameraDevice::kMovingTestSource))
        return MovingTestSource();
    const QList<CameraDevice> cameras = ListCameras();
    if (path.isEmpty())
        return cameras.isEmpty() ? CameraDevice{} : cameras.first();
    for (const CameraDevice& camera : cameras)
        if (camera.path == path)
            return camera;
    return {path, path, {}};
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
    // The camera runs for the preview too (started again, when the guard has it).
    if (m_session.preview())
        m_session.restart();
    else
        m_session.setPreview(true);
    if (!m_session.device().name.isEmpty())
        m_driverName = m_session.device().name;
}

// The capture window says why it stays empty, and which sources there are to choose from.
void CameraPage::showNoPicture(const QString& why)
{
    QStringList sources;
    for (const CameraDevice& camera : ListCameras())
        sources << QStringLiteral("«%1»").arg(camera.name);
    sources << QStringLiteral("«%1»").arg(MovingTestSource().name)
            << QStringLiteral("«%1»").arg(TestSource().name);
    m_capture->setText(why + QStringLiteral("\n\nИсточники изображения: %1.\nДругой выбирается "
                                            "кнопкой «Настроить видео-источник».")
                                 .arg(sources.join(QStringLiteral(", "))));
}

void CameraPage::disconnectCamera()
{
    // The guard keeps the camera, when it watches.
    m_session.setPreview(false);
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
    devices << MovingTestSource() << TestSource();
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
    delete std::exchange(m_capture, nullptr);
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
    delete std::exchange(m_capture, nullptr);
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
