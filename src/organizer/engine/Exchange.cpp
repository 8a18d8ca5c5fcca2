// SPDX-License-Identifier: GPL-3.0-or-later
#include "organizer/engine/Exchange.h"

#include "organizer/engine/ContactCards.h"
#include "organizer/engine/ICalendar.h"
#include "organizer/engine/Photo.h"
#include "organizer/engine/VCard.h"
#include "platform/dbf/DbfTable.h"
#include "platform/dbf/TableLayer.h"
#include "platform/text/PhoneNumbers.h"
#include "platform/text/TextCodec.h"

#include <QFileInfo>
#include <QImage>
#include <QMultiHash>
#include <QSet>

#include <cstdlib>
#include <functional>

namespace {

QString s(const char16_t* text)
{
    return QString::fromUtf16(text);
}

const QStringList& numberFields()
{
    static const QStringList fields = {QStringLiteral("PHONEHOME"),  QStringLiteral("FAXHOME"),
                                       QStringLiteral("MOBILEHOME"), QStringLiteral("PHONEWORK"),
                                       QStringLiteral("FAXWORK"),    QStringLiteral("MOBILEWORK")};
    return fields;
}

// What makes two contacts one person: the same name and a phone or e-mail in common.
struct Person {
    QSet<QString> phones;
    QSet<QString> emails;
    QString title;
};

QString nameKey(const QString& surname, const QString& name, const QString& firm)
{
    const QString person = surname.simplified().toLower() + u'|' + name.simplified().toLower();
    return person == u"|" ? u'#' + firm.simplified().toLower() : person;
}

template <class Get> Person personOf(Get text)
{
    Person person;
    for (const QString& field : numberFields()) {
        const QString key = PhoneNumberKey(text(field));
        if (!key.isEmpty())
            person.phones.insert(key);
    }
    for (const char* field : {"EMAILHOME", "EMAILWORK"}) {
        const QString email = text(QString::fromLatin1(field)).trimmed().toLower();
        if (!email.isEmpty())
            person.emails.insert(email);
    }
    return person;
}

bool samePerson(const Person& a, const Person& b)
{
    return a.phones.intersects(b.phones) || a.emails.intersects(b.emails);
}

// The key two events or tasks are alike by.
QString recordKey(ExchangeKind kind, const std::function<QString(const QString&)>& text)
{
    if (kind == ExchangeKind::Events)
        return text(QStringLiteral("DATE")).trimmed() + u'|' +
               text(QStringLiteral("TIME")).trimmed() + u'|' +
               text(QStringLiteral("TEMA")).simplified().toLower();
    return text(QStringLiteral("TEMA")).simplified().toLower() + u'|' +
           text(QStringLiteral("DATEBEG")).trimmed() + u'|' +
           text(QStringLiteral("DATEEND")).trimmed();
}

// A value as the table stores it in text, for the keys: dates as yyyymmdd.
QString keyText(const RecordValues& values, const QString& field)
{
    const QVariant value = values.value(field);
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().toString(QStringLiteral("yyyyMMdd"));
    return value.toString();
}

bool openForReading(dbf::DbfTable& table, const QString& path, const QString& password,
                    QString* error)
{
    if (!QFileInfo::exists(path))
        return false;
    if (!table.open(path, password)) {
        *error = table.errorString();
        return false;
    }
    return true;
}

QStringList pickNames(dbf::DbfTable& picks)
{
    QStringList names;
    const int field = picks.fieldIndex(QStringLiteral("NAME"));
    picks.scanRecords([&](std::uint32_t, QByteArrayView record) {
        if (!dbf::DbfTable::isDeletedRecord(record))
            names << picks.fieldText(record, field).trimmed();
        return true;
    });
    return names;
}

bool containsName(const QStringList& names, const QString& name)
{
    for (const QString& known : names) {
        if (known.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool writeValue(dbf::DbfTable& table, const QString& field, const QVariant& value)
{
    const int index = table.fieldIndex(field);
    if (index < 0 || !value.isValid() || value.isNull())
        return true;
    switch (table.fields().at(index).type) {
    case 'C':
    case 'M':
        return value.toString().isEmpty() || table.setString(field, value.toString());
    case 'D':
        return !value.toDate().isValid() || table.setDate(field, value.toDate());
    case 'N':
        if (value.typeId() == QMetaType::Double)
            return table.setFloat(field, value.toDouble());
        return table.setInteger(field, value.toLongLong());
    case 'L':
        return table.setBool(field, value.toBool());
    case 'G':
        return table.setBytes(field, value.toByteArray());
    default:
        return table.setString(field, value.toString());
    }
}

QImage decodedPhoto(const QByteArray& bytes)
{
    QImage image;
    QString error;
    if (bytes.startsWith("\xFF\xD8")) {
        if (!DecodeJpeg(bytes, &image, &error))
            return {};
        return image;
    }
    image.loadFromData(bytes);
    return image;
}

} // namespace

QString RecordsWord(ExchangeKind kind, qint64 n)
{
    switch (kind) {
    case ExchangeKind::Contacts:
        return PluralRu(n, s(u"контакт"), s(u"контакта"), s(u"контактов"));
    case ExchangeKind::Events:
        return PluralRu(n, s(u"событие"), s(u"события"), s(u"событий"));
    case ExchangeKind::Tasks:
        return PluralRu(n, s(u"задача"), s(u"задачи"), s(u"задач"));
    }
    return QString();
}

RecordValues RecordValuesOf(const dbf::DbfTable& table)
{
    RecordValues values;
    for (const dbf::Field& field : table.fields()) {
        switch (field.type) {
        case 'C':
        case 'M':
            values.insert(field.name, table.asString(field.name));
            break;
        case 'D':
            values.insert(field.name, table.asDate(field.name));
            break;
        case 'N':
            if (field.decimals > 0)
                values.insert(field.name, table.asFloat(field.name));
            else
                values.insert(field.name, table.asInteger(field.name));
            break;
        case 'L':
            values.insert(field.name, table.asBool(field.name));
            break;
        default:
            values.insert(field.name, table.asBytes(field.name));
        }
    }
    return values;
}

int ImportPlan::count(ImportItem::Status status) const
{
    int n = 0;
    for (const ImportItem& item : items)
        n += item.status == status ? 1 : 0;
    return n;
}

int ImportPlan::replaced() const
{
    int n = 0;
    for (const ImportItem& item : items)
        n += item.status == ImportItem::Status::Skipped ? 0 : item.replaced;
    return n;
}

QString PluralRu(qint64 n, const QString& one, const QString& few, const QString& many)
{
    const qint64 tens = std::abs(n) % 100;
    const qint64 units = tens % 10;
    if (tens >= 11 && tens <= 14)
        return many;
    if (units == 1)
        return one;
    if (units >= 2 && units <= 4)
        return few;
    return many;
}

int ReplaceOutsideCp1251(QString& text)
{
    if (FitsCp1251(text))
        return 0;
    QString fitted;
    fitted.reserve(text.size());
    int replaced = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            fitted += u'?';
            ++replaced;
            ++i;
        } else if (Cp1251Byte(c.unicode()) < 0) {
            fitted += u'?';
            ++replaced;
        } else {
            fitted += c;
        }
    }
    text = fitted;
    return replaced;
}

ImportPlan ReadImportFile(ExchangeKind kind, const QByteArray& bytes, const QDateTime& now)
{
    ImportPlan plan;
    plan.kind = kind;
    if (bytes.size() > kMaxImportFileBytes) {
        plan.error = QStringLiteral("Файл слишком велик для импорта (больше %1 МБ).")
                         .arg(kMaxImportFileBytes / (1024 * 1024));
        return plan;
    }
    if (kind == ExchangeKind::Contacts) {
        const VCardFile file = ReadVCards(bytes);
        if (!file.error.isEmpty()) {
            plan.error = file.error;
            return plan;
        }
        plan.items.reserve(file.cards.size() + file.skipped.size());
        for (const VCard& card : file.cards)
            plan.items.append(ContactItem(card, &plan.notes));
        for (const VCardProblem& problem : file.skipped) {
            ImportItem item;
            item.line = problem.line;
            item.title = s(u"(карточка)");
            item.status = ImportItem::Status::Skipped;
            item.reason = problem.reason;
            plan.items.append(item);
        }
        if (!file.skipped.isEmpty())
            std::stable_sort(
                plan.items.begin(), plan.items.end(),
                [](const ImportItem& a, const ImportItem& b) { return a.line < b.line; });
    } else {
        plan = ReadCalendarItems(bytes, kind, now);
        if (!plan.error.isEmpty())
            return plan;
    }
    // Through the table layer's code page: what it cannot hold is replaced here, and counted.
    for (ImportItem& item : plan.items) {
        for (auto it = item.values.begin(); it != item.values.end(); ++it) {
            if (it->typeId() != QMetaType::QString)
                continue;
            QString text = it->toString();
            // Line breaks as the program's text boxes keep them; other control characters (a
            // NUL of quoted-printable "=00", say) are no text and go. Most texts need nothing.
            const bool controls = std::any_of(text.cbegin(), text.cend(), [](QChar c) {
                return c.unicode() < 0x20 && c != u'\n' && c != u'\t';
            });
            if (!controls && FitsCp1251(text))
                continue;
            if (text.contains(u'\r'))
                text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
            text.removeIf([](QChar c) { return c.unicode() < 0x20 && c != u'\n' && c != u'\t'; });
            item.replaced += ReplaceOutsideCp1251(text);
            *it = text;
        }
        ReplaceOutsideCp1251(item.pickName);
    }
    return plan;
}

bool CompareWithTables(ImportPlan& plan, const ImportTarget& target, QString* error)
{
    const ExchangeKind kind = plan.kind;
    QMultiHash<QString, Person> people; // contacts, by name
    QHash<QString, QString> records;    // events and tasks, by key: their title
    dbf::DbfTable table;
    QString reason;
    if (openForReading(table, target.tablePath, target.password, &reason)) {
        if (!table.isWritable()) {
            *error = QStringLiteral("Таблица %1 зашифрована другим паролем.")
                         .arg(QFileInfo(target.tablePath).fileName());
            return false;
        }
        QHash<QString, int> index;
        for (int i = 0; i < table.fields().size(); ++i)
            index.insert(table.fields().at(i).name, i);
        table.scanRecords([&](std::uint32_t, QByteArrayView record) {
            if (dbf::DbfTable::isDeletedRecord(record))
                return true;
            auto text = [&](const QString& field) {
                return table.fieldText(record, index.value(field, -1));
            };
            if (kind == ExchangeKind::Contacts) {
                Person person = personOf(text);
                person.title = QString(text(QStringLiteral("NAME")).trimmed() + u' ' +
                                       text(QStringLiteral("SURNAME")).trimmed())
                                   .trimmed();
                people.insert(nameKey(text(QStringLiteral("SURNAME")), text(QStringLiteral("NAME")),
                                      text(QStringLiteral("FIRMA"))),
                              person);
            } else {
                records.insert(recordKey(kind, text), text(QStringLiteral("TEMA")).trimmed());
            }
            return true;
        });
    } else if (!reason.isEmpty()) {
        *error = reason;
        return false;
    }

    // The file's contacts by name; what makes one person is only looked at for names that meet.
    QHash<QString, QList<int>> fileNames;
    QHash<int, Person> filePeople;
    auto personAt = [&](int index) -> const Person& {
        auto found = filePeople.find(index);
        if (found == filePeople.end()) {
            const ImportItem& other = plan.items.at(index);
            found = filePeople.insert(index, personOf([&other](const QString& field) {
                                          return keyText(other.values, field);
                                      }));
        }
        return *found;
    };
    QHash<QString, int> fileRecords; // key: line
    for (int index = 0; index < plan.items.size(); ++index) {
        ImportItem& item = plan.items[index];
        if (item.status != ImportItem::Status::Add)
            continue;
        auto text = [&item](const QString& field) {
            return keyText(item.values, field);
        };
        if (kind == ExchangeKind::Contacts) {
            const QString key =
                nameKey(text(QStringLiteral("SURNAME")), text(QStringLiteral("NAME")),
                        text(QStringLiteral("FIRMA")));
            for (auto it = people.constFind(key); it != people.cend() && it.key() == key; ++it) {
                if (samePerson(personAt(index), it.value())) {
                    item.status = ImportItem::Status::Duplicate;
                    item.reason = QStringLiteral("уже есть: %1").arg(it.value().title);
                    break;
                }
            }
            QList<int>& alike = fileNames[key];
            for (int earlier : std::as_const(alike)) {
                if (item.status != ImportItem::Status::Add)
                    break;
                if (samePerson(personAt(index), personAt(earlier))) {
                    item.status = ImportItem::Status::Duplicate;
                    item.reason = QStringLiteral("повторяет карточку из строки %1")
                                      .arg(plan.items.at(earlier).line);
                }
            }
            if (item.status == ImportItem::Status::Add)
                alike << index;
        } else {
            const QString key = recordKey(kind, text);
            if (records.contains(key)) {
                item.status = ImportItem::Status::Duplicate;
                item.reason = QStringLiteral("уже есть: %1").arg(records.value(key));
            } else if (fileRecords.contains(key)) {
                item.status = ImportItem::Status::Duplicate;
                item.reason =
                    QStringLiteral("повторяет запись из строки %1").arg(fileRecords.value(key));
            } else {
                fileRecords.insert(key, item.line);
            }
        }
    }

    // The pick list's names the records would bring in.
    QStringList known;
    dbf::DbfTable picks;
    if (!target.pickListPath.isEmpty() &&
        openForReading(picks, target.pickListPath, target.password, &reason))
        known = pickNames(picks);
    plan.newPickNames.clear();
    for (const ImportItem& item : std::as_const(plan.items)) {
        const QString name = item.pickName.trimmed();
        if (item.status != ImportItem::Status::Skipped && !name.isEmpty() &&
            !containsName(known, name) && !containsName(plan.newPickNames, name))
            plan.newPickNames << name;
    }
    return true;
}

ImportPlan PlanImport(ExchangeKind kind, const QByteArray& bytes, const ImportTarget& target,
                      const QDateTime& now)
{
    ImportPlan plan = ReadImportFile(kind, bytes, now);
    if (!plan.error.isEmpty())
        return plan;
    QString error;
    if (!CompareWithTables(plan, target, &error)) {
        plan.items.clear();
        plan.error = error;
    }
    return plan;
}

bool CommitImport(const ImportPlan& plan, bool skipDuplicates, const ImportTarget& target,
                  ImportOutcome* outcome, QString* error)
{
    *outcome = ImportOutcome();
    if (!plan.error.isEmpty()) {
        *error = plan.error;
        return false;
    }
    dbf::DbfTable table;
    dbf::DbfTable picks;
    const bool withPicks = !target.pickListPath.isEmpty();
    if (!dbf::OpenTable(table, target.tablePath, target.password, target.layout, error) ||
        (withPicks &&
         !dbf::OpenTable(picks, target.pickListPath, target.password, target.pickLayout, error)))
        return false;
    if (!table.isWritable() || (withPicks && !picks.isWritable())) {
        *error = QStringLiteral("Таблица %1 зашифрована другим паролем: в неё нельзя добавить.")
                     .arg(QFileInfo(table.isWritable() ? target.pickListPath : target.tablePath)
                              .fileName());
        return false;
    }
    QStringList names = withPicks ? pickNames(picks) : QStringList();

    // Other programs append only after this; until the end they, and a crash, see the tables as
    // they were.
    if (!table.beginBulkAppend()) {
        *error = table.errorString();
        return false;
    }
    if (withPicks && !picks.beginBulkAppend()) {
        *error = picks.errorString();
        table.abortBulkAppend();
        return false;
    }
    auto giveUp = [&](const QString& why) {
        table.abortBulkAppend();
        if (withPicks)
            picks.abortBulkAppend();
        *error = why;
        outcome->addedItems.clear();
        return false;
    };

    QStringList added;
    for (int i = 0; i < plan.items.size(); ++i) {
        const ImportItem& item = plan.items.at(i);
        if (item.status == ImportItem::Status::Skipped ||
            (item.status == ImportItem::Status::Duplicate && skipDuplicates))
            continue;
        if (!table.append())
            return giveUp(table.errorString());
        for (auto it = item.values.cbegin(); it != item.values.cend(); ++it) {
            if (!writeValue(table, it.key(), it.value()))
                return giveUp(table.errorString());
        }
        if (!item.photo.isEmpty() && table.hasField(QStringLiteral("FOTO"))) {
            const QImage photo = decodedPhoto(item.photo);
            if (photo.isNull())
                outcome->notes
                    << QStringLiteral("Строка %1: фото не читается и пропущено.").arg(item.line);
            else if (!table.setBytes(QStringLiteral("FOTO"),
                                     EncodePhotoField(ScaledToLongSide(photo, target.photoSide))))
                return giveUp(table.errorString());
        }
        if (!table.post())
            return giveUp(table.errorString());
        outcome->addedItems << i;
        const QString name = item.pickName.trimmed();
        if (withPicks && !name.isEmpty() && !containsName(names, name)) {
            names << name;
            added << name;
        }
    }
    for (const QString& name : std::as_const(added)) {
        if (!picks.append() || !picks.setString(QStringLiteral("NAME"), name) || !picks.post())
            return giveUp(picks.errorString());
    }
    // The pick list first: when it cannot be finished, the records are still taken back.
    if (withPicks && !picks.endBulkAppend())
        return giveUp(picks.errorString());
    if (!table.endBulkAppend()) {
        *error = table.errorString();
        outcome->addedItems.clear();
        return false;
    }
    return true;
}

QString ImportPreviewText(const ImportPlan& plan)
{
    const int all = int(plan.items.size());
    const int adding = plan.count(ImportItem::Status::Add);
    const int alike = plan.count(ImportItem::Status::Duplicate);
    const int bad = plan.count(ImportItem::Status::Skipped);
    QString text = QStringLiteral("В файле: %1 %2. Новых: %3")
                       .arg(all)
                       .arg(RecordsWord(plan.kind, all))
                       .arg(adding);
    if (alike > 0)
        text += QStringLiteral(", похожих на уже имеющиеся: %1").arg(alike);
    if (bad > 0)
        text += QStringLiteral(", не читаются: %1").arg(bad);
    text += u'.';
    if (!plan.newPickNames.isEmpty())
        text += (plan.kind == ExchangeKind::Contacts ? s(u"\nНовые категории: ")
                                                     : s(u"\nНовые проекты: ")) +
                plan.newPickNames.join(QStringLiteral(", ")) + u'.';
    if (const int replaced = plan.replaced())
        text += QStringLiteral("\nСимволов, которых нет в кодировке Windows-1251, будет заменено "
                               "на «?»: %1.")
                    .arg(replaced);
    return text;
}

QString ImportSummary(const ImportPlan& plan, bool skipDuplicates, const ImportOutcome& outcome)
{
    const int added = int(outcome.addedItems.size());
    const int duplicates = skipDuplicates ? plan.count(ImportItem::Status::Duplicate) : 0;
    const int bad = plan.count(ImportItem::Status::Skipped);
    QString text = QStringLiteral("Добавлено: %1, пропущено: %2").arg(added).arg(duplicates + bad);
    QStringList why;
    if (duplicates > 0)
        why << QStringLiteral("%1 %2")
                   .arg(duplicates)
                   .arg(PluralRu(duplicates, s(u"дубликат"), s(u"дубликата"), s(u"дубликатов")));
    if (bad > 0)
        why << QStringLiteral("%1 с ошибками").arg(bad);
    if (!why.isEmpty())
        text += QStringLiteral(" (") + why.join(QStringLiteral(", ")) + u')';
    text += u'.';
    QStringList details;
    int replaced = 0;
    for (const int index : outcome.addedItems)
        replaced += plan.items.at(index).replaced;
    if (replaced > 0)
        details << QStringLiteral("Символов, которых нет в кодировке Windows-1251, заменено на "
                                  "«?»: %1.")
                       .arg(replaced);
    constexpr int kShown = 10;
    int shown = 0;
    for (const ImportItem& item : plan.items) {
        if (item.status != ImportItem::Status::Skipped)
            continue;
        if (shown++ < kShown)
            details << QStringLiteral("Пропущено: ") + item.reason + u'.';
    }
    if (shown > kShown)
        details << QStringLiteral("…и ещё %1 с ошибками.").arg(shown - kShown);
    for (const QString& note : plan.notes + outcome.notes)
        details << note;
    if (details.size() > 2 * kShown + 2) {
        const int more = int(details.size()) - 2 * kShown;
        details = details.mid(0, 2 * kShown);
        details << QStringLiteral("…и ещё %1 %2.")
                       .arg(more)
                       .arg(PluralRu(more, s(u"замечание"), s(u"замечания"), s(u"замечаний")));
    }
    if (!details.isEmpty())
        text += u'\n' + details.join(u'\n');
    return text;
}
