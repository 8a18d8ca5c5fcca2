// SPDX-License-Identifier: GPL-3.0-or-later
#include "homecontrol/TTune_Guard.h"

#include "ui/prompts/Prompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("Настройка охраны");
// An area smaller than this (thousandths) is a click, not an area.
constexpr int kLeastArea = 5;

} // namespace

GuardMaskEditor::GuardMaskEditor(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("GuardMask"));
    setMouseTracking(false);
    setCursor(Qt::CrossCursor);
    setToolTip(
        QStringLiteral("Закрасьте мышью места, где движение не в счёт (окно, телевизор, "
                       "ветки деревьев).\nПравый щелчок по закрашенному месту убирает его."));
}

void GuardMaskEditor::setSnapshot(const QImage& image)
{
    m_snapshot = image;
    update();
}

void GuardMaskEditor::setMask(const QList<QRect>& mask)
{
    if (mask == m_mask)
        return;
    m_mask = mask;
    update();
}

QRect GuardMaskEditor::pictureRect() const
{
    // The picture's shape (4:3 without one), as large as the editor holds, in its middle.
    const QSize shape = m_snapshot.isNull() ? QSize(4, 3) : m_snapshot.size();
    const QSize fitted = shape.scaled(size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

QRect GuardMaskEditor::onScreen(const QRect& area) const
{
    const QRect picture = pictureRect();
    const auto x = [&](int at) {
        return picture.left() + at * picture.width() / 1000;
    };
    const auto y = [&](int at) {
        return picture.top() + at * picture.height() / 1000;
    };
    return QRect(QPoint(x(area.left()), y(area.top())),
                 QPoint(x(area.left() + area.width()) - 1, y(area.top() + area.height()) - 1));
}

QPoint GuardMaskEditor::inThousandths(const QPoint& point) const
{
    const QRect picture = pictureRect();
    if (picture.isEmpty())
        return {};
    return {std::clamp((point.x() - picture.left()) * 1000 / picture.width(), 0, 1000),
            std::clamp((point.y() - picture.top()) * 1000 / picture.height(), 0, 1000)};
}

void GuardMaskEditor::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect picture = pictureRect();
    if (m_snapshot.isNull()) {
        painter.fillRect(picture, QColor(0x50, 0x58, 0x5c));
        painter.setPen(Qt::white);
        painter.drawText(picture.adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap,
                         QStringLiteral("Снимка нет: включите камеру («Включить») и откройте "
                                        "настройку снова."));
    } else {
        painter.drawImage(picture, m_snapshot);
    }
    painter.setPen(QPen(QColor(0xd0, 0x20, 0x20), 1));
    painter.setBrush(QColor(0xd0, 0x20, 0x20, 110));
    for (const QRect& area : std::as_const(m_mask))
        painter.drawRect(onScreen(area));
    if (m_dragging)
        painter.drawRect(onScreen(QRect(m_from, m_to).normalized()));
}

void GuardMaskEditor::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = inThousandths(event->position().toPoint());
    if (event->button() == Qt::RightButton) {
        // The last area painted over the point goes.
        for (qsizetype i = m_mask.size() - 1; i >= 0; --i) {
            if (m_mask.at(i).contains(at)) {
                m_mask.removeAt(i);
                update();
                emit maskEdited(m_mask);
                break;
            }
        }
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    m_from = at;
    m_to = at;
}

void GuardMaskEditor::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return;
    m_to = inThousandths(event->position().toPoint());
    update();
}

void GuardMaskEditor::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_dragging || event->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    m_to = inThousandths(event->position().toPoint());
    const QRect area = QRect(m_from, m_to).normalized();
    update();
    if (area.width() < kLeastArea || area.height() < kLeastArea ||
        m_mask.size() >= guardlimits::kMostMaskAreas)
        return;
    m_mask << area;
    emit maskEdited(m_mask);
}

