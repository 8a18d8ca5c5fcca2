// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the camera guard's settings as the program reads them from dvorlin.ini:
// any bytes as the file, its section GUARD read (the share in per cent as text, the numbers, the
// mask's areas). Every value must come out inside its range and every area of the mask inside
// the picture, at most as many as there may be; what is saved and read again must read the same
// when saved once more (abort() when not).
#include "homecontrol/engine/GuardSettings.h"

#include "FuzzSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "guard settings: %s\n", what);
        std::abort();
    }
}

void CheckRanges(const GuardValues& values)
{
    using namespace guardlimits;
    Check(values.sensitivity >= kLeastSensitivity && values.sensitivity <= kMostSensitivity,
          "sensitivity out of range");
    Check(values.frames >= 1 && values.frames <= kMostFrames, "frames out of range");
    Check(values.pointDifference >= kLeastPointDifference &&
              values.pointDifference <= kMostPointDifference,
          "point difference out of range");
    Check(values.pictures >= 1 && values.pictures <= kMostPictures, "pictures out of range");
    Check(values.keepDays >= 1 && values.keepDays <= kMostKeepDays, "days out of range");
    Check(values.folderMegabytes >= kLeastFolderMegabytes &&
              values.folderMegabytes <= kMostMegabytes,
          "folder size out of range");
    Check(values.freeMegabytes >= 0 && values.freeMegabytes <= kMostMegabytes,
          "free space out of range");
    Check(values.gapSeconds >= 0 && values.gapSeconds <= kMostGapSeconds, "gap out of range");
    Check(values.armDelaySeconds >= 0 && values.armDelaySeconds <= kMostArmDelaySeconds,
          "delay out of range");
    Check(values.mask.size() <= kMostMaskAreas, "too many areas");
    for (const QRect& area : values.mask)
        Check(!area.isEmpty() && QRect(0, 0, 1000, 1000).contains(area), "area outside");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QuietQtMessages();
    FuzzCoreApplication();
    static QTemporaryDir folder;
    const QString ini = folder.filePath(QStringLiteral("dvorlin.ini"));
    {
        QFile file(ini);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    const GuardValues read = GuardSettings(ini).values();
    CheckRanges(read);
    QString error;
    GuardSettings first(ini);
    if (!first.save(&error))
        return 0;
    const GuardValues saved = GuardSettings(ini).values();
    CheckRanges(saved);
    Check(saved.mask == read.mask, "the mask did not read as saved");
    Check(saved.frames == read.frames && saved.gapSeconds == read.gapSeconds &&
              saved.mailAddress == read.mailAddress && saved.notify == read.notify,
          "a value did not read as saved");
    GuardSettings second(ini);
    if (!second.save(&error))
        return 0;
    Check(GuardSettings(ini).values() == saved, "a second save changed what reads");
    return 0;
}
