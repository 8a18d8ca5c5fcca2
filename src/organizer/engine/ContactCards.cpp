// SPDX-License-Identifier: GPL-3.0-or-later
#include "organizer/engine/ContactCards.h"

#include "organizer/engine/Photo.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QUrl>

namespace {

QString s(const char16_t* text)
{
    return QString::fromUtf16(text);
}

bool isPatronymic(const QString& word)
{
    static const QStringList endings = {s(u"вич"),  s(u"вна"),  s(u"чна"),
                                        s(u"ична"), s(u"оглы"), s(u"кызы")};
    for (const QString& ending : endings) {
        if (word.endsWith(ending, Qt::CaseInsensitive) && word.size() > ending.size() + 1)
            return true;
    }
    return false;
}

// The telephone fields and how a number is told in the notes when its field is taken.
enum class Kind { Phone, Mobile, Fax, Other };

struct Number {
    QString text;
    Kind kind = Kind::Phone;
    bool work = false;
    bool preferred = false;
    const VCardProperty* tel = nullptr;
};

QString fieldOf(Kind kind, bool work)
{
    switch (kind) {
    case Kind::Phone:
        return work ? QStringLiteral("PHONEWORK") : QStringLiteral("PHONEHOME");
    case Kind::Mobile:
        return work ? QStringLiteral("MOBILEWORK") : QStringLiteral("MOBILEHOME");
    case Kind::Fax:
        return work ? QStringLiteral("FAXWORK") : QStringLiteral("FAXHOME");
    case Kind::Other:
        break;
    }
    return QString();
}

Number numberOf(const VCardProperty& tel)
{
    Number number;
    number.text = tel.value().trimmed();
    if (number.text.startsWith(u"tel:", Qt::CaseInsensitive))
        number.text = QUrl::fromPercentEncoding(number.text.mid(4).toUtf8());
    number.tel = &tel;
    bool known = false; // a type that says nothing against a telephone
    bool any = false;
    for (const VCardParameter& parameter : tel.parameters) {
        if (parameter.name == u"PREF") {
            number.preferred = true;
            continue;
        }
        if (parameter.name != u"TYPE")
            continue;
        for (const QString& value : parameter.values) {
            const QString type = value.trimmed();
            auto is = [&type](QLatin1StringView word) {
                return type.compare(word, Qt::CaseInsensitive) == 0;
            };
            any = true;
            if (is(QLatin1StringView("work"))) {
                number.work = true;
                known = true;
            } else if (is(QLatin1StringView("fax"))) {
                number.kind = Kind::Fax;
            } else if (is(QLatin1StringView("cell")) || is(QLatin1StringView("mobile")) ||
                       is(QLatin1StringView("iphone"))) {
                if (number.kind != Kind::Fax)
                    number.kind = Kind::Mobile;
            } else if (is(QLatin1StringView("pref"))) {
                number.preferred = true;
                known = true;
            } else if (is(QLatin1StringView("voice")) || is(QLatin1StringView("home")) ||
                       is(QLatin1StringView("main")) || is(QLatin1StringView("other"))) {
                known = true;
            }
        }
    }
    // A pager, a car phone, a modem: no field of the contact's is theirs.
    if (number.kind == Kind::Phone && any && !known)
        number.kind = Kind::Other;
    return number;
}

// The card's own types of a number, for the notes: "cell", "x-dacha".
QString labelOf(const VCardProperty& tel)
{
    QStringList label;
    for (const QString& type : tel.values(QStringLiteral("TYPE"))) {
        const QString lower = type.trimmed().toLower();
        if (lower != u"pref" && lower != u"voice" && lower != u"internet")
            label << lower;
    }
    return label.join(QStringLiteral(", "));
}

// The properties a contact takes something from.
enum class Property {
    Other,
    Tel,
    Email,
    Url,
    Adr,
    Label,
    Org,
    Title,
    Role,
    Nickname,
    Bday,
    Categories,
    Note,
    Archive,
    Photo
};

Property propertyOf(const QString& name)
{
    static const QHash<QString, Property> known = {
        {QStringLiteral("TEL"), Property::Tel},
        {QStringLiteral("EMAIL"), Property::Email},
        {QStringLiteral("URL"), Property::Url},
        {QStringLiteral("ADR"), Property::Adr},
        {QStringLiteral("LABEL"), Property::Label},
        {QStringLiteral("ORG"), Property::Org},
        {QStringLiteral("TITLE"), Property::Title},
        {QStringLiteral("ROLE"), Property::Role},
        {QStringLiteral("NICKNAME"), Property::Nickname},
        {QStringLiteral("BDAY"), Property::Bday},
        {QStringLiteral("CATEGORIES"), Property::Categories},
        {QStringLiteral("NOTE"), Property::Note},
        {QStringLiteral("X-MYDVORLIN-ARCHIVE"), Property::Archive},
        {QStringLiteral("PHOTO"), Property::Photo},
    };
    return known.value(name, Property::Other);
}

QString labelled(const QString& what, const QString& label, const QString& value)
{
    if (label.isEmpty())
        return what + QStringLiteral(": ") + value;
    return what + QStringLiteral(" (") + label + QStringLiteral("): ") + value;
}

// An organisation and its units: "ЗАО «Вектор», Отдел снабжения".
QString organisationName(const VCardProperty& org)
{
    QStringList parts = org.components();
    parts.removeAll(QString());
    return parts.join(QStringLiteral(", ")).simplified();
}

QString addressText(const VCardProperty& adr)
{
    // Post office box, extended address, street, locality, region, postal code, country.
    const QStringList parts = adr.components();
    static const int order[] = {2, 1, 0, 3, 4, 5, 6};
    QStringList shown;
    for (int i : order) {
        const QString part = parts.value(i).simplified();
        if (!part.isEmpty())
            shown << part;
    }
    return shown.join(QStringLiteral(", "));
}

// The picture bytes of a PHOTO, from inline data or a data: URI; empty with *address set when
// the card gives only an address to fetch it from.
QByteArray photoBytes(const VCardProperty& photo, QString* address)
{
    if (photo.isBinary)
        return photo.binary;
    const QString text = photo.value().trimmed();
    if (!text.startsWith(u"data:", Qt::CaseInsensitive)) {
        *address = text;
        return {};
    }
    const qsizetype comma = text.indexOf(u',');
    if (comma < 0)
        return {};
    const QString head = text.left(comma);
    const QByteArray data = text.mid(comma + 1).toLatin1();
    if (head.endsWith(u";base64", Qt::CaseInsensitive)) {
        const auto decoded = QByteArray::fromBase64Encoding(
            QByteArray(data).replace(' ', QByteArray()), QByteArray::AbortOnBase64DecodingErrors);
        return decoded ? *decoded : QByteArray();
    }
    return QByteArray::fromPercentEncoding(data);
}

void append(QString& text, const QString& line)
{
    if (line.isEmpty())
        return;
    if (!text.isEmpty())
        text += u'\n';
    text += line;
}

QString upperOr(VCardVersion version, const char* upper)
{
    const QString text = QString::fromLatin1(upper);
    return version == VCardVersion::V30 ? text : text.toLower();
}

} // namespace

