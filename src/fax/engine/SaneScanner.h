// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>

// A scanner SANE knows.
struct ScanSource {
    QString name;        // SANE's device name, to open it by
    QString description; // vendor, model and kind, for the user
};

// Scanners through SANE, the scanner access of Linux. Asking and scanning wait for the device:
// they run on a worker, never on the window's thread, each with a SaneScanner of its own.
class SaneScanner {
public:
    SaneScanner();
    ~SaneScanner();
    SaneScanner(const SaneScanner&) = delete;
    SaneScanner& operator=(const SaneScanner&) = delete;

    // The scanners there are; false with the reason when SANE cannot be asked.
    bool sources(QList<ScanSource>* found, QString* error);
    // Scans every page the source gives (one from a flatbed, each sheet from a feeder);
    // `delivered` hears of each page as it comes. False with the reason when nothing came.
    // Once `cancel` is set (from any thread) the scanner is told to stop, and no page follows.
    bool acquire(const QString& source, const std::function<void(int page)>& delivered,
                 QList<QImage>* pages, QString* error, const std::atomic_bool* cancel = nullptr);

private:
    bool m_ready = false;
};
