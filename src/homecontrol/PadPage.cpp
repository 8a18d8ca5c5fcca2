// SPDX-License-Identifier: GPL-3.0-or-later
#include "homecontrol/PadPage.h"

#include "homecontrol/engine/PadSettings.h"
#include "homecontrol/engine/PortOutputs.h"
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

// The empty key, in its up or latched look.
QPixmap KeyCap(const QByteArray& svg, bool lit)
{
    QByteArray picture = svg;
    picture.replace("CAPTOP", lit ? "#fdf3c4" : "#dfe5e8");
    picture.replace("CAPBOTTOM", lit ? "#e9c85a" : "#9aa7ad");
    picture.replace("LAMPLIGHT", lit ? "#d4ff9a" : "#56605f");
    picture.replace("LAMPDARK", lit ? "#2fae2a" : "#242a2b");
    QSvgRenderer renderer(picture);
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    return pixmap;
}

QPixmap KeyPicture(const QPixmap& cap, const char* sign, bool lit)
{
    QPixmap pixmap = cap;
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(28);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(lit ? QColor(0x5a, 0x3a, 0x00) : QColor(0x26, 0x32, 0x38));
    painter.drawText(QRect(2, 16, 58, 36), Qt::AlignCenter, QString::fromLatin1(sign));
    return pixmap;
}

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
    , m_outputs(std::make_unique<port::PortOutputs>())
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

    QFile template_(QStringLiteral(":/homecontrol/padkey.svg"));
    template_.open(QIODevice::ReadOnly);
    const QByteArray svg = template_.readAll();
    const QPixmap upCap = KeyCap(svg, false);
    const QPixmap downCap = KeyCap(svg, true);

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
        QIcon icon;
        icon.addPixmap(KeyPicture(upCap, spec.sign, false), QIcon::Normal, QIcon::Off);
        icon.addPixmap(KeyPicture(downCap, spec.sign, true), QIcon::Normal, QIcon::On);
        key->setIcon(icon);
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
        if (output > 0)
            connect(key, &QToolButton::clicked, this,
                    [this, output](bool down) { switchOutput(output, down); });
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
    content()->addWidget(m_lineState);
}

void PadPage::refreshStatus()
{
    if (!m_lineSource)
        return;
    const QString text = m_lineSource();
    if (m_lineState->text() != text)
        m_lineState->setText(text);
}

PadPage::~PadPage() = default;

void PadPage::attach(const QString& iniFile)
{
    m_settings = std::make_unique<PadSettings>(iniFile);
    connect(m_settings.get(), &SettingsArea::changed, this, &PadPage::showLabels);
    showLabels();
    m_outputs = std::make_unique<port::PortOutputs>(*m_settings);
    for (QToolButton* key : std::as_const(m_keys))
        key->setChecked(false);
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
    if (n < 1 || n > 8) {
        if (why)
            *why = QStringLiteral("Выхода %1 нет.").arg(n);
        return false;
    }
    QToolButton* key = m_keys.at(n - 1);
    key->setChecked(!key->isChecked());
    return switchOutput(n, key->isChecked(), why);
}

void PadPage::InvertKeyLook(const QString& name)
{
    for (QToolButton* key : std::as_const(m_keys)) {
        if (key->objectName() == name)
            key->setChecked(!key->isChecked());
    }
}

bool PadPage::switchOutput(int n, bool down, QString* why)
{
    const std::uint8_t bit = std::uint8_t(1u << (n - 1));
    std::uint8_t value = 0;
    QString error;
    const bool switched = down ? m_outputs->PortSetBits(bit, &value, &error)
                               : m_outputs->PortClearBits(std::uint8_t(~bit), &value, &error);
    if (switched)
        return true;
    // The key shows what the output still is.
    m_keys.at(n - 1)->setChecked(!down);
    const QString text = QStringLiteral("Не удалось переключить выход %1 (%2).\n%3")
                             .arg(n)
                             .arg(m_outputs->device(), error);
    if (why)
        *why = text;
    else
        Prompter::current().inform(text, QStringLiteral("Пульт"), PromptIcon::Error, this);
    return false;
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
