// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/SettingsArea.h"

#include <array>

// The control pad's settings, section PULT: the labels of its twelve keys, saying what each
// switches, and the device that holds the outputs (PORTDEVICE, our addition to the section),
// which is read once and never written.
struct PadValues {
    static constexpr int kKeys = 12;
    // In keypad order: 1 ... 9, *, 0, #.
    std::array<QString, kKeys> labels;

    PadValues();
    bool operator==(const PadValues&) const = default;
};

class PadSettings : public SettingsAreaOf<PadValues> {
public:
    explicit PadSettings(const QString& iniFile, QObject* parent = nullptr);

    // The key of label i (keypad order) in the section.
    static QString labelKey(int i);

    const QString& iniFile() const { return m_iniFile; }
    const QString& device() const { return m_device; }

    // Writes the twelve labels, 0 to 9, then * and #.
    bool save(QString* error) override;

private:
    QString m_iniFile;
    QString m_device;
};