QDate ParseVCardDate(const QString& text)
{
    QStringView date = QStringView(text).trimmed();
    const qsizetype time = date.indexOf(u'T');
    if (time >= 0)
        date = date.first(time);
    const bool yearless = date.startsWith(u"--");
    if (yearless)
        date = date.sliced(2);
    // The digits alone: 19850415, 1985-04-15, 0415, 04-15.
    int digits[8];
    int n = 0;
    for (const QChar c : date) {
        if (c == u'-')
            continue;
        if (c < u'0' || c > u'9' || n == 8)
            return {};
        digits[n++] = c.unicode() - u'0';
    }
    auto number = [&digits](int from, int count) {
        int value = 0;
        for (int i = from; i < from + count; ++i)
            value = value * 10 + digits[i];
        return value;
    };
    if (yearless)
        return n == 4 ? QDate(kUnknownBirthYear, number(0, 2), number(2, 2)) : QDate();
    return n == 8 ? QDate(number(0, 4), number(4, 2), number(6, 2)) : QDate();
}

std::array<QString, 3> SplitFullName(const QString& name)
{
    const QStringList words = name.simplified().split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return {};
    if (words.size() == 1)
        return {QString(), words.at(0), QString()};
    if (words.size() == 3) {
        if (isPatronymic(words.at(2)))
            return {words.at(0), words.at(1), words.at(2)}; // Петров Иван Сергеевич
        if (isPatronymic(words.at(1)))
            return {words.at(2), words.at(0), words.at(1)}; // Иван Сергеевич Петров
    }
    // First name, then the rest as the surname.
    return {words.mid(1).join(u' '), words.at(0), QString()};
}

