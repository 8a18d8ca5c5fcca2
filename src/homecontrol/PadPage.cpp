// SPDX-License-Identifier: GPL-3.0-or-later
#include "homecontrol/PadPage.h"

#include "homecontrol/TTune_Outputs.h"
#include "homecontrol/engine/OutputSettings.h"
#include "homecontrol/engine/PadOutputs.h"
#include "homecontrol/engine/PadSettings.h"
#include "ui/ToolButtons.h"
#include "ui/prompts/Prompter.h"

#include <QAction>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <QToolBar>
#include <QToolButton>

namespace {

struct KeySpec {
    const char* sign;
    const char* name;
};

// Keypad order: three to a row.
// clang-format off
const KeySpec kKeys[PadValues::kKeys] = {
    {"1", "Pad1"},        {"2", "Pad2"}, {"3", "Pad3"},
    {"4", "Pad4"},        {"5", "Pad5"}, {"6", "Pad6"},
    {"7", "Pad7"},        {"8", "Pad8"}, {"9", "Pad9"},
    {"*", "PadAsterisk"}, {"0", "Pad0"}, {"#", "PadPound"},
};
// clang-format on

enum class Look { Up, Lit, Asked, AskedLit, Unavailable };

// The empty key in one of its looks: up or latched; while its device is asked, the lamp amber;
// unavailable, grey with a red lamp.
QPixmap KeyCap(const QByteArray& svg, Look look)
{
    const bool lit = look == Look::Lit || look == Look::AskedLit;
    const bool asked = look == Look::Asked || look == Look::AskedLit;
    const bool gone = look == Look::Unavailable;
    QByteArray picture = svg;
    picture.replace("CAPTOP", gone ? "#e4e4e4" : lit ? "#fdf3c4" : "#dfe5e8");
    picture.replace("CAPBOTTOM", gone ? "#b3b3b3" : lit ? "#e9c85a" : "#9aa7ad");
    picture.replace("LAMPLIGHT", gone    ? "#ff8a80"
                                 : asked ? "#ffe28a"
                                 : lit   ? "#d4ff9a"
                                         : "#56605f");
    picture.replace("LAMPDARK", gone ? "#9b1c12" : asked ? "#c47a00" : lit ? "#2fae2a" : "#242a2b");
    QSvgRenderer renderer(picture);
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    return pixmap;
}

QPixmap KeyPicture(const QPixmap& cap, const char* sign, Look look)
{
    QPixmap pixmap = cap;
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(28);
    font.setBold(true);
    painter.setFont(font);
    const bool lit = look == Look::Lit || look == Look::AskedLit;
    painter.setPen(look == Look::Unavailable ? QColor(0x8a, 0x8a, 0x8a)
                   : lit                     ? QColor(0x5a, 0x3a, 0x00)
                                             : QColor(0x26, 0x32, 0x38));
    painter.drawText(QRect(2, 16, 58, 36), Qt::AlignCenter, QString::fromLatin1(sign));
    return pixmap;
}

QIcon KeyIcon(const QPixmap& up, const QPixmap& lit)
{
    QIcon icon;
    icon.addPixmap(up, QIcon::Normal, QIcon::Off);
    icon.addPixmap(lit, QIcon::Normal, QIcon::On);
    return icon;
}

const char* const kLookProperty = "padLook";

} // namespace

// The key picture is built into the program; a static library needs its resources named.
static void InitResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(homecontrol);
        return true;
    }();
    Q_UNUSED(done);
}

