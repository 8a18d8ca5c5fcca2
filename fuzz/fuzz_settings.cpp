// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the settings file dvorlin.ini as the program reads it: any bytes (UTF-8
// or Windows-1251) as the file, every section and key its lines name read as texts, integers and
// truth values, the SIP accounts' list of numbered keys read; then one key is written, and every
// other key must read as it did before, the written one as written (abort() when not).
// Input: three bytes choosing what is written (key, section, value), then the file.
#include "platform/ini/IniFile.h"
#include "platform/secrets/SecretStore.h"
#include "platform/text/TextCodec.h"
#include "telephony/engine/SipAccounts.h"

#include "FuzzSupport.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Names the program itself reads, besides those the file holds.
const QStringList kKnownSections = {QStringLiteral("MAIN"), QStringLiteral("SIPLINE"),
                                    QStringLiteral("Радио")};
const QStringList kKnownKeys = {QStringLiteral("COUNT"), QStringLiteral("NAME1"),
                                QStringLiteral("Имя")};
// Values a write may carry: plain, blank, numbers, Cyrillic, and the file's own syntax.
const QStringList kValues = {
    QString(),
    QStringLiteral("42"),
    QStringLiteral("-0x7FFFFFFF"),
    QStringLiteral("  spaced out  "),
    QStringLiteral("Пётр Ёлкин — «дом»"),
    QStringLiteral("two\nlines\r\n[MAIN]\nNAME1=forged"),
    QStringLiteral("[SIPLINE]"),
    QStringLiteral("a=b;c"),
    QStringLiteral("\t\x01 control \x7F"),
    QStringLiteral("; not a comment"),
    QString(QChar(0xFEFF)) + QStringLiteral("BOM"),
    QString(1000, u'x'),
};

constexpr qsizetype kMostSections = 8;
constexpr qsizetype kMostKeys = 16;
const QString kMissing = QStringLiteral("\x01missing");

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

void addName(QStringList& names, const QString& name, qsizetype most)
{
    if (names.size() < most && !names.contains(name))
        names << name;
}

// What the file's lines look like they name, read loosely: a name may well be one the settings
// file cannot hold, and then a write of it must still leave the other keys alone.
void namesOf(const QString& text, QStringList* sections, QStringList* keys)
{
    for (const QString& line : text.split(u'\n')) {
        const QString trimmed = TrimBlanks(line);
        if (trimmed.startsWith(u'[')) {
            const qsizetype close = trimmed.indexOf(u']');
            addName(*sections, trimmed.mid(1, close < 0 ? -1 : close - 1), kMostSections);
        }
        const qsizetype equals = line.indexOf(u'=');
        if (equals >= 0) {
            addName(*keys, TrimBlanks(line.left(equals)), kMostKeys);
            addName(*keys, line.left(equals), kMostKeys);
        }
    }
    for (const QString& name : kKnownSections)
        addName(*sections, name, kMostSections + kKnownSections.size());
    for (const QString& name : kKnownKeys)
        addName(*keys, name, kMostKeys + kKnownKeys.size());
}

struct Reading {
    QStringList values; // section by section, key by key
    QList<bool> sections;
};

Reading readAll(const IniFile& ini, const QStringList& sections, const QStringList& keys)
{
    Reading reading;
    for (const QString& section : sections) {
        reading.sections << ini.sectionExists(section);
        for (const QString& key : keys) {
            reading.values << ini.readString(section, key, kMissing);
            ini.readInteger(section, key, -1);
            ini.readBool(section, key, false);
        }
    }
    return reading;
}

[[noreturn]] void fail(const char* what, const QString& section, const QString& key,
                       const QString& before, const QString& after)
{
    std::fprintf(stderr, "%s: [%s] %s was \"%s\", now \"%s\"\n", what, qPrintable(section),
                 qPrintable(key), qPrintable(before), qPrintable(after));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QuietQtMessages();
    static QTemporaryDir folder;
    if (size < 3)
        return 0;
    const std::uint8_t what = data[0];
    const std::uint8_t which = data[1];
    const std::uint8_t how = data[2];
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 3, qsizetype(size - 3));
    const QString path = folder.filePath(QStringLiteral("dvorlin.ini"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(bytes);
    }
    IniFile ini(path);

    QStringList sections;
    QStringList keys;
    namesOf(DecodeText(bytes), &sections, &keys);
    // The section the write goes to, and its key: names from the file, or new ones.
    const QString section = (which & 0x40) ? QStringLiteral("NEWSECTION")
                                           : sections.at((which & 0x0F) % sections.size());
    const QString key = (which & 0x80) ? QStringLiteral("NEWKEY") : keys.at(what % keys.size());
    addName(sections, section, sections.size() + 1);
    addName(keys, key, keys.size() + 1);
    const Reading before = readAll(ini, sections, keys);

    if (which & 0x20) {
        // A list of numbered keys, as the SIP accounts are kept.
        SecretStore secrets(folder.filePath(QStringLiteral("secret.key")));
        QList<SipAccount> accounts;
        QString error;
        LoadSipAccounts(path, secrets, &accounts, &error);
        LoadDirectIpDevice(path);
    }

    const QString value = kValues.at(how % kValues.size());
    bool written = false;
    QString expected;
    if (which & 0x10) {
        const int number = int(how) * 1000003 - 100000000;
        written = ini.writeInteger(section, key, number);
        expected = QString::number(number);
    } else {
        written = ini.writeString(section, key, value);
        QString flat = value;
        flat.replace(u'\r', u' ');
        flat.replace(u'\n', u' ');
        expected = TrimBlanks(flat);
    }
    const Reading after = readAll(ini, sections, keys);
    qsizetype at = 0;
    for (qsizetype s = 0; s < sections.size(); ++s) {
        const bool writtenSection = written && sameName(sections.at(s), section);
        if (after.sections.at(s) != (before.sections.at(s) || writtenSection))
            fail("section", sections.at(s), QString(), QString::number(before.sections.at(s)),
                 QString::number(after.sections.at(s)));
        for (qsizetype k = 0; k < keys.size(); ++k, ++at) {
            const bool writtenKey = writtenSection && sameName(keys.at(k), key);
            const QString& want = writtenKey ? expected : before.values.at(at);
            if (after.values.at(at) != want)
                fail(writtenKey ? "written key" : "other key", sections.at(s), keys.at(k), want,
                     after.values.at(at));
        }
    }
    return 0;
}