ImportItem ContactItem(const VCard& card, QStringList* notes)
{
    ImportItem item;
    item.line = card.line;
    RecordValues& v = item.values;
    QString note;
    QStringList extra; // what the fields cannot hold, after the card's own note
    auto take = [&v](const QString& field, const QString& text) {
        if (text.isEmpty() || !v.value(field).toString().isEmpty())
            return false;
        v.insert(field, text);
        return true;
    };

    if (const VCardProperty* n = card.first(QStringLiteral("N"))) {
        const QStringList parts = n->components();
        take(QStringLiteral("SURNAME"), parts.value(0).simplified());
        take(QStringLiteral("NAME"), parts.value(1).simplified());
        take(QStringLiteral("PATRONYMIC"), parts.value(2).simplified());
    }
    // The card of an organisation names no person: its FN is the organisation's name (4.0 says
    // KIND:org, Apple's address book X-ABShowAs:COMPANY).
    const VCardProperty* fn = card.first(QStringLiteral("FN"));
    const VCardProperty* kind = card.first(QStringLiteral("KIND"));
    const VCardProperty* showAs = card.first(QStringLiteral("X-ABSHOWAS"));
    const VCardProperty* org = card.first(QStringLiteral("ORG"));
    const bool organisation =
        (kind && kind->value().trimmed().compare(u"org", Qt::CaseInsensitive) == 0) ||
        (showAs && showAs->value().trimmed().compare(u"company", Qt::CaseInsensitive) == 0) ||
        (fn && org && fn->value().simplified() == organisationName(*org));
    if (fn && !organisation && v.value(QStringLiteral("SURNAME")).toString().isEmpty() &&
        v.value(QStringLiteral("NAME")).toString().isEmpty() &&
        v.value(QStringLiteral("PATRONYMIC")).toString().isEmpty()) {
        const auto parts = SplitFullName(fn->value());
        take(QStringLiteral("SURNAME"), parts[0]);
        take(QStringLiteral("NAME"), parts[1]);
        take(QStringLiteral("PATRONYMIC"), parts[2]);
    }

    QList<Number> numbers;
    QString addressHome, addressWork, labelHome, labelWork;
    QStringList categories;
    for (const VCardProperty& p : card.properties) {
        const Property property = propertyOf(p.name);
        if (property == Property::Other)
            continue;
        if (property == Property::Tel) {
            const Number number = numberOf(p);
            if (!number.text.isEmpty())
                numbers << number;
        } else if (property == Property::Email || property == Property::Url) {
            const bool email = property == Property::Email;
            QString value = p.value().trimmed();
            if (email && value.startsWith(u"mailto:", Qt::CaseInsensitive))
                value = value.mid(7);
            const bool work = p.hasType(QStringLiteral("WORK"));
            const QString field = QString::fromLatin1(email ? "EMAIL" : "URL") +
                                  QString::fromLatin1(work ? "WORK" : "HOME");
            if (!take(field, value) && !value.isEmpty())
                extra << (email ? QStringLiteral("E-mail: ") : QStringLiteral("URL: ")) + value;
        } else if (property == Property::Adr) {
            const QString text = addressText(p);
            const bool work = p.hasType(QStringLiteral("WORK"));
            if (!take(work ? QStringLiteral("ADRESSWORK") : QStringLiteral("ADRESSHOME"), text) &&
                !text.isEmpty())
                extra << s(u"Адрес: ") + text;
            (work ? addressWork : addressHome) = text;
        } else if (property == Property::Label) {
            (p.hasType(QStringLiteral("WORK")) ? labelWork : labelHome) =
                p.value().simplified().replace(u'\n', QStringLiteral(", "));
        } else if (property == Property::Org) {
            take(QStringLiteral("FIRMA"), organisationName(p));
        } else if (property == Property::Title) {
            if (!take(QStringLiteral("POSITION"), p.value().simplified()))
                extra << s(u"Должность: ") + p.value().simplified();
        } else if (property == Property::Role) {
            extra << s(u"Роль: ") + p.value().simplified();
        } else if (property == Property::Nickname) {
            extra << s(u"Псевдоним: ") + p.list().join(QStringLiteral(", "));
        } else if (property == Property::Bday) {
            const QDate day = ParseVCardDate(p.value());
            if (day.isValid())
                v.insert(QStringLiteral("DATEBEG"), day);
            else if (!p.value().trimmed().isEmpty())
                extra << s(u"День рождения: ") + p.value().trimmed();
        } else if (property == Property::Categories) {
            for (const QString& category : p.list()) {
                if (!category.trimmed().isEmpty() && !categories.contains(category.trimmed()))
                    categories << category.trimmed();
            }
        } else if (property == Property::Note) {
            append(note, p.value().trimmed());
        } else if (property == Property::Archive) {
            v.insert(QStringLiteral("ARCHIVE"), qint64(p.value().trimmed() == u"1" ? 1 : 0));
        } else if (property == Property::Photo && item.photo.isEmpty()) {
            QString address;
            const QByteArray bytes = photoBytes(p, &address);
            if (!address.isEmpty()) {
                notes->append(QStringLiteral("Строка %1: фото по ссылке не загружается (%2).")
                                  .arg(p.line)
                                  .arg(address.left(80)));
                extra << s(u"Фото: ") + address;
            } else if (bytes.size() > kMaxPhotoBytes) {
                notes->append(QStringLiteral("Строка %1: фото больше %2 МБ пропущено.")
                                  .arg(p.line)
                                  .arg(kMaxPhotoBytes / (1024 * 1024)));
            } else if (!bytes.isEmpty()) {
                QBuffer buffer;
                buffer.setData(bytes);
                buffer.open(QIODevice::ReadOnly);
                QImageReader reader(&buffer);
                const QSize size = reader.size();
                if (!reader.canRead() || !size.isValid() || size.width() > 20000 ||
                    size.height() > 20000)
                    notes->append(
                        QStringLiteral("Строка %1: фото не читается и пропущено.").arg(p.line));
                else
                    item.photo = bytes;
            }
        }
    }
    // A 2.1 card may give its address only as a label.
    if (addressHome.isEmpty())
        take(QStringLiteral("ADRESSHOME"), labelHome);
    if (addressWork.isEmpty())
        take(QStringLiteral("ADRESSWORK"), labelWork);

    // Preferred numbers take their fields first; the others keep the card's order.
    std::stable_sort(numbers.begin(), numbers.end(),
                     [](const Number& a, const Number& b) { return a.preferred && !b.preferred; });
    for (const Number& number : std::as_const(numbers)) {
        const QString field = fieldOf(number.kind, number.work);
        if (field.isEmpty() || !take(field, number.text))
            extra << labelled(s(u"Телефон"), labelOf(*number.tel), number.text);
    }

    if (!categories.isEmpty()) {
        v.insert(QStringLiteral("CATEGORY"), categories.first());
        item.pickName = categories.first();
        if (categories.size() > 1)
            extra << s(u"Категории: ") + categories.mid(1).join(QStringLiteral(", "));
    }
    for (const QString& line : std::as_const(extra))
        append(note, line);
    if (!note.isEmpty())
        v.insert(QStringLiteral("NOTE"), note);

    const QString surname = v.value(QStringLiteral("SURNAME")).toString();
    const QString first = v.value(QStringLiteral("NAME")).toString();
    const QString firm = v.value(QStringLiteral("FIRMA")).toString();
    item.title = QString(first + u' ' + surname).trimmed();
    if (item.title.isEmpty())
        item.title = firm;
    if (item.title.isEmpty()) {
        item.status = ImportItem::Status::Skipped;
        item.reason =
            QStringLiteral("строка %1: у карточки нет ни имени, ни организации").arg(card.line);
    }
    return item;
}