PadPage::PadPage(QWidget* parent)
    : PageFrame(QStringLiteral("PadPage"), parent)
{
    InitResources();
    // Answering with the telephone menu and stopping it act once the telephone line is there.
    m_phoneMenu =
        AddToolAction(toolBar(), "PhoneMenuAction", "call-start", QStringLiteral("Включить"),
                      QStringLiteral("Включить пульт доступа по телефону"), false);
    m_phoneCancel =
        AddToolAction(toolBar(), "PhoneCancelAction", "call-stop", QStringLiteral("Отключить"),
                      QStringLiteral("Выключить автоответчик"), false);
    toolBar()->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_save = new QToolButton(toolBar());
    m_save->setObjectName(QStringLiteral("ToolButton131"));
    m_save->setToolTip(QStringLiteral("Сохранить настройки"));
    m_save->setIcon(QIcon::fromTheme(QStringLiteral("document-save")));
    m_save->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolBar()->addWidget(m_save);
    connect(m_save, &QToolButton::clicked, this, &PadPage::saveLabels);
    m_greeting = addSettingsButton(
        QStringLiteral("ToolButton155"), QStringLiteral("Настройка ответа с пульта"),
        QStringLiteral("audio-input-microphone"), QStringLiteral("Ответы"));
    m_tuneOutputs = addSettingsButton(QStringLiteral("ToolButtonTuneOutputs"),
                                      QStringLiteral("Настройка выходов"),
                                      QStringLiteral("network-wired"), QStringLiteral("Выходы"));
    connect(m_tuneOutputs, &QToolButton::clicked, this, &PadPage::tuneOutputs);

    QFile template_(QStringLiteral(":/homecontrol/padkey.svg"));
    template_.open(QIODevice::ReadOnly);
    const QByteArray svg = template_.readAll();
    QPixmap caps[5];
    for (const Look look : {Look::Up, Look::Lit, Look::Asked, Look::AskedLit, Look::Unavailable})
        caps[int(look)] = KeyCap(svg, look);
    const auto picture = [&caps](const char* sign, Look look) {
        return KeyPicture(caps[int(look)], sign, look);
    };

    const PadValues defaults;
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    for (int i = 0; i < PadValues::kKeys; ++i) {
        const KeySpec& spec = kKeys[i];
        auto* key = new QToolButton(this);
        key->setObjectName(QString::fromLatin1(spec.name));
        key->setText(QString::fromLatin1(spec.sign));
        key->setCheckable(true);
        m_icons << KeyIcon(picture(spec.sign, Look::Up), picture(spec.sign, Look::Lit));
        m_pendingIcons << KeyIcon(picture(spec.sign, Look::Asked),
                                  picture(spec.sign, Look::AskedLit));
        const QPixmap gone = picture(spec.sign, Look::Unavailable);
        m_unavailableIcons << KeyIcon(gone, gone);
        key->setIcon(m_icons.last());
        key->setIconSize(QSize(64, 64));
        key->setAutoRaise(true);
        auto* label = new QLineEdit(this);
        label->setObjectName(PadSettings::labelKey(i));
        label->setText(defaults.labels[i]);
        label->setCursorPosition(0);
        label->setMinimumWidth(150);
        // A label longer than its box is read whole on hover.
        label->setToolTip(label->text());
        connect(label, &QLineEdit::textChanged, label, &QLineEdit::setToolTip);
        // What the box holds is the label in force.
        connect(label, &QLineEdit::textChanged, this, [this, i](const QString& text) {
            if (m_settings)
                m_settings->change([i, &text](PadValues& values) { values.labels[i] = text; });
        });
        const int row = i / 3;
        const int column = (i % 3) * 2;
        grid->addWidget(key, row, column);
        grid->addWidget(label, row, column + 1);
        m_keys << key;
        m_labels << label;
        const int output = i < 8 ? i + 1 : 0;
        // Keys 9, 0, * and # latch like the others but switch nothing.
        if (output > 0) {
            key->setProperty(kLookProperty, QStringLiteral("off"));
            connect(key, &QToolButton::clicked, this, [this, output] { clicked(output); });
        }
    }
    m_keys.at(0)->setToolTip(QStringLiteral("Включить свет в коридоре"));
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    grid->setColumnStretch(5, 1);
    content()->addLayout(grid);
    content()->addStretch(1);
    // Whether the telephone menu is on, and how its line stands.
    m_lineState = new QLabel(this);
    m_lineState->setObjectName(QStringLiteral("PadLineState"));
    m_lineState->setFrameShape(QFrame::StyledPanel);
    m_lineState->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Beside it, whether the camera keeps guard: both say what answers while one is away.
    m_guardState = new QLabel(this);
    m_guardState->setObjectName(QStringLiteral("PadGuardState"));
    m_guardState->setFrameShape(QFrame::StyledPanel);
    m_guardState->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_guardState->hide();
    auto* states = new QHBoxLayout;
    states->addWidget(m_lineState, 3);
    states->addWidget(m_guardState, 2);
    content()->addLayout(states);
    // How the broker stands, while an output is a switch on the network.
    m_brokerState = new QLabel(this);
    m_brokerState->setObjectName(QStringLiteral("PadBrokerState"));
    m_brokerState->setFrameShape(QFrame::StyledPanel);
    m_brokerState->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_brokerState->hide();
    content()->addWidget(m_brokerState);
    // What the last key said: switched, not confirmed, refused and why.
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("PadStatus"));
    m_status->setFrameShape(QFrame::StyledPanel);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_status->setWordWrap(true);
    content()->addWidget(m_status);
}

