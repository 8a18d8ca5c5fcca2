// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/SettingsArea.h"
#include "homecontrol/engine/MotionDetector.h"

#include <QList>
#include <QRect>
#include <QString>

// The guard's settings: what counts as motion, the pictures of an event and how long they are
// kept, and who is told.
struct GuardValues {
    // Motion: the share of the picture that must change, in per cent; moving frames in a row
    // (five a second); how much a point must change, of 255; the areas not watched.
    double sensitivity = 1.0;
    int frames = 3;
    int pointDifference = 20;
    QList<QRect> mask; // thousandths of the picture

    // The pictures of an event: the frame that made it, then one a second.
    int pictures = 5;
    // Kept this many days, and the folder kept under this size; this much of the disk is left
    // free for everything else.
    int keepDays = 30;
    int folderMegabytes = 1000;
    int freeMegabytes = 200;

    // A desktop notice with the first picture; a mail with the pictures to the owner (empty
    // address: the one the answering machine forwards to; empty account: the mailbox it sends
    // from, or the first); at most one notice and one mail in `gapSeconds`.
    bool notify = true;
    bool mail = false;
    QString mailAddress;
    QString mailAccount;
    int gapSeconds = 60;

    // Switched on at the computer, the guard waits this long before it counts motion: time to
    // leave the room.
    int armDelaySeconds = 30;

    bool operator==(const GuardValues&) const = default;
    MotionTuning tuning() const;
};

// The ranges the values are kept in, as the dialog offers them; values read outside are
// brought inside.
namespace guardlimits {
inline constexpr double kLeastSensitivity = 0.1;
inline constexpr double kMostSensitivity = 50.0;
inline constexpr int kMostFrames = 25;
inline constexpr int kLeastPointDifference = 4;
inline constexpr int kMostPointDifference = 128;
inline constexpr int kMostPictures = 30;
inline constexpr int kMostKeepDays = 3650;
inline constexpr int kLeastFolderMegabytes = 10;
inline constexpr int kMostMegabytes = 10000000;
inline constexpr int kMostGapSeconds = 86400;
inline constexpr int kMostArmDelaySeconds = 600;
inline constexpr int kMostMaskAreas = 32;
} // namespace guardlimits

// The mask as the settings file keeps it: areas "left,top,width,height" in thousandths of the
// picture, separated by ";". Areas that are not four numbers, or that lie outside the picture,
// are left out (counted in *skipped), and so is what comes after the most areas there may be;
// the others are cut to the picture.
QList<QRect> ParseMask(const QString& text, int* skipped = nullptr);
QString MaskText(const QList<QRect>& mask);

// The section GUARD: SENSITIVITY (per cent, "1.5"), FRAMES, POINTDIFF, MASK, PICTURES, KEEPDAYS,
// FOLDERMB, FREEMB, NOTIFY, MAIL, ADDRESS, ACCOUNT, GAP, ARMDELAY. Whether the guard is on is kept
// there too (ON), written when it is switched, not by save().
class GuardSettings : public SettingsAreaOf<GuardValues> {
public:
    explicit GuardSettings(const QString& iniFile, QObject* parent = nullptr);

    const QString& iniFile() const { return m_iniFile; }
    // What of the section could not be read as it was (a mask with areas left out).
    const QString& loadWarning() const { return m_loadWarning; }

    bool save(QString* error) override;

    // Whether the guard was on when the program last ended.
    static bool WasOn(const QString& iniFile);
    static bool WriteOn(const QString& iniFile, bool on, QString* error);

private:
    QString m_iniFile;
    QString m_loadWarning;
};