TTune_Guard::TTune_Guard(GuardSettings& settings, std::function<QStringList()> mailboxes,
                         std::function<QString()> ownerAddress, std::function<QImage()> snapshot,
                         QWidget* parent)
    : SettingsDialog(settings, {}, parent)
    , m_settings(settings)
    , m_mailboxes(std::move(mailboxes))
    , m_ownerAddress(std::move(ownerAddress))
    , m_snapshot(std::move(snapshot))
{
    using namespace guardlimits;
    setObjectName(QStringLiteral("TTune_Guard"));
    setWindowTitle(kCaption);
    auto* layout = new QVBoxLayout(this);
    placeToolBar(layout);
    auto* columns = new QHBoxLayout;
    layout->addLayout(columns);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);

    // What counts as motion.
    auto* motion = new QGroupBox(QStringLiteral("Движение"), this);
    auto* motionForm = new QFormLayout(motion);
    m_sensitivity = new QDoubleSpinBox(motion);
    m_sensitivity->setObjectName(QStringLiteral("GuardSensitivity"));
    m_sensitivity->setRange(kLeastSensitivity, kMostSensitivity);
    m_sensitivity->setDecimals(1);
    m_sensitivity->setSingleStep(0.5);
    m_sensitivity->setSuffix(QStringLiteral(" % кадра"));
    m_sensitivity->setToolTip(
        QStringLiteral("Какая часть кадра должна измениться, чтобы это было движением. Меньше — "
                       "чувствительнее: замечается и кошка; больше — только человек рядом."));
    motionForm->addRow(QStringLiteral("Порог:"), m_sensitivity);
    m_frames = spin("GuardFrames", 1, kMostFrames, QStringLiteral(" подряд"), motion,
                    [](GuardValues& values, int n) { values.frames = n; });
    m_frames->setToolTip(QStringLiteral("Сколько кадров подряд (пять в секунду) должно быть "
                                        "движение: мелькание одного кадра не в счёт."));
    motionForm->addRow(QStringLiteral("Кадров:"), m_frames);
    m_pointDifference = spin("GuardPointDifference", kLeastPointDifference, kMostPointDifference,
                             QStringLiteral(" из 255"), motion,
                             [](GuardValues& values, int n) { values.pointDifference = n; });
    m_pointDifference->setToolTip(
        QStringLiteral("Насколько точка должна стать ярче или темнее фона, чтобы считаться "
                       "изменившейся. Больше — меньше ложных тревог от шума тёмной камеры."));
    motionForm->addRow(QStringLiteral("Изменение точки:"), m_pointDifference);
    m_armDelay = spin("GuardArmDelay", 0, kMostArmDelaySeconds, QStringLiteral(" с"), motion,
                      [](GuardValues& values, int n) { values.armDelaySeconds = n; });
    m_armDelay->setToolTip(
        QStringLiteral("Включённая здесь, охрана начинает считать движение через столько "
                       "секунд: время выйти из комнаты. По телефону и после перезапуска — сразу."));
    motionForm->addRow(QStringLiteral("Задержка включения:"), m_armDelay);
    left->addWidget(motion);

    auto* maskGroup = new QGroupBox(QStringLiteral("Маска: где движение не в счёт"), this);
    auto* maskLayout = new QVBoxLayout(maskGroup);
    m_mask = new GuardMaskEditor(maskGroup);
    maskLayout->addWidget(m_mask, 1);
    m_clearMask = new QPushButton(QStringLiteral("Очистить маску"), maskGroup);
    m_clearMask->setObjectName(QStringLiteral("GuardMaskClear"));
    maskLayout->addWidget(m_clearMask, 0, Qt::AlignLeft);
    left->addWidget(maskGroup, 1);

    // The pictures.
    auto* pictures = new QGroupBox(QStringLiteral("Снимки (папка CAM)"), this);
    auto* picturesForm = new QFormLayout(pictures);
    m_pictures = spin("GuardPictures", 1, kMostPictures, QString(), pictures,
                      [](GuardValues& values, int n) { values.pictures = n; });
    m_pictures->setToolTip(QStringLiteral("Снимков на одно движение: кадр, на котором оно "
                                          "замечено, и затем по одному в секунду."));
    picturesForm->addRow(QStringLiteral("Снимков на событие:"), m_pictures);
    m_keepDays = spin("GuardKeepDays", 1, kMostKeepDays, QStringLiteral(" дн."), pictures,
                      [](GuardValues& values, int n) { values.keepDays = n; });
    picturesForm->addRow(QStringLiteral("Хранить:"), m_keepDays);
    m_folderMegabytes =
        spin("GuardFolderMegabytes", kLeastFolderMegabytes, kMostMegabytes, QStringLiteral(" МБ"),
             pictures, [](GuardValues& values, int n) { values.folderMegabytes = n; });
    m_folderMegabytes->setToolTip(
        QStringLiteral("Когда снимки займут больше, самые старые удаляются."));
    picturesForm->addRow(QStringLiteral("Папка не больше:"), m_folderMegabytes);
    m_freeMegabytes = spin("GuardFreeMegabytes", 0, kMostMegabytes, QStringLiteral(" МБ"), pictures,
                           [](GuardValues& values, int n) { values.freeMegabytes = n; });
    m_freeMegabytes->setToolTip(
        QStringLiteral("Снимки не пишутся, когда на диске остаётся меньше: место нужно и "
                       "автоответчику, и почте."));
    picturesForm->addRow(QStringLiteral("Оставлять на диске:"), m_freeMegabytes);
    right->addWidget(pictures);

    // Who is told.
    auto* telling = new QGroupBox(QStringLiteral("Оповещение"), this);
    auto* tellingForm = new QFormLayout(telling);
    tellingForm->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_notify = new QCheckBox(QStringLiteral("Уведомление на рабочем столе со снимком"), telling);
    m_notify->setObjectName(QStringLiteral("GuardNotify"));
    tellingForm->addRow(m_notify);
    m_mail = new QCheckBox(QStringLiteral("Снимки на почту"), telling);
    m_mail->setObjectName(QStringLiteral("GuardMail"));
    tellingForm->addRow(m_mail);
    m_address = new QLineEdit(telling);
    m_address->setObjectName(QStringLiteral("GuardMailAddress"));
    tellingForm->addRow(QStringLiteral("Адрес:"), m_address);
    m_account = new QComboBox(telling);
    m_account->setObjectName(QStringLiteral("GuardMailAccount"));
    tellingForm->addRow(QStringLiteral("Отправлять с ящика:"), m_account);
    m_gap = spin("GuardGap", 0, kMostGapSeconds, QStringLiteral(" с"), telling,
                 [](GuardValues& values, int n) { values.gapSeconds = n; });
    m_gap->setToolTip(
        QStringLiteral("Не больше одного уведомления и одного письма за это время: человек, "
                       "который ходит по комнате, — одно письмо, а не пятьдесят. Снимки, "
                       "сделанные за это время, уходят следующим письмом."));
    tellingForm->addRow(QStringLiteral("Не чаще раза в:"), m_gap);
    right->addWidget(telling);
    right->addStretch(1);

    showValues();

    connect(m_sensitivity, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        m_settings.change([value](GuardValues& values) { values.sensitivity = value; });
    });
    connect(m_mask, &GuardMaskEditor::maskEdited, this, [this](const QList<QRect>& mask) {
        m_settings.change([&mask](GuardValues& values) { values.mask = mask; });
    });
    connect(m_clearMask, &QPushButton::clicked, this,
            [this] { m_settings.change([](GuardValues& values) { values.mask.clear(); }); });
    connect(m_notify, &QCheckBox::toggled, this, [this](bool on) {
        m_settings.change([on](GuardValues& values) { values.notify = on; });
    });
    connect(m_mail, &QCheckBox::toggled, this, [this](bool on) {
        m_settings.change([on](GuardValues& values) { values.mail = on; });
    });
    connect(m_address, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_settings.change([&text](GuardValues& values) { values.mailAddress = text.trimmed(); });
    });
    connect(m_account, &QComboBox::currentIndexChanged, this, [this](int at) {
        const QString account = at > 0 ? m_account->itemText(at) : QString();
        m_settings.change([&account](GuardValues& values) { values.mailAccount = account; });
    });
}

