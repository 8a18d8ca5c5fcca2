// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the call filter's rules file callfilter.json as the program reads it: any
// bytes as the file. Rules that read are sound (a ring count of 1 to 99, every entry a pattern the
// dialog would take), are the filter in force, and read back as they were once saved; a file that
// does not read leaves the filter off, stays as it was, and is kept aside by the next save
// (abort() when any of this fails). A few callers are decided under what was read.
#include "telephony/engine/CallScreening.h"

#include "FuzzSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "callfilter.json: %s\n", what);
    std::abort();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QuietQtMessages();
    static QTemporaryDir folder;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString path = folder.filePath(QStringLiteral("callfilter.json"));
    QFile::remove(path + QStringLiteral(".damaged"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(bytes);
    }
    ScreeningRules read;
    QString why;
    const bool readable = ReadScreeningRules(bytes, &read, &why);
    if (!readable && why.isEmpty())
        fail("refused without a reason");

    CallFilterSettings settings(path);
    if (readable != settings.loadWarning().isEmpty())
        fail("the settings and the reader disagree");
    if (readable) {
        const ScreeningRules& rules = settings.values();
        if (!(rules == read))
            fail("the settings hold other rules than the reader read");
        if (rules.knownRings < 1 || rules.knownRings > 99)
            fail("ring count out of range");
        for (const BlockedEntry& entry : rules.blocked)
            if (!IsBlockPattern(entry.pattern))
                fail("an entry the dialog would refuse");
    } else if (!(settings.values() == ScreeningRules::Off())) {
        fail("a file that does not read leaves rules in force");
    }
    if (readFile(path) != bytes)
        fail("reading changed the file");

    for (const QString& number : {QStringLiteral("+74951234567"), QStringLiteral("88001234567"),
                                  QStringLiteral("201"), QStringLiteral("anonymous"), QString()}) {
        int asked = 0;
        settings.screen().decide(number, [&asked](const QString&) {
            ++asked;
            return ScreenedContact{QStringLiteral("Анна"), QStringLiteral("Семья")};
        });
        if (asked > 1)
            fail("contacts asked more than once");
    }

    QString error;
    if (!settings.save(&error))
        return 0;
    if (!readable && readFile(path + QStringLiteral(".damaged")) != bytes)
        fail("the damaged file is not kept aside");
    CallFilterSettings again(path);
    if (!again.loadWarning().isEmpty() || !(again.values() == settings.values()))
        fail("saved rules do not read back");
    return 0;
}
