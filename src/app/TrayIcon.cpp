// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/TrayIcon.h"

#include <QAction>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
// The menu lists this many items of a kind; the rest are counted.
constexpr int kListedItems = 10;

std::function<bool()>& DesktopCheck()
{
    static std::function<bool()> check = [] {
        return QSystemTrayIcon::isSystemTrayAvailable();
    };
    return check;
}

QColor LightColour(AnsweringLight light)
{
    switch (light) {
    case AnsweringLight::On:
        return QColor(0x2e, 0xa0, 0x43);
    case AnsweringLight::Off:
        return QColor(0x8a, 0x8a, 0x8a);
    case AnsweringLight::Unavailable:
        return QColor(0xd0, 0x30, 0x30);
    }
    return Qt::gray;
}

QString LightText(AnsweringLight light)
{
    switch (light) {
    case AnsweringLight::On:
        return QStringLiteral("автоответчик включён");
    case AnsweringLight::Off:
        return QStringLiteral("автоответчик выключен");
    case AnsweringLight::Unavailable:
        return QStringLiteral("линия недоступна");
    }
    return QString();
}

// The program's picture with the light of answering at its foot and the count in a badge.
QPixmap Picture(int size, AnsweringLight light, int count)
{
    static const QIcon base(QStringLiteral(":/mydvorlin/mydvorlin.svg"));
    QPixmap pixmap = base.pixmap(size, size);
    if (pixmap.isNull()) {
        pixmap = QPixmap(size, size);
        pixmap.fill(Qt::transparent);
    }
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal dot = size * 0.42;
    painter.setPen(QPen(Qt::white, qMax(1.0, size / 16.0)));
    painter.setBrush(LightColour(light));
    painter.drawEllipse(QRectF(size - dot - 0.5, size - dot - 0.5, dot, dot));
    if (count > 0) {
        const QString text = count > 99 ? QStringLiteral("99+") : QString::number(count);
        const qreal height = size * 0.5;
        const qreal width = qMin<qreal>(size, height * (text.size() > 1 ? 1.4 : 1.0));
        const QRectF badge(size - width, 0, width, height);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xe0, 0x20, 0x20));
        painter.drawRoundedRect(badge, height / 2, height / 2);
        QFont font = painter.font();
        font.setBold(true);
        font.setPixelSize(qMax(6, int(height * (text.size() > 2 ? 0.55 : 0.75))));
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(badge, Qt::AlignCenter, text);
    }
    return pixmap;
}

} // namespace

TrayIcon::TrayIcon(Services& services, QObject* parent)
    : QObject(parent)
    , m_services(services)
    , m_menu(std::make_unique<QMenu>())
{
    m_menu->setObjectName(QStringLiteral("TrayMenu"));
    m_show = m_menu->addAction(QStringLiteral("Показать окно"));
    m_show->setObjectName(QStringLiteral("TrayShow"));
    connect(m_show, &QAction::triggered, this, &TrayIcon::showWindowRequested);
    m_answering = m_menu->addAction(QStringLiteral("Автоответчик: включить"));
    m_answering->setObjectName(QStringLiteral("TrayAnswering"));
    connect(m_answering, &QAction::triggered, this, [this] {
        if (m_light == AnsweringLight::On)
            m_services.get<AnsweringService>().StopAnswering();
        else if (m_light == AnsweringLight::Off)
            m_services.get<AnsweringService>().StartAnswering();
    });
    // What is new goes in before this separator, each kind after a separator of its own.
    m_waitingStart = m_menu->addSeparator();
    m_quit = m_menu->addAction(QStringLiteral("Выход"));
    m_quit->setObjectName(QStringLiteral("TrayQuit"));
    connect(m_quit, &QAction::triggered, this, &TrayIcon::quitRequested);
    rebuild();
}

TrayIcon::~TrayIcon()
{
    if (m_icon)
        m_icon->hide();
}

void TrayIcon::SetDesktopCheck(std::function<bool()> check)
{
    DesktopCheck() = std::move(check);
}