QSpinBox* TTune_Guard::spin(const char* name, int least, int most, const QString& suffix,
                            QWidget* parent, void (*store)(GuardValues&, int))
{
    auto* box = new QSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(least, most);
    box->setSuffix(suffix);
    connect(box, &QSpinBox::valueChanged, this, [this, store](int value) {
        m_settings.change([store, value](GuardValues& values) { store(values, value); });
    });
    return box;
}

QString TTune_Guard::ownerAddress() const
{
    return m_ownerAddress ? m_ownerAddress().trimmed() : QString();
}

void TTune_Guard::fillMailboxes()
{
    // Filling the list is no choice of the user's: the one chosen is set below.
    const QSignalBlocker quiet(m_account);
    m_account->clear();
    m_account->addItem(QStringLiteral("как для пересылки сообщений"));
    QStringList boxes = m_mailboxes ? m_mailboxes() : QStringList();
    const QString chosen = m_settings.values().mailAccount;
    // A mailbox chosen before and gone since stays shown, so that nothing changes unseen.
    if (!chosen.isEmpty() && !boxes.contains(chosen, Qt::CaseInsensitive))
        boxes.prepend(chosen);
    m_account->addItems(boxes);
    const int at = chosen.isEmpty() ? 0 : m_account->findText(chosen, Qt::MatchFixedString);
    m_account->setCurrentIndex(std::max(0, at));
}