QByteArray ContactVCard(const RecordValues& contact, VCardVersion version)
{
    auto text = [&contact](const char* field) {
        return contact.value(QString::fromLatin1(field)).toString().trimmed();
    };
    const bool v3 = version == VCardVersion::V30;
    QByteArray card = "BEGIN:VCARD\r\n";
    card += v3 ? "VERSION:3.0\r\n" : "VERSION:4.0\r\n";
    const QString surname = text("SURNAME");
    const QString name = text("NAME");
    const QString patronymic = text("PATRONYMIC");
    QString full = QStringList({name, patronymic, surname}).join(u' ').simplified();
    const bool organisation = full.isEmpty() && !text("FIRMA").isEmpty();
    if (organisation) {
        full = text("FIRMA");
        card += v3 ? VCardLine(QStringLiteral("X-ABShowAs"), QStringLiteral("COMPANY"))
                   : VCardLine(QStringLiteral("KIND"), QStringLiteral("org"));
    }
    card += VCardLine(QStringLiteral("FN"), EscapeVCardText(full));
    card += VCardLine(QStringLiteral("N"),
                      JoinVCardComponents({surname, name, patronymic, QString(), QString()}));
    if (!text("FIRMA").isEmpty())
        card += VCardLine(QStringLiteral("ORG"), EscapeVCardText(text("FIRMA")));
    if (!text("POSITION").isEmpty())
        card += VCardLine(QStringLiteral("TITLE"), EscapeVCardText(text("POSITION")));
    const QDate birthday = contact.value(QStringLiteral("DATEBEG")).toDate();
    if (birthday.isValid()) {
        QString value;
        if (birthday.year() == kUnknownBirthYear)
            value = birthday.toString(v3 ? QStringLiteral("--MM-dd") : QStringLiteral("--MMdd"));
        else
            value =
                birthday.toString(v3 ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("yyyyMMdd"));
        card += VCardLine(QStringLiteral("BDAY"), value);
    }
    const struct {
        const char* field;
        const char* type;
    } phones[] = {{"PHONEHOME", "HOME,VOICE"}, {"MOBILEHOME", "CELL"},
                  {"FAXHOME", "HOME,FAX"},     {"PHONEWORK", "WORK,VOICE"},
                  {"MOBILEWORK", "WORK,CELL"}, {"FAXWORK", "WORK,FAX"}};
    for (const auto& phone : phones) {
        if (!text(phone.field).isEmpty())
            card += VCardLine(QStringLiteral("TEL;TYPE=") + upperOr(version, phone.type),
                              EscapeVCardText(text(phone.field)));
    }
    for (const char* place : {"HOME", "WORK"}) {
        const QString suffix = QString::fromLatin1(place);
        const QString type = QStringLiteral(";TYPE=") + upperOr(version, place);
        const QString email = contact.value(QStringLiteral("EMAIL") + suffix).toString().trimmed();
        if (!email.isEmpty())
            card += VCardLine(QStringLiteral("EMAIL") +
                                  (v3 ? QStringLiteral(";TYPE=INTERNET,") + suffix : type),
                              EscapeVCardText(email));
    }
    for (const char* place : {"HOME", "WORK"}) {
        const QString suffix = QString::fromLatin1(place);
        const QString type = QStringLiteral(";TYPE=") + upperOr(version, place);
        const QString address =
            contact.value(QStringLiteral("ADRESS") + suffix).toString().trimmed();
        if (!address.isEmpty())
            card += VCardLine(QStringLiteral("ADR") + type,
                              JoinVCardComponents({QString(), QString(), address, QString(),
                                                   QString(), QString(), QString()}));
        const QString url = contact.value(QStringLiteral("URL") + suffix).toString().trimmed();
        if (!url.isEmpty())
            card += VCardLine(QStringLiteral("URL") + type, EscapeVCardText(url));
    }
    if (!text("CATEGORY").isEmpty())
        card += VCardLine(QStringLiteral("CATEGORIES"), EscapeVCardText(text("CATEGORY")));
    const QString note = contact.value(QStringLiteral("NOTE")).toString();
    if (!note.trimmed().isEmpty())
        card += VCardLine(QStringLiteral("NOTE"), EscapeVCardText(note));
    QImage photo;
    QString error;
    if (DecodePhotoField(contact.value(QStringLiteral("FOTO")).toByteArray(), &photo, &error) &&
        !photo.isNull()) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (photo.save(&buffer, "PNG")) {
            const QString data = QString::fromLatin1(png.toBase64());
            card += v3 ? VCardLine(QStringLiteral("PHOTO;ENCODING=b;TYPE=PNG"), data)
                       : VCardLine(QStringLiteral("PHOTO"),
                                   QStringLiteral("data:image/png;base64,") + data);
        }
    }
    if (contact.value(QStringLiteral("ARCHIVE")).toLongLong() == 1)
        card += VCardLine(QStringLiteral("X-MYDVORLIN-ARCHIVE"), QStringLiteral("1"));
    card += "END:VCARD\r\n";
    return card;
}