void TrayIcon::start(bool atLogin, int patienceMs)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!atLogin || !bus.isConnected()) {
        decide();
        return;
    }
    // The tray host (the panel) registers with the watcher; both may come after the program.
    m_hostWatcher = new QDBusServiceWatcher(kWatcherService, bus,
                                            QDBusServiceWatcher::WatchForRegistration, this);
    auto askHost = [this, bus]() mutable {
        QDBusMessage get = QDBusMessage::createMethodCall(
            kWatcherService, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Get"));
        get << kWatcherService << QStringLiteral("IsStatusNotifierHostRegistered");
        auto* pending = new QDBusPendingCallWatcher(bus.asyncCall(get), this);
        connect(pending, &QDBusPendingCallWatcher::finished, this,
                [this](QDBusPendingCallWatcher* call) {
                    call->deleteLater();
                    const QDBusPendingReply<QDBusVariant> reply = *call;
                    if (!reply.isError() && reply.value().variant().toBool())
                        decide();
                });
    };
    connect(m_hostWatcher, &QDBusServiceWatcher::serviceRegistered, this, askHost);
    bus.connect(kWatcherService, kWatcherPath, kWatcherService,
                QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(decide()));
    askHost();
    QTimer::singleShot(patienceMs, this, &TrayIcon::decide);
}

void TrayIcon::decide()
{
    if (m_decided)
        return;
    m_decided = true;
    if (m_hostWatcher) {
        QDBusConnection::sessionBus().disconnect(kWatcherService, kWatcherPath, kWatcherService,
                                                 QStringLiteral("StatusNotifierHostRegistered"),
                                                 this, SLOT(decide()));
        m_hostWatcher->deleteLater();
        m_hostWatcher = nullptr;
    }
    m_present = DesktopCheck()();
    if (m_present) {
        m_icon = new QSystemTrayIcon(picture(), this);
        m_icon->setContextMenu(m_menu.get());
        m_icon->setToolTip(toolTip());
        connect(m_icon, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    if (reason == QSystemTrayIcon::Trigger)
                        emit toggleWindowRequested();
                });
        m_icon->show();
    }
    emit decided(m_present);
}

void TrayIcon::ShowAnswering(AnsweringLight light)
{
    if (light == m_light)
        return;
    m_light = light;
    rebuild();
}

void TrayIcon::ShowWaiting(WaitingKind kind, std::vector<WaitingItem> items)
{
    (kind == WaitingKind::Messages ? m_messages : m_faxes) = std::move(items);
    rebuild();
}

int TrayIcon::waitingCount() const
{
    return int(m_messages.size() + m_faxes.size());
}

QString TrayIcon::toolTip() const
{
    QStringList lines{QStringLiteral("MyDvorlin: ") + LightText(m_light)};
    if (!m_messages.empty())
        lines << QStringLiteral("Новых сообщений: %1").arg(m_messages.size());
    if (!m_faxes.empty())
        lines << QStringLiteral("Новых факсов: %1").arg(m_faxes.size());
    return lines.join(u'\n');
}

QIcon TrayIcon::picture() const
{
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(Picture(size, m_light, waitingCount()));
    return icon;
}

void TrayIcon::showMessage(const QString& title, const QString& text)
{
    if (m_icon)
        m_icon->showMessage(title, text, picture(), 5000);
}

void TrayIcon::rebuild()
{
    m_answering->setText(m_light == AnsweringLight::On ? QStringLiteral("Автоответчик: выключить")
                                                       : QStringLiteral("Автоответчик: включить"));
    m_answering->setEnabled(m_light != AnsweringLight::Unavailable);

    qDeleteAll(m_waitingActions);
    m_waitingActions.clear();
    QAction* before = m_waitingStart;
    auto add = [&](const QString& heading, const std::vector<WaitingItem>& items) {
        if (items.empty())
            return;
        auto* separator = new QAction(m_menu.get());
        separator->setSeparator(true);
        m_menu->insertAction(before, separator);
        m_waitingActions << separator;
        auto* title = new QAction(heading, m_menu.get());
        title->setEnabled(false);
        m_menu->insertAction(before, title);
        m_waitingActions << title;
        for (int i = 0; i < int(items.size()) && i < kListedItems; ++i) {
            auto* action = new QAction(items[i].title, m_menu.get());
            connect(action, &QAction::triggered, this, [open = items[i].open] {
                if (open)
                    open();
            });
            m_menu->insertAction(before, action);
            m_waitingActions << action;
        }
        if (int(items.size()) > kListedItems) {
            auto* more = new QAction(
                QStringLiteral("… и ещё %1").arg(int(items.size()) - kListedItems), m_menu.get());
            more->setEnabled(false);
            m_menu->insertAction(before, more);
            m_waitingActions << more;
        }
    };
    add(QStringLiteral("Новые сообщения"), m_messages);
    add(QStringLiteral("Новые факсы"), m_faxes);

    if (m_icon) {
        m_icon->setIcon(picture());
        m_icon->setToolTip(toolTip());
    }
}