void PadPage::refreshStatus()
{
    showBroker();
    if (m_guardSource) {
        const QString guard = m_guardSource();
        if (m_guardState->text() != guard)
            m_guardState->setText(guard);
        m_guardState->setVisible(!guard.isEmpty());
    }
    if (!m_lineSource)
        return;
    const QString text = m_lineSource();
    if (m_lineState->text() != text)
        m_lineState->setText(text);
}

PadPage::~PadPage()
{
    // The dialog edits the settings that go with the page.
    delete m_outputsDialog;
}

void PadPage::attach(const QString& iniFile, SecretStore* secrets)
{
    delete std::exchange(m_outputsDialog, nullptr);
    m_outputs.reset();
    m_settings = std::make_unique<PadSettings>(iniFile);
    connect(m_settings.get(), &SettingsArea::changed, this, &PadPage::showLabels);
    showLabels();
    m_outputSettings = std::make_unique<OutputSettings>(iniFile, secrets);
    m_outputs = std::make_unique<PadOutputs>(*m_settings, *m_outputSettings);
    connect(m_outputs.get(), &PadOutputs::outputChanged, this, &PadPage::showOutput);
    connect(m_outputs.get(), &PadOutputs::brokerChanged, this, &PadPage::showBroker);
    connect(m_outputs.get(), &PadOutputs::told, this, &PadPage::showStatus);
    connect(m_outputs.get(), &PadOutputs::event, this, [this](const QString& text, bool trouble) {
        if (m_eventSink)
            m_eventSink(text, trouble);
    });
    m_tuneOutputs->setEnabled(true);
    for (QToolButton* key : std::as_const(m_keys))
        key->setChecked(false);
    for (int n = 1; n <= 8; ++n)
        showOutput(n);
    showBroker();
}

void PadPage::startOutputs()
{
    if (m_outputs)
        m_outputs->start();
}

TTune_Outputs* PadPage::outputsDialog()
{
    if (!m_outputsDialog && m_outputSettings)
        m_outputsDialog = new TTune_Outputs(*m_outputSettings, *m_settings, window());
    return m_outputsDialog;
}

void PadPage::tuneOutputs()
{
    if (TTune_Outputs* dialog = outputsDialog())
        Prompter::current().execDialog(*dialog);
}

QString PadPage::LookOf(const QToolButton* key)
{
    return key->property(kLookProperty).toString();
}

