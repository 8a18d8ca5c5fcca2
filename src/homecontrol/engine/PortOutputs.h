// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>

class PadSettings;

// Eight switched outputs held in one byte, as the data register of a parallel port holds
// them: bit n - 1 drives output n.
namespace port {

// What the configured device names.
struct DeviceSpec {
    enum class Kind {
        ParallelPort, // a ppdev device such as /dev/parport0
        DirectIo,     // /dev/port, the data register at I/O address 0x378
        Gpio,         // "gpio:CHIP:O1,O2,...,O8": eight lines of a GPIO chip
        File,         // a regular file standing for the register (its first byte)
    };
    Kind kind = Kind::ParallelPort;
    QString path;                // device or file; the chip for GPIO
    QList<unsigned> lineOffsets; // GPIO: the line of output 1 first
};

constexpr const char* kDefaultDevice = "/dev/parport0";
constexpr qint64 kParallelPortAddress = 0x378;

// Reads the device setting; false with the reason for a form that names nothing usable.
bool ParseDevice(const QString& text, DeviceSpec* spec, QString* error);

// One byte register on some hardware (or a file).
class Register {
public:
    virtual ~Register();
    virtual bool read(std::uint8_t* value, QString* error) = 0;
    virtual bool write(std::uint8_t value, QString* error) = 0;
};

// Opens the register the setting names. A parallel port device that is missing (no ppdev) falls
// back to direct access through /dev/port when the system lets the program have it.
std::unique_ptr<Register> OpenRegister(const DeviceSpec& spec, QString* error);

// The outputs of the program: the register is opened when first switched and kept for the run;
// a register that could not be opened is tried again at the next switch. Nothing is written
// except by a switch.
class PortOutputs {
public:
    explicit PortOutputs(QString device = QString::fromLatin1(kDefaultDevice));
    // On the device the pad's settings name.
    explicit PortOutputs(const PadSettings& settings);
    ~PortOutputs();

    const QString& device() const { return m_device; }

    // Read the register, OR the mask in (AND the mask), write the result back; the value
    // written comes back in *value.
    bool PortSetBits(std::uint8_t mask, std::uint8_t* value, QString* error);
    bool PortClearBits(std::uint8_t mask, std::uint8_t* value, QString* error);

private:
    bool change(std::uint8_t orMask, std::uint8_t andMask, std::uint8_t* value, QString* error);

    QString m_device;
    std::unique_ptr<Register> m_register;
};

} // namespace port
