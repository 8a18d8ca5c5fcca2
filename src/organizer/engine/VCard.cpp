// SPDX-License-Identifier: GPL-3.0-or-later
#include "organizer/engine/VCard.h"

#include "platform/text/TextCodec.h"

#include <QStringDecoder>

namespace {

struct PhysicalLine {
    QByteArrayView bytes;
    int number = 0;
};

// The lines of the file, each without its end (CRLF, LF or a lone CR).
QList<PhysicalLine> splitLines(QByteArrayView bytes)
{
    QList<PhysicalLine> lines;
    qsizetype start = 0;
    int number = 1;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c != '\n' && c != '\r')
            continue;
        lines.append({bytes.sliced(start, i - start), number++});
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < bytes.size())
        lines.append({bytes.sliced(start), number});
    return lines;
}

bool isBlank(QByteArrayView line)
{
    for (const char c : line) {
        if (c != ' ' && c != '\t')
            return false;
    }
    return true;
}

// A line that goes on the one before it. In 3.0 and 4.0 any line that begins with a blank does,
// one of blanks alone too (a value of blanks folded); 2.1 files end a base64 value with a line
// that may hold blanks, so there such a line ends it.
bool isFold(QByteArrayView line, bool version21)
{
    return !line.isEmpty() && (line[0] == ' ' || line[0] == '\t') && !(version21 && isBlank(line));
}

// The colon before the value, outside quoted parameter values; -1 when the line has none.
qsizetype valueColon(QByteArrayView line)
{
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ':' && !quoted)
            return i;
    }
    return -1;
}

bool headHas(QByteArrayView line, QByteArrayView word)
{
    const qsizetype colon = valueColon(line);
    return colon > 0 && line.first(colon).toByteArray().toUpper().contains(word);
}

bool isEndOfCard(QByteArrayView line)
{
    return line.toByteArray().trimmed().toUpper() == "END:VCARD";
}

// The parts of the text between the separators outside quotes.
QList<QByteArrayView> splitOutsideQuotes(QByteArrayView text, char separator)
{
    QList<QByteArrayView> parts;
    bool quoted = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '"')
            quoted = !quoted;
        else if (text[i] == separator && !quoted) {
            parts << text.sliced(start, i - start);
            start = i + 1;
        }
    }
    parts << text.sliced(start);
    return parts;
}

// A parameter value without its quotes; in 4.0 with RFC 6868's ^n, ^^ and ^' undone.
QString parameterValue(QByteArrayView raw, bool caretEscapes)
{
    QByteArray value = raw.toByteArray().trimmed();
    if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
        value = value.mid(1, value.size() - 2);
    QString text = DecodeText(value);
    if (!caretEscapes || !text.contains(u'^'))
        return text;
    QString plain;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'^' && i + 1 < text.size()) {
            const QChar next = text[i + 1];
            if (next == u'n' || next == u'N') {
                plain += u'\n';
                ++i;
                continue;
            }
            if (next == u'^' || next == u'\'') {
                plain += next == u'^' ? QChar(u'^') : QChar(u'"');
                ++i;
                continue;
            }
        }
        plain += text[i];
    }
    return plain;
}

void addParameter(QList<VCardParameter>& parameters, const QString& name, const QString& value)
{
    for (VCardParameter& parameter : parameters) {
        if (parameter.name == name) {
            parameter.values << value;
            return;
        }
    }
    parameters.append({name, {value}});
}

// A 2.1 parameter written without a name: an encoding, a kind of value, or a type.
QString bareParameterName(const QString& value)
{
    static const QStringList encodings = {QStringLiteral("QUOTED-PRINTABLE"),
                                          QStringLiteral("BASE64"), QStringLiteral("8BIT"),
                                          QStringLiteral("7BIT"), QStringLiteral("B")};
    static const QStringList kinds = {QStringLiteral("INLINE"), QStringLiteral("URL"),
                                      QStringLiteral("URI"), QStringLiteral("CONTENT-ID"),
                                      QStringLiteral("CID")};
    const QString upper = value.toUpper();
    if (encodings.contains(upper))
        return QStringLiteral("ENCODING");
    if (kinds.contains(upper))
        return QStringLiteral("VALUE");
    return QStringLiteral("TYPE");
}

