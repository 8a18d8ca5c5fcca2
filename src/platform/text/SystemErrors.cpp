// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/text/SystemErrors.h"

#include <cerrno>
#include <cstring>

QString SystemErrorText(int error)
{
    switch (error) {
    case ENOENT:
        return QStringLiteral("нет такого файла или папки");
    case EACCES:
    case EPERM:
        return QStringLiteral("нет прав доступа");
    case EEXIST:
        return QStringLiteral("файл уже есть");
    case EISDIR:
        return QStringLiteral("это папка");
    case ENOTDIR:
        return QStringLiteral("в пути не папка");
    case ENOSPC:
        return QStringLiteral("на диске нет места");
    case EDQUOT:
        return QStringLiteral("превышена квота на диске");
    case EROFS:
        return QStringLiteral("файловая система только для чтения");
    case EIO:
        return QStringLiteral("ошибка ввода-вывода");
    case EBUSY:
        return QStringLiteral("устройство или файл заняты");
    case ENODEV:
    case ENXIO:
        return QStringLiteral("нет такого устройства");
    case ENAMETOOLONG:
        return QStringLiteral("слишком длинное имя");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("открыто слишком много файлов");
    case ENOMEM:
        return QStringLiteral("не хватает памяти");
    case ECONNREFUSED:
        return QStringLiteral("в соединении отказано");
    case ECONNRESET:
    case EPIPE:
        return QStringLiteral("соединение разорвано");
    case ETIMEDOUT:
        return QStringLiteral("время ожидания истекло");
    case EHOSTUNREACH:
        return QStringLiteral("узел недоступен");
    case ENETUNREACH:
    case ENETDOWN:
        return QStringLiteral("сеть недоступна");
    case EADDRINUSE:
        return QStringLiteral("адрес уже занят");
    case EINTR:
        return QStringLiteral("прервано");
    default:
        return QStringLiteral("ошибка системы %1 (%2)")
            .arg(error)
            .arg(QString::fromLocal8Bit(std::strerror(error)));
    }
}
