// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the vCard reader: any bytes are read as the contacts page's import reads
// a file. Every contact it would add is then written as a card of 3.0 and of 4.0, and read back:
// the card must read, as one card, with the same surname, first name and telephone fields
// (abort() when not), so that whatever came in can go out and come back.
#include "organizer/engine/ContactCards.h"
#include "organizer/engine/Exchange.h"
#include "organizer/engine/VCard.h"

#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

const char* const kCompared[] = {"SURNAME",    "NAME",      "PATRONYMIC", "PHONEHOME",
                                 "MOBILEHOME", "PHONEWORK", "EMAILHOME",  "CATEGORY"};

void roundTrip(const ImportItem& item, VCardVersion version)
{
    const QByteArray card = ContactVCard(item.values, version);
    const VCardFile again = ReadVCards(card);
    if (!again.error.isEmpty() || again.cards.size() != 1) {
        std::fprintf(stderr, "a card written does not read: %s\n%s\n", qPrintable(again.error),
                     card.constData());
        std::abort();
    }
    QStringList notes;
    const ImportItem back = ContactItem(again.cards.first(), &notes);
    for (const char* field : kCompared) {
        const QString name = QString::fromLatin1(field);
        const QString before = item.values.value(name).toString().trimmed();
        const QString after = back.values.value(name).toString().trimmed();
        if (before != after) {
            std::fprintf(stderr, "%s: \"%s\" went out, \"%s\" came back\n%s\n", field,
                         qPrintable(before), qPrintable(after), card.constData());
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The photos are looked at through Qt's image readers, which want the application object.
    FuzzGuiApplication();
    QuietQtMessages();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const ImportPlan plan = ReadImportFile(ExchangeKind::Contacts, bytes, QDateTime());
    for (const ImportItem& item : plan.items) {
        if (item.status == ImportItem::Status::Skipped)
            continue;
        roundTrip(item, VCardVersion::V30);
        roundTrip(item, VCardVersion::V40);
    }
    return 0;
}