QByteArray quotedPrintableDecoded(QByteArrayView text)
{
    auto hex = [](char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '=' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            bytes += char(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else if (c == '=' && i + 1 == text.size()) {
            // A soft line break with nothing after it.
        } else {
            bytes += c;
        }
    }
    return bytes;
}

QString decodedCharset(QByteArrayView bytes, const QString& charset);

// Control characters other than tabs and line breaks are no text: a value keeps none of them.
QString withoutControls(QString text)
{
    text.removeIf(
        [](QChar c) { return c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r'; });
    return text;
}

QString decodedText(QByteArrayView bytes, const QString& charset)
{
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
            return withoutControls(decodedCharset(bytes, charset));
    }
    return decodedCharset(bytes, charset);
}

QString decodedCharset(QByteArrayView bytes, const QString& charset)
{
    const QString name = charset.trimmed().toLower();
    if (name == u"utf-8" || name == u"utf8")
        return QString::fromUtf8(bytes);
    if (name == u"windows-1251" || name == u"cp1251" || name == u"cp-1251" || name == u"win-1251" ||
        name == u"x-cp1251")
        return FromCp1251(bytes);
    if (name == u"iso-8859-1" || name == u"latin1")
        return QString::fromLatin1(bytes);
    // No character set named, or one not known here: UTF-8 when the bytes are that.
    return DecodeText(bytes.toByteArray());
}

class Reader {
public:
    explicit Reader(VCardFile& file)
        : m_file(file)
    {}

    void read(QByteArrayView bytes);

private:
    void take(const QByteArray& line, int number);
    bool parse(const QByteArray& line, int number, VCardProperty* property);
    void startCard(int number);
    void finishCard();
    void cardProblem(int number, const QString& reason)
    {
        if (m_cardProblem.isEmpty())
            m_cardProblem = QStringLiteral("строка %1: %2").arg(number).arg(reason);
    }

    VCardFile& m_file;
    bool m_inCard = false;
    VCard m_card;
    QString m_cardProblem;
    int m_agentDepth = 0; // inside a card that an AGENT property holds
};

void Reader::read(QByteArrayView bytes)
{
    const QList<PhysicalLine> lines = splitLines(bytes);
    for (qsizetype i = 0; i < lines.size() && m_file.error.isEmpty();) {
        const PhysicalLine& first = lines.at(i++);
        if (isBlank(first.bytes))
            continue;
        QByteArray logical = first.bytes.toByteArray();
        // 2.1 keeps the blank a fold begins with; 3.0 and 4.0 drop it.
        const bool keepFoldBlank = m_inCard && m_card.version == u"2.1";
        const bool quotedPrintable = headHas(logical, "QUOTED-PRINTABLE");
        const bool base64 = keepFoldBlank && headHas(logical, "BASE64");
        while (i < lines.size()) {
            const QByteArrayView next = lines.at(i).bytes;
            if (isFold(next, keepFoldBlank)) {
                logical += keepFoldBlank ? next : next.sliced(1);
            } else if (quotedPrintable && logical.endsWith('=') && !isEndOfCard(next)) {
                // A soft line break: the value goes on at the start of the next line.
                logical.chop(1);
                logical += next;
            } else if (base64 && !isBlank(next) && valueColon(next) < 0) {
                // 2.1 lets base64 data run on, unindented, up to a blank line.
                logical += next;
            } else {
                break;
            }
            ++i;
        }
        take(logical, first.number);
    }
    if (m_file.error.isEmpty() && m_inCard)
        m_file.error = QStringLiteral("Файл обрывается: у карточки, начатой в строке %1, нет конца "
                                      "(END:VCARD). Возможно, файл загружен не полностью.")
                           .arg(m_card.line);
    if (m_file.error.isEmpty() && m_file.cards.isEmpty() && m_file.skipped.isEmpty())
        m_file.error = QStringLiteral("В файле нет ни одной карточки vCard.");
    if (!m_file.error.isEmpty()) {
        m_file.cards.clear();
        m_file.skipped.clear();
    }
}

void Reader::startCard(int number)
{
    m_inCard = true;
    m_card = VCard();
    m_card.line = number;
    m_card.version = QStringLiteral("3.0");
    m_cardProblem.clear();
    m_agentDepth = 0;
}

void Reader::finishCard()
{
    m_inCard = false;
    if (!m_cardProblem.isEmpty()) {
        m_file.skipped.append({m_card.line, m_cardProblem});
        return;
    }
    if (m_file.cards.size() >= kMaxCardsInFile) {
        m_file.error = QStringLiteral("В файле больше %1 карточек: разделите его на части.")
                           .arg(kMaxCardsInFile);
        return;
    }
    m_file.cards.append(std::move(m_card));
}

void Reader::take(const QByteArray& line, int number)
{
    VCardProperty property;
    const bool parsed = parse(line, number, &property);
    const bool begin = parsed && property.name == u"BEGIN" &&
                       property.text.trimmed().compare(u"VCARD", Qt::CaseInsensitive) == 0;
    const bool end = parsed && property.name == u"END" &&
                     property.text.trimmed().compare(u"VCARD", Qt::CaseInsensitive) == 0;
    if (!m_inCard) {
        if (begin) {
            startCard(number);
        } else {
            m_file.error = QStringLiteral("Строка %1: это не файл vCard (ожидалась строка "
                                          "BEGIN:VCARD).")
                               .arg(number);
        }
        return;
    }
    if (m_agentDepth > 0) {
        // The card of an AGENT property: not a contact of the file.
        if (begin)
            ++m_agentDepth;
        else if (end)
            --m_agentDepth;
        return;
    }
    if (begin) {
        const bool agent = !m_card.properties.isEmpty() &&
                           m_card.properties.constLast().name == u"AGENT" &&
                           m_card.properties.constLast().text.trimmed().isEmpty();
        if (agent) {
            m_agentDepth = 1;
            return;
        }
        // The card before has no end: it is left out, and this one is read.
        cardProblem(m_card.line, QStringLiteral("у карточки нет конца (END:VCARD)"));
        finishCard();
        startCard(number);
        return;
    }
    if (end) {
        finishCard();
        return;
    }
    if (!parsed) {
        cardProblem(number, QStringLiteral("строка не по правилам vCard"));
        return;
    }
    if (property.name == u"VERSION")
        m_card.version = property.text.trimmed();
    m_card.properties.append(std::move(property));
}

bool Reader::parse(const QByteArray& line, int number, VCardProperty* property)
{
    const qsizetype colon = valueColon(line);
    if (colon <= 0)
        return false;
    const QList<QByteArrayView> head = splitOutsideQuotes(QByteArrayView(line).first(colon), ';');
    const QByteArray name = head.constFirst().toByteArray().trimmed().toUpper();
    const qsizetype dot = name.indexOf('.');
    property->group = dot >= 0 ? QString::fromLatin1(name.left(dot)) : QString();
    property->name = QString::fromLatin1(dot >= 0 ? name.mid(dot + 1) : name);
    property->line = number;
    if (property->name.isEmpty())
        return false;
    const bool caretEscapes = m_inCard && m_card.version == u"4.0";
    for (qsizetype i = 1; i < head.size(); ++i) {
        const QByteArrayView part = head.at(i);
        if (isBlank(part))
            continue;
        const qsizetype equals = part.indexOf('=');
        if (equals < 0) {
            const QString value = parameterValue(part, false);
            addParameter(property->parameters, bareParameterName(value), value);
            continue;
        }
        const QString parameter =
            QString::fromLatin1(part.first(equals).toByteArray().trimmed()).toUpper();
        const QByteArrayView values = part.sliced(equals + 1);
        // TYPE="home,voice" of 4.0 is a list as much as TYPE=HOME,VOICE of 3.0.
        const bool list = parameter == u"TYPE";
        if (list) {
            QByteArray unquoted = values.toByteArray().trimmed();
            unquoted.replace('"', QByteArray());
            for (const QByteArrayView value : splitOutsideQuotes(unquoted, ','))
                addParameter(property->parameters, parameter, parameterValue(value, caretEscapes));
        } else {
            for (const QByteArrayView value : splitOutsideQuotes(values, ','))
                addParameter(property->parameters, parameter, parameterValue(value, caretEscapes));
        }
    }
    const QByteArrayView value = QByteArrayView(line).sliced(colon + 1);
    const QString encoding = property->values(QStringLiteral("ENCODING")).value(0).toUpper();
    const QString charset = property->values(QStringLiteral("CHARSET")).value(0);
    if (encoding == u"B" || encoding == u"BASE64") {
        QByteArray compact;
        compact.reserve(value.size());
        for (const char c : value) {
            if (c != ' ' && c != '\t')
                compact += c;
        }
        const auto decoded =
            QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) {
            cardProblem(number, QStringLiteral("данные base64 повреждены"));
            return true;
        }
        property->binary = *decoded;
        property->isBinary = true;
    } else if (encoding == u"QUOTED-PRINTABLE") {
        property->text = decodedText(quotedPrintableDecoded(value), charset);
    } else {
        property->text = decodedText(value, charset);
    }
    return true;
}

// Where the text splits at the separator, a backslash escaping the character after it.
QStringList splitEscaped(const QString& text, QChar separator)
{
    QStringList parts;
    QString part;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\\' && i + 1 < text.size()) {
            part += c;
            part += text[++i];
        } else if (c == separator) {
            parts << part;
            part.clear();
        } else {
            part += c;
        }
    }
    parts << part;
    return parts;
}

