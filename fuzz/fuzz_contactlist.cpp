// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the messenger's contact list dvorlin.icq: any bytes as the file, read as
// the messenger reads it at start; the numbers read are written back as it saves them when it
// closes, and read again they must be the same (abort() when not). Then each line of the input
// is offered to the ICQ client as a contact, as a server's contact list, a search result or the
// user adds one, and what the client keeps must come back from the file the same way.
#include "messenger/IcqStatus.h"
#include "messenger/engine/IcqClient.h"

#include "FuzzSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void roundTrip(const QStringList& numbers, const QString& path, const char* when)
{
    QString error;
    if (!WriteIcqContacts(path, numbers, &error))
        return;
    QStringList again;
    if (!ReadIcqContacts(path, &again, &error)) {
        std::fprintf(stderr, "%s: %s\n", when, qPrintable(error));
        std::abort();
    }
    if (again != numbers) {
        std::fprintf(stderr, "%s: %lld numbers written, %lld read back\n", when,
                     static_cast<long long>(numbers.size()), static_cast<long long>(again.size()));
        for (qsizetype i = 0; i < std::max(numbers.size(), again.size()); ++i)
            std::fprintf(stderr, "  \"%s\" / \"%s\"\n", qPrintable(numbers.value(i)),
                         qPrintable(again.value(i)));
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The client's socket and timers want the application object.
    FuzzCoreApplication();
    QuietQtMessages();
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("dvorlin.icq"));
    const QString copy = folder.filePath(QStringLiteral("saved.icq"));
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(bytes);
    }
    QStringList numbers;
    QString error;
    if (!ReadIcqContacts(path, &numbers, &error))
        return 0;
    roundTrip(numbers, copy, "read, written, read");

    // The numbers as the messenger holds them between start and close.
    IcqClient client;
    client.setContacts(numbers);
    roundTrip(client.contacts(), copy, "set, written, read");

    // Contacts added one by one, from any text at all: a server's list is UTF-8, a search
    // result's number whatever the directory sent.
    IcqClient adding;
    for (const QByteArray& line : bytes.split('\n')) {
        adding.addContact(QString::fromUtf8(line));
        adding.addContact(QString::fromLatin1(line));
    }
    if (!adding.contacts().isEmpty())
        adding.removeContact(adding.contacts().constFirst());
    roundTrip(adding.contacts(), copy, "added, written, read");
    return 0;
}