void TTune_Guard::showValues()
{
    const GuardValues& values = m_settings.values();
    if (std::abs(m_sensitivity->value() - values.sensitivity) > 0.01)
        m_sensitivity->setValue(values.sensitivity);
    for (const auto& [box, value] :
         {std::pair{m_frames, values.frames}, std::pair{m_pointDifference, values.pointDifference},
          std::pair{m_armDelay, values.armDelaySeconds}, std::pair{m_pictures, values.pictures},
          std::pair{m_keepDays, values.keepDays},
          std::pair{m_folderMegabytes, values.folderMegabytes},
          std::pair{m_freeMegabytes, values.freeMegabytes}, std::pair{m_gap, values.gapSeconds}}) {
        if (box->value() != value)
            box->setValue(value);
    }
    m_mask->setMask(values.mask);
    m_clearMask->setEnabled(!values.mask.isEmpty());
    ShowChecked(m_notify, values.notify);
    ShowChecked(m_mail, values.mail);
    ShowText(m_address, values.mailAddress);
    const QString owner = ownerAddress();
    m_address->setPlaceholderText(owner.isEmpty()
                                      ? QStringLiteral("например ivan@example.ru")
                                      : QStringLiteral("как для пересылки сообщений: ") + owner);
    const int at = values.mailAccount.isEmpty()
                       ? 0
                       : m_account->findText(values.mailAccount, Qt::MatchFixedString);
    if (at < 0)
        fillMailboxes();
    else if (m_account->currentIndex() != at) {
        const QSignalBlocker quiet(m_account);
        m_account->setCurrentIndex(at);
    }
    for (QWidget* box : {static_cast<QWidget*>(m_address), static_cast<QWidget*>(m_account)})
        box->setEnabled(values.mail);
}

void TTune_Guard::showEvent(QShowEvent* event)
{
    // The mailboxes as the mail settings have them now, and the camera's newest picture.
    fillMailboxes();
    m_mask->setSnapshot(m_snapshot ? m_snapshot() : QImage());
    showValues();
    SettingsDialog::showEvent(event);
}

bool TTune_Guard::boxesUsable(Leaving how)
{
    Q_UNUSED(how);
    const GuardValues& values = m_settings.values();
    const QString address = values.mailAddress.isEmpty() ? ownerAddress() : values.mailAddress;
    if (values.mail && !address.contains(u'@')) {
        Prompter::current().inform(
            QStringLiteral("Для снимков на почту нужен адрес, например ivan@example.ru (или "
                           "адрес пересылки в настройке автоответчика)."),
            windowTitle(), PromptIcon::Warning, this);
        m_address->setFocus();
        return false;
    }
    return true;
}