QString unescaped(const QString& text)
{
    if (!text.contains(u'\\'))
        return text;
    QString plain;
    plain.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\\' || i + 1 == text.size()) {
            plain += c;
            continue;
        }
        const QChar next = text[++i];
        plain += next == u'n' || next == u'N' ? QChar(u'\n') : next;
    }
    return plain;
}

} // namespace

QStringList VCardProperty::values(const QString& parameter) const
{
    for (const VCardParameter& p : parameters) {
        if (p.name == parameter)
            return p.values;
    }
    return {};
}

bool VCardProperty::hasType(const QString& type) const
{
    for (const QString& value : values(QStringLiteral("TYPE"))) {
        if (value.trimmed().compare(type, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString VCardProperty::value() const
{
    return unescaped(text);
}

QStringList VCardProperty::components() const
{
    QStringList parts = splitEscaped(text, u';');
    for (QString& part : parts)
        part = unescaped(part);
    return parts;
}

QStringList VCardProperty::list() const
{
    QStringList parts = splitEscaped(text, u',');
    for (QString& part : parts)
        part = unescaped(part);
    return parts;
}

const VCardProperty* VCard::first(const QString& name) const
{
    for (const VCardProperty& property : properties) {
        if (property.name == name)
            return &property;
    }
    return nullptr;
}

VCardFile ReadVCards(const QByteArray& bytes)
{
    VCardFile file;
    if (bytes.size() > kMaxVCardFileBytes) {
        file.error = QStringLiteral("Файл слишком велик для импорта (больше %1 МБ).")
                         .arg(kMaxVCardFileBytes / (1024 * 1024));
        return file;
    }
    QByteArray text = bytes;
    // A byte order mark: UTF-16 is turned into UTF-8, the mark of UTF-8 dropped.
    if (text.startsWith("\xEF\xBB\xBF")) {
        text.remove(0, 3);
    } else if (text.startsWith("\xFF\xFE") || text.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(text.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE
                                                         : QStringConverter::Utf16BE);
        const QString decoded = utf16(QByteArrayView(text).sliced(2));
        text = decoded.toUtf8();
    }
    if (text.contains('\0')) {
        file.error = QStringLiteral("Это не файл vCard: в нём двоичные данные.");
        return file;
    }
    Reader(file).read(text);
    return file;
}

QString EscapeVCardText(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        switch (c.unicode()) {
        case u'\\':
            escaped += QStringLiteral("\\\\");
            break;
        case u',':
            escaped += QStringLiteral("\\,");
            break;
        case u';':
            escaped += QStringLiteral("\\;");
            break;
        case u'\r':
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                break;
            escaped += QStringLiteral("\\n");
            break;
        case u'\n':
            escaped += QStringLiteral("\\n");
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

QString JoinVCardComponents(const QStringList& components)
{
    QStringList escaped;
    escaped.reserve(components.size());
    for (const QString& component : components)
        escaped << EscapeVCardText(component);
    return escaped.join(u';');
}

QByteArray VCardLine(const QString& nameAndParameters, const QString& value)
{
    const QByteArray line = (nameAndParameters + u':' + value).toUtf8();
    constexpr qsizetype kOctets = 75;
    QByteArray folded;
    folded.reserve(line.size() + line.size() / kOctets * 3 + 2);
    qsizetype at = 0;
    bool firstLine = true;
    while (at < line.size()) {
        // The first line holds 75 octets; each continuation its blank and 74 more.
        qsizetype take = std::min(line.size() - at, firstLine ? kOctets : kOctets - 1);
        // Never inside a UTF-8 sequence: back to the start of the character.
        while (take > 0 && at + take < line.size() &&
               (static_cast<unsigned char>(line[at + take]) & 0xC0) == 0x80)
            --take;
        if (!firstLine)
            folded += ' ';
        folded += QByteArrayView(line).sliced(at, take);
        folded += "\r\n";
        at += take;
        firstLine = false;
    }
    if (line.isEmpty())
        folded += "\r\n";
    return folded;
}
