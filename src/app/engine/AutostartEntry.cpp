// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/engine/AutostartEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

namespace {

const QString kEntryName = QStringLiteral("mydvorlin.desktop");

bool PlainArgument(const QString& text)
{
    for (const QChar c : text) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && !QStringLiteral("/._-+").contains(c))
            return false;
    }
    return !text.isEmpty();
}

} // namespace

AutostartEntry::AutostartEntry(QString program, QString installedEntry)
    : m_program(std::move(program))
    , m_installedEntry(std::move(installedEntry))
{}

QString AutostartEntry::InstalledEntryFor(const QString& program)
{
    return QDir::cleanPath(QFileInfo(program).absolutePath() +
                           QStringLiteral("/../share/applications/") + kEntryName);
}

QString AutostartEntry::EntryPath()
{
    // $XDG_CONFIG_HOME when it is set and absolute, else ~/.config, as freedesktop desktops
    // look for the user's configuration.
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || QDir::isRelativePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart/") + kEntryName;
}

QString AutostartEntry::ExecLine(const QString& program)
{
    QString quoted = program;
    if (!PlainArgument(program)) {
        // Inside double quotes `"`, "`", "$" and "\" take a backslash; then the value's own
        // escaping doubles every backslash.
        QString inner;
        for (const QChar c : program) {
            if (QStringLiteral("\"`$\\").contains(c))
                inner += u'\\';
            inner += c;
        }
        quoted = u'"' + inner.replace(u'\\', QStringLiteral("\\\\")) + u'"';
    }
    // A field code starts with "%": a "%" of the path is written twice.
    return quoted.replace(u'%', QStringLiteral("%%")) + QStringLiteral(" --minimized");
}

QByteArray AutostartEntry::contents() const
{
    QStringList lines;
    QFile installed(m_installedEntry);
    if (!m_installedEntry.isEmpty() && installed.open(QIODevice::ReadOnly | QIODevice::Text)) {
        bool inMain = false;
        for (const QString& line : QString::fromUtf8(installed.readAll()).split(u'\n')) {
            const QString trimmed = line.trimmed();
            if (trimmed.startsWith(u'['))
                inMain = trimmed == QStringLiteral("[Desktop Entry]");
            // Only the main group: actions of the menu entry mean nothing at login.
            if (!inMain && !trimmed.isEmpty())
                continue;
            if (trimmed.startsWith(QStringLiteral("Exec=")) ||
                trimmed.startsWith(QStringLiteral("TryExec=")) ||
                trimmed.startsWith(QStringLiteral("Hidden=")) ||
                trimmed.startsWith(QStringLiteral("Actions=")) ||
                trimmed.startsWith(QStringLiteral("X-GNOME-Autostart")))
                continue;
            if (!trimmed.isEmpty())
                lines << line;
        }
    }
    if (lines.isEmpty()) {
        lines << QStringLiteral("[Desktop Entry]") << QStringLiteral("Type=Application")
              << QStringLiteral("Name=MyDvorlin")
              << QStringLiteral("Comment[ru]=Домашний секретарь")
              << QStringLiteral("Icon=mydvorlin") << QStringLiteral("Terminal=false");
    }
    lines << QStringLiteral("Exec=") + ExecLine(m_program)
          << QStringLiteral("X-GNOME-Autostart-enabled=true");
    return (lines.join(u'\n') + u'\n').toUtf8();
}

bool AutostartEntry::present() const
{
    QFile file(EntryPath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.trimmed() == "Hidden=true")
            return false;
    }
    return true;
}

bool AutostartEntry::write(QString* error) const
{
    const QString path = EntryPath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        *error = QStringLiteral("Не создаётся папка %1").arg(QFileInfo(path).absolutePath());
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents()) < 0 || !file.commit()) {
        *error = QStringLiteral("Не записывается %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

bool AutostartEntry::remove(QString* error) const
{
    QFile file(EntryPath());
    if (!file.exists() || file.remove())
        return true;
    *error = QStringLiteral("Не удаляется %1: %2").arg(file.fileName(), file.errorString());
    return false;
}
