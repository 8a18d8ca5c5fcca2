// SPDX-License-Identifier: GPL-3.0-or-later
#include "homecontrol/engine/PortOutputs.h"
#include "platform/text/SystemErrors.h"

#include "homecontrol/engine/PadSettings.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <gpiod.h>

#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace port {

namespace {

QString SystemError(const QString& what, const QString& path)
{
    return QStringLiteral("%1 %2: %3").arg(what, path, SystemErrorText(errno));
}

int OpenDevice(const QString& path)
{
    int fd = -1;
    do {
        fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// A parallel port through ppdev: claimed while the program runs.
class ParallelPortRegister : public Register {
public:
    ParallelPortRegister(int fd, QString path)
        : m_fd(fd)
        , m_path(std::move(path))
    {}
    ~ParallelPortRegister() override
    {
        ::ioctl(m_fd, PPRELEASE);
        ::close(m_fd);
    }

    static std::unique_ptr<Register> open(const QString& path, QString* error)
    {
        const int fd = OpenDevice(path);
        if (fd < 0) {
            *error = SystemError(QStringLiteral("Не открывается"), path);
            return nullptr;
        }
        if (::ioctl(fd, PPCLAIM) != 0) {
            *error = SystemError(QStringLiteral("Параллельный порт занят"), path);
            ::close(fd);
            return nullptr;
        }
        return std::make_unique<ParallelPortRegister>(fd, path);
    }

    bool read(std::uint8_t* value, QString* error) override
    {
        unsigned char byte = 0;
        if (::ioctl(m_fd, PPRDATA, &byte) != 0) {
            *error = SystemError(QStringLiteral("Не читается регистр данных"), m_path);
            return false;
        }
        *value = byte;
        return true;
    }

    bool write(std::uint8_t value, QString* error) override
    {
        unsigned char byte = value;
        if (::ioctl(m_fd, PPWDATA, &byte) != 0) {
            *error = SystemError(QStringLiteral("Не записывается регистр данных"), m_path);
            return false;
        }
        return true;
    }

private:
    int m_fd;
    QString m_path;
};

// The data register at its I/O address through /dev/port (root or CAP_SYS_RAWIO).
class DirectIoRegister : public Register {
public:
    explicit DirectIoRegister(int fd)
        : m_fd(fd)
    {}
    ~DirectIoRegister() override { ::close(m_fd); }

    static std::unique_ptr<Register> open(QString* error)
    {
        const QString path = QStringLiteral("/dev/port");
        const int fd = OpenDevice(path);
        if (fd < 0) {
            *error = SystemError(QStringLiteral("Не открывается"), path);
            return nullptr;
        }
        return std::make_unique<DirectIoRegister>(fd);
    }

    bool read(std::uint8_t* value, QString* error) override
    {
        unsigned char byte = 0;
        if (::pread(m_fd, &byte, 1, kParallelPortAddress) != 1) {
            *error = SystemError(QStringLiteral("Не читается порт 0x378 через"),
                                 QStringLiteral("/dev/port"));
            return false;
        }
        *value = byte;
        return true;
    }

    bool write(std::uint8_t value, QString* error) override
    {
        const unsigned char byte = value;
        if (::pwrite(m_fd, &byte, 1, kParallelPortAddress) != 1) {
            *error = SystemError(QStringLiteral("Не записывается порт 0x378 через"),
                                 QStringLiteral("/dev/port"));
            return false;
        }
        return true;
    }

private:
    int m_fd;
};

// Eight GPIO lines, requested as outputs for the run. They are first read as they are, and
// requested with those values, so that opening them switches nothing.
class GpioRegister : public Register {
public:
    GpioRegister(gpiod_chip* chip, const gpiod_line_bulk& lines, QString chipName)
        : m_chip(chip)
        , m_lines(lines)
        , m_chipName(std::move(chipName))
    {}
    ~GpioRegister() override
    {
        gpiod_line_release_bulk(&m_lines);
        gpiod_chip_close(m_chip);
    }

    static std::unique_ptr<Register> open(const DeviceSpec& spec, QString* error)
    {
        gpiod_chip* chip = gpiod_chip_open_lookup(QFile::encodeName(spec.path).constData());
        if (!chip) {
            *error = SystemError(QStringLiteral("Не открывается микросхема GPIO"), spec.path);
            return nullptr;
        }
        unsigned offsets[8];
        for (int i = 0; i < 8; ++i)
            offsets[i] = spec.lineOffsets.at(i);
        gpiod_line_bulk lines;
        gpiod_line_bulk_init(&lines);
        if (gpiod_chip_get_lines(chip, offsets, 8, &lines) != 0) {
            *error = SystemError(QStringLiteral("Не найдены линии микросхемы GPIO"), spec.path);
            gpiod_chip_close(chip);
            return nullptr;
        }
        gpiod_line_request_config asIs{"mydvorlin", GPIOD_LINE_REQUEST_DIRECTION_AS_IS, 0};
        int values[8] = {};
        if (gpiod_line_request_bulk(&lines, &asIs, nullptr) != 0 ||
            gpiod_line_get_value_bulk(&lines, values) != 0) {
            *error = SystemError(QStringLiteral("Не читаются линии микросхемы GPIO"), spec.path);
            gpiod_line_release_bulk(&lines);
            gpiod_chip_close(chip);
            return nullptr;
        }
        gpiod_line_release_bulk(&lines);
        if (gpiod_line_request_bulk_output(&lines, "mydvorlin", values) != 0) {
            *error = SystemError(QStringLiteral("Не удаётся управлять линиями микросхемы GPIO"),
                                 spec.path);
            gpiod_chip_close(chip);
            return nullptr;
        }
        return std::make_unique<GpioRegister>(chip, lines, spec.path);
    }

    bool read(std::uint8_t* value, QString* error) override
    {
        int values[8] = {};
        if (gpiod_line_get_value_bulk(&m_lines, values) != 0) {
            *error = SystemError(QStringLiteral("Не читаются линии микросхемы GPIO"), m_chipName);
            return false;
        }
        std::uint8_t byte = 0;
        for (int i = 0; i < 8; ++i)
            if (values[i])
                byte |= std::uint8_t(1u << i);
        *value = byte;
        return true;
    }

    bool write(std::uint8_t value, QString* error) override
    {
        int values[8];
        for (int i = 0; i < 8; ++i)
            values[i] = (value >> i) & 1;
        if (gpiod_line_set_value_bulk(&m_lines, values) != 0) {
            *error =
                SystemError(QStringLiteral("Не устанавливаются линии микросхемы GPIO"), m_chipName);
            return false;
        }
        return true;
    }

private:
    gpiod_chip* m_chip;
    gpiod_line_bulk m_lines;
    QString m_chipName;
};

// A file standing for the register: its first byte; a missing or empty file reads as 0.
class FileRegister : public Register {
public:
    explicit FileRegister(QString path)
        : m_path(std::move(path))
    {}

    bool read(std::uint8_t* value, QString* error) override
    {
        QFile file(m_path);
        if (!file.exists()) {
            *value = 0;
            return true;
        }
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("Не открывается файл %1").arg(m_path);
            return false;
        }
        char byte = 0;
        *value = file.read(&byte, 1) == 1 ? std::uint8_t(byte) : 0;
        return true;
    }

    bool write(std::uint8_t value, QString* error) override
    {
        QSaveFile file(m_path);
        const char byte = char(value);
        if (!file.open(QIODevice::WriteOnly) || file.write(&byte, 1) != 1 || !file.commit()) {
            *error = QStringLiteral("Не записывается файл %1").arg(m_path);
            return false;
        }
        return true;
    }

private:
    QString m_path;
};

} // namespace

Register::~Register() = default;

bool ParseDevice(const QString& text, DeviceSpec* spec, QString* error)
{
    const QString device =
        text.trimmed().isEmpty() ? QString::fromLatin1(kDefaultDevice) : text.trimmed();
    *spec = DeviceSpec();
    if (device.startsWith(QStringLiteral("gpio:"))) {
        const QStringList parts = device.mid(5).split(u':');
        const QStringList lines = parts.value(1).split(u',', Qt::SkipEmptyParts);
        if (parts.size() != 2 || parts.at(0).trimmed().isEmpty() || lines.size() != 8) {
            *error = QStringLiteral("Выходы GPIO задаются как gpio:МИКРОСХЕМА:L1,L2,L3,L4,L5,L6,"
                                    "L7,L8 (восемь номеров линий): %1")
                         .arg(device);
            return false;
        }
        spec->kind = DeviceSpec::Kind::Gpio;
        spec->path = parts.at(0).trimmed();
        for (const QString& line : lines) {
            bool ok = false;
            const unsigned offset = line.trimmed().toUInt(&ok);
            if (!ok) {
                *error = QStringLiteral("%1 не номер линии GPIO").arg(line.trimmed());
                return false;
            }
            spec->lineOffsets.append(offset);
        }
        return true;
    }
    spec->path = device;
    const QFileInfo info(device);
    if (device == QStringLiteral("/dev/port"))
        spec->kind = DeviceSpec::Kind::DirectIo;
    else if (info.isFile() || (!info.exists() && !device.startsWith(QStringLiteral("/dev/"))))
        spec->kind = DeviceSpec::Kind::File;
    else
        spec->kind = DeviceSpec::Kind::ParallelPort;
    return true;
}

std::unique_ptr<Register> OpenRegister(const DeviceSpec& spec, QString* error)
{
    switch (spec.kind) {
    case DeviceSpec::Kind::ParallelPort: {
        std::unique_ptr<Register> opened = ParallelPortRegister::open(spec.path, error);
        // Without ppdev there is no /dev/parportN: the port itself may still be reached.
        if (!opened && !QFileInfo::exists(spec.path) &&
            spec.path.startsWith(QStringLiteral("/dev/parport"))) {
            QString direct;
            opened = DirectIoRegister::open(&direct);
            if (!opened)
                *error += QStringLiteral("; ") + direct;
        }
        return opened;
    }
    case DeviceSpec::Kind::DirectIo:
        return DirectIoRegister::open(error);
    case DeviceSpec::Kind::Gpio:
        return GpioRegister::open(spec, error);
    case DeviceSpec::Kind::File:
        return std::make_unique<FileRegister>(spec.path);
    }
    return nullptr;
}

PortOutputs::PortOutputs(QString device)
    : m_device(std::move(device))
{}

PortOutputs::PortOutputs(const PadSettings& settings)
    : PortOutputs(settings.device())
{}

PortOutputs::~PortOutputs() = default;

bool PortOutputs::PortSetBits(std::uint8_t mask, std::uint8_t* value, QString* error)
{
    return change(mask, 0xFF, value, error);
}

bool PortOutputs::PortClearBits(std::uint8_t mask, std::uint8_t* value, QString* error)
{
    return change(0, mask, value, error);
}

bool PortOutputs::change(std::uint8_t orMask, std::uint8_t andMask, std::uint8_t* value,
                         QString* error)
{
    if (!m_register) {
        DeviceSpec spec;
        if (!ParseDevice(m_device, &spec, error))
            return false;
        m_register = OpenRegister(spec, error);
        if (!m_register)
            return false;
    }
    std::uint8_t now = 0;
    if (!m_register->read(&now, error))
        return false;
    const std::uint8_t next = std::uint8_t((now | orMask) & andMask);
    if (!m_register->write(next, error))
        return false;
    *value = next;
    return true;
}

} // namespace port
