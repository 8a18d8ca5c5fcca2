// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/SettingsArea.h"
#include "fax/engine/FaxConverter.h"

#include <QFont>

#include <array>

// The fax settings, section FAX: the station identifier, the init strings, the header line,
// the dial attempts and retry wait of sending, and the init string and name style of reception.
// The header and cover fonts hold for the run and are not saved; the two fax folders
// (sfDirectory, rfDirectory) are read once and never written.
struct FaxValues {
    QString stationId = QStringLiteral("APro SENDFAX");
    QString modemInit = QStringLiteral("ATZ");
    QString connectedInit = QStringLiteral("ATX3D"); // sending on a call already connected
    QString header = QStringLiteral("Fax sent by $I using APro    $D $T");
    int dialAttempts = 2;
    int retryWait = 60; // seconds
    bool enhancedText = false;
    QString receiveInit = QStringLiteral("ATZ");
    int nameStyle = 0; // 0: faxNNNN, 1: mmddNNNN
    QFont headerFont;
    QFont coverFont;

    bool operator==(const FaxValues&) const = default;
};

class FaxSettings : public SettingsAreaOf<FaxValues> {
public:
    // The folders given stand for sfDirectory and rfDirectory when the section has none.
    FaxSettings(const QString& iniFile, const QString& inFolder, const QString& outFolder,
                QObject* parent = nullptr);

    // With their closing "/".
    const QString& inFolder() const { return m_inFolder; }
    const QString& outFolder() const { return m_outFolder; }

    bool save(QString* error) override;

private:
    QString m_iniFile;
    QString m_inFolder;
    QString m_outFolder;
};

// The conversion settings, also of section FAX: how documents become fax pages, and the flags
// of the fax page shown (bit 0 high resolution, bit 1 high width, bit 2 length words), which are
// stored too. The enhanced font holds for the run and is not saved.
struct ConvertValues {
    int resolution = 0; // 0 standard, 1 high
    int width = 0;      // 0 normal, 1 wide
    int scaling = 1;    // 0 none, 1 double width, 2 half height
    int position = 1;   // 0 centred, 1 left
    int font = 0;       // 0 standard, 1 small
    bool enhanced = true;
    std::array<bool, 3> pageFlags = {false, false, false};
    QFont enhancedFont = FaxConvertOptions().enhancedFont;

    // What the converter is given.
    FaxConvertOptions options() const;

    bool operator==(const ConvertValues&) const = default;
};

class ConvertSettings : public SettingsAreaOf<ConvertValues> {
public:
    explicit ConvertSettings(const QString& iniFile, QObject* parent = nullptr);

    // The page shown now has these flags.
    void showPageFlags(int flags);

    bool save(QString* error) override;

private:
    QString m_iniFile;
};
