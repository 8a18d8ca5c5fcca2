// SPDX-License-Identifier: GPL-3.0-or-later
#include "messenger/IcqStatus.h"

#include "messenger/engine/IcqClient.h"

#include <QFile>
#include <QSaveFile>

QString IcqStatusName(uint16_t status)
{
    const auto all = [status](uint16_t bits) {
        return (status & bits) == bits;
    };
    if (all(0x13))
        return QStringLiteral("DND");
    if (all(0x11))
        return QStringLiteral("Occupied");
    if (all(0x05))
        return QStringLiteral("N/A");
    if (status & 0x01)
        return QStringLiteral("Away");
    if (status & 0x100)
        return QStringLiteral("Invisible");
    if (status & 0x20)
        return QStringLiteral("FFC");
    return QStringLiteral("Online");
}

int IcqStatusIcon(const QString& name)
{
    static const QList<std::pair<QString, int>> icons = {
        {QStringLiteral("Online"), 25},    {QStringLiteral("Away"), 20},
        {QStringLiteral("DND"), 23},       {QStringLiteral("N/A"), 22},
        {QStringLiteral("Invisible"), 19}, {QStringLiteral("Occupied"), 6},
        {QStringLiteral("FFC"), 7},
    };
    for (const auto& [known, icon] : icons)
        if (known == name)
            return icon;
    return kIcqOfflineIcon;
}

bool ReadIcqContacts(const QString& path, QStringList* numbers, QString* error)
{
    numbers->clear();
    QFile file(path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Не удалось прочитать «%1»: %2").arg(path, file.errorString());
        return false;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QString number = QString::fromLatin1(line).trimmed();
        if (IcqClient::IsContactName(number))
            numbers->append(number);
    }
    return true;
}

bool WriteIcqContacts(const QString& path, const QStringList& numbers, QString* error)
{
    QSaveFile file(path);
    QByteArray text;
    for (const QString& number : numbers)
        text += number.toLatin1() + "\r\n";
    if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit())
        return true;
    *error = QStringLiteral("Не удалось записать «%1»: %2").arg(path, file.errorString());
    return false;
}
