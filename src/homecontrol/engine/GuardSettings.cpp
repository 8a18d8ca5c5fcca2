// SPDX-License-Identifier: GPL-3.0-or-later
#include "homecontrol/engine/GuardSettings.h"

#include "platform/ini/IniFile.h"

#include <algorithm>
#include <cmath>

namespace {

const QString kSection = QStringLiteral("GUARD");

double ReadSensitivity(const IniFile& ini, double byDefault)
{
    QString text = ini.readString(kSection, QStringLiteral("SENSITIVITY")).trimmed();
    text.replace(u',', u'.');
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return byDefault;
    return std::clamp(value, guardlimits::kLeastSensitivity, guardlimits::kMostSensitivity);
}

// A mail address or a mailbox's name, as one line: what a damaged file holds between the
// characters of a line (a lone carriage return, a tab) goes, as the file could not keep it.
QString ReadAddress(const IniFile& ini, const char* key)
{
    QString text = ini.readString(kSection, QString::fromLatin1(key));
    text.removeIf([](QChar c) {
        return c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
               c == QChar::ParagraphSeparator;
    });
    return text.trimmed();
}

int ReadInRange(const IniFile& ini, const char* key, int byDefault, int least, int most)
{
    return std::clamp(ini.readInteger(kSection, QString::fromLatin1(key), byDefault), least, most);
}

} // namespace

MotionTuning GuardValues::tuning() const
{
    MotionTuning tuning;
    tuning.share = sensitivity / 100.0;
    tuning.frames = frames;
    tuning.pointDifference = pointDifference;
    tuning.mask = mask;
    return tuning;
}

QList<QRect> ParseMask(const QString& text, int* skipped)
{
    QList<QRect> mask;
    int left = 0;
    const QStringList areas = text.split(u';', Qt::SkipEmptyParts);
    for (const QString& area : areas) {
        if (area.trimmed().isEmpty())
            continue;
        if (mask.size() >= guardlimits::kMostMaskAreas) {
            ++left;
            continue;
        }
        const QStringList numbers = area.split(u',');
        int values[4] = {};
        bool ok = numbers.size() == 4;
        for (int i = 0; ok && i < 4; ++i) {
            values[i] = numbers.at(i).trimmed().toInt(&ok);
            ok = ok && values[i] >= -1000000 && values[i] <= 1000000;
        }
        const QRect inside =
            ok ? QRect(values[0], values[1], values[2], values[3]).intersected({0, 0, 1000, 1000})
               : QRect();
        if (inside.isEmpty()) {
            ++left;
            continue;
        }
        mask << inside;
    }
    if (skipped)
        *skipped = left;
    return mask;
}

QString MaskText(const QList<QRect>& mask)
{
    QStringList areas;
    for (const QRect& area : mask)
        areas << QStringLiteral("%1,%2,%3,%4")
                     .arg(area.left())
                     .arg(area.top())
                     .arg(area.width())
                     .arg(area.height());
    return areas.join(u';');
}

GuardSettings::GuardSettings(const QString& iniFile, QObject* parent)
    : SettingsAreaOf(parent)
    , m_iniFile(iniFile)
{
    using namespace guardlimits;
    const IniFile ini(m_iniFile);
    GuardValues read;
    read.sensitivity = ReadSensitivity(ini, read.sensitivity);
    read.frames = ReadInRange(ini, "FRAMES", read.frames, 1, kMostFrames);
    read.pointDifference = ReadInRange(ini, "POINTDIFF", read.pointDifference,
                                       kLeastPointDifference, kMostPointDifference);
    int skipped = 0;
    read.mask = ParseMask(ini.readString(kSection, QStringLiteral("MASK")), &skipped);
    if (skipped > 0)
        m_loadWarning = QStringLiteral("Маска охраны: %1 обл. в %2 не прочитаны и не учитываются.")
                            .arg(skipped)
                            .arg(m_iniFile);
    read.pictures = ReadInRange(ini, "PICTURES", read.pictures, 1, kMostPictures);
    read.keepDays = ReadInRange(ini, "KEEPDAYS", read.keepDays, 1, kMostKeepDays);
    read.folderMegabytes =
        ReadInRange(ini, "FOLDERMB", read.folderMegabytes, kLeastFolderMegabytes, kMostMegabytes);
    read.freeMegabytes = ReadInRange(ini, "FREEMB", read.freeMegabytes, 0, kMostMegabytes);
    read.notify = ini.readBool(kSection, QStringLiteral("NOTIFY"), read.notify);
    read.mail = ini.readBool(kSection, QStringLiteral("MAIL"), read.mail);
    read.mailAddress = ReadAddress(ini, "ADDRESS");
    read.mailAccount = ReadAddress(ini, "ACCOUNT");
    read.gapSeconds = ReadInRange(ini, "GAP", read.gapSeconds, 0, kMostGapSeconds);
    read.armDelaySeconds =
        ReadInRange(ini, "ARMDELAY", read.armDelaySeconds, 0, kMostArmDelaySeconds);
    setRead(read);
}

bool GuardSettings::save(QString* error)
{
    const GuardValues& values = this->values();
    IniFile ini(m_iniFile);
    const bool ok =
        ini.writeString(kSection, QStringLiteral("SENSITIVITY"),
                        QString::number(values.sensitivity, 'f', 1), error) &&
        ini.writeInteger(kSection, QStringLiteral("FRAMES"), values.frames, error) &&
        ini.writeInteger(kSection, QStringLiteral("POINTDIFF"), values.pointDifference, error) &&
        ini.writeString(kSection, QStringLiteral("MASK"), MaskText(values.mask), error) &&
        ini.writeInteger(kSection, QStringLiteral("PICTURES"), values.pictures, error) &&
        ini.writeInteger(kSection, QStringLiteral("KEEPDAYS"), values.keepDays, error) &&
        ini.writeInteger(kSection, QStringLiteral("FOLDERMB"), values.folderMegabytes, error) &&
        ini.writeInteger(kSection, QStringLiteral("FREEMB"), values.freeMegabytes, error) &&
        ini.writeBool(kSection, QStringLiteral("NOTIFY"), values.notify, error) &&
        ini.writeBool(kSection, QStringLiteral("MAIL"), values.mail, error) &&
        ini.writeString(kSection, QStringLiteral("ADDRESS"), values.mailAddress.trimmed(), error) &&
        ini.writeString(kSection, QStringLiteral("ACCOUNT"), values.mailAccount.trimmed(), error) &&
        ini.writeInteger(kSection, QStringLiteral("GAP"), values.gapSeconds, error) &&
        ini.writeInteger(kSection, QStringLiteral("ARMDELAY"), values.armDelaySeconds, error);
    if (ok)
        m_loadWarning.clear();
    return ok;
}

bool GuardSettings::WasOn(const QString& iniFile)
{
    return IniFile(iniFile).readBool(kSection, QStringLiteral("ON"), false);
}

bool GuardSettings::WriteOn(const QString& iniFile, bool on, QString* error)
{
    return IniFile(iniFile).writeBool(kSection, QStringLiteral("ON"), on, error);
}