void PadPage::showOutput(int n)
{
    if (!m_outputs || n < 1 || n > 8)
        return;
    QToolButton* key = m_keys.at(n - 1);
    const PadOutputState state = m_outputs->state(n);
    const bool on = state == PadOutputState::On;
    const bool asked = m_outputs->pending(n);
    const bool gone = state == PadOutputState::Unavailable;
    if (key->isChecked() != on)
        key->setChecked(on);
    const QList<QIcon>& icons = gone ? m_unavailableIcons : asked ? m_pendingIcons : m_icons;
    key->setIcon(icons.at(n - 1));
    const QString look = gone    ? QStringLiteral("unavailable")
                         : asked ? QStringLiteral("pending")
                         : on    ? QStringLiteral("on")
                                 : QStringLiteral("off");
    key->setProperty(kLookProperty, look);
    QString tip = n == 1 ? QStringLiteral("Включить свет в коридоре") : QString();
    if (m_outputs->isMqtt(n)) {
        const QString said = gone ? QStringLiteral("недоступно: ") + m_outputs->unavailableReason(n)
                             : asked ? QStringLiteral("ждём ответа устройства")
                             : state == PadOutputState::Unknown
                                 ? QStringLiteral("устройство ещё не сообщило состояние")
                             : on ? QStringLiteral("включено")
                                  : QStringLiteral("выключено");
        tip = (tip.isEmpty() ? QString() : tip + u'\n') + QStringLiteral("MQTT: ") + said;
    }
    key->setToolTip(tip);
    key->setAccessibleDescription(look);
}

void PadPage::showBroker()
{
    if (!m_outputs)
        return;
    const QString text = m_outputs->brokerStatus();
    if (m_brokerState->text() != text)
        m_brokerState->setText(text);
    m_brokerState->setVisible(!text.isEmpty());
}

void PadPage::showStatus(const QString& text)
{
    m_status->setText(text);
}

void PadPage::showLabels()
{
    for (int i = 0; i < PadValues::kKeys; ++i) {
        QLineEdit* box = m_labels.at(i);
        const QString& label = m_settings->values().labels[i];
        if (box->text() != label) {
            box->setText(label);
            box->setCursorPosition(0); // a long label shows its beginning
        }
    }
}

bool PadPage::TogglePad(int n, QString* why)
{
    if (n < 1 || n > 8 || !m_outputs) {
        if (why)
            *why = QStringLiteral("Выхода %1 нет.").arg(n);
        return false;
    }
    // A refusal, and the register's write, are told before request() returns; a device's
    // answer comes later, to the status line.
    auto first = std::make_shared<std::optional<PadSwitchResult>>();
    m_outputs->request(n, !m_outputs->on(n), [first](const PadSwitchResult& result) {
        if (!first->has_value())
            *first = result;
    });
    const std::optional<PadSwitchResult> told = *first;
    if (!told || (told->outcome != PadSwitchResult::Outcome::Failed &&
                  told->outcome != PadSwitchResult::Outcome::Unavailable))
        return true;
    const QString reason = told->reason;
    showOutput(n);
    const bool mqtt = m_outputs->isMqtt(n);
    const QString text =
        mqtt ? QStringLiteral("%1: недоступно — %2").arg(m_outputs->label(n), reason) : reason;
    if (why)
        *why = text;
    else if (!mqtt)
        Prompter::current().inform(text, QStringLiteral("Пульт"), PromptIcon::Error, this);
    return false;
}

void PadPage::SwitchPad(int n, PadSwitchDone done)
{
    if (n < 1 || n > 8 || !m_outputs) {
        done({PadSwitchResult::Outcome::Failed, false, QStringLiteral("Выхода %1 нет.").arg(n)});
        return;
    }
    m_outputs->request(n, !m_outputs->on(n), std::move(done));
}

PadOutputState PadPage::outputState(int n) const
{
    return m_outputs ? m_outputs->state(n) : PadOutputState::Unknown;
}

void PadPage::clicked(int n)
{
    // The key shows what the output reports, not the click: it follows once it is switched.
    showOutput(n);
    TogglePad(n);
}

void PadPage::InvertKeyLook(const QString& name)
{
    for (QToolButton* key : std::as_const(m_keys)) {
        if (key->objectName() == name)
            key->setChecked(!key->isChecked());
    }
}

void PadPage::saveLabels()
{
    if (!m_settings)
        return;
    QString error;
    if (!m_settings->save(&error))
        Prompter::current().inform(
            QStringLiteral("Не записывается %1: %2").arg(m_settings->iniFile(), error),
            QStringLiteral("Пульт"), PromptIcon::Error, this);
}
