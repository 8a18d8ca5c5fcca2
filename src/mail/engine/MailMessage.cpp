// SPDX-License-Identifier: GPL-3.0-or-later
// GMime's headers come before Qt's: GLib names struct members "signals", which Qt defines.
#include <gmime/gmime.h>

#include "mail/engine/MailMessage.h"

#include <QMimeDatabase>
#include <QRegularExpression>

#include <memory>
#include <mutex>

namespace {

// Has to run before other GMime calls. ParseMessage, EnvelopeAddresses and BuildMailMessage each
// call it first, so the helpers they use can rely on it; a new entry point that touches GMime must
// do the same.
void EnsureGMime()
{
    // call_once also makes a second thread wait until the first has finished g_mime_init, which a
    // plain bool would not do.
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

// Gives up one reference rather than destroying the object outright, so a part that a message also
// holds lives on. A GPtr must therefore wrap a reference this code owns; pointers from GMime
// getters are borrowed and stay raw.
struct GObjectUnref {
    void operator()(gpointer object) const
    {
        if (object)
            g_object_unref(object);
    }
};
template <typename T> using GPtr = std::unique_ptr<T, GObjectUnref>;

// For strings that GMime hands over to the caller: they come from GLib's allocator and must go
// back through g_free, not delete.
struct GFree {
    void operator()(gpointer memory) const { g_free(memory); }
};
using GString_ = std::unique_ptr<char, GFree>;

// Null becomes a null QString, so the result of a GMime getter can be passed straight in and then
// tested with isEmpty().
QString FromUtf8(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// Parser options whose fallback charsets read raw 8-bit header text in the charset the message
// declares first, then as UTF-8, then as Windows-1251 (the charset of Russian mail before MIME).
class HeaderOptions {
public:
    explicit HeaderOptions(const QByteArray& declaredCharset)
        : m_options(g_mime_parser_options_new())
    {
        // The order of the list is the order of preference. An empty charset is left out, so a
        // message that declares none starts with UTF-8.
        if (!declaredCharset.isEmpty())
            m_charsets << declaredCharset;
        // UTF-8 has to stand before Windows-1251: nearly any byte sequence passes as Windows-1251,
        // while UTF-8 rejects text that is not its own.
        m_charsets << "utf-8"
                   << "windows-1251";
        for (const QByteArray& charset : std::as_const(m_charsets))
            m_pointers.push_back(charset.constData());
        // GMime takes a C array without a length, so the null pointer marks its end.
        m_pointers.push_back(nullptr);
        g_mime_parser_options_set_fallback_charsets(m_options, m_pointers.data());
        // Loose mode accepts encoded words and addresses that bend the standards, as real mail
        // often does.
        g_mime_parser_options_set_rfc2047_compliance_mode(m_options, GMIME_RFC_COMPLIANCE_LOOSE);
        g_mime_parser_options_set_address_compliance_mode(m_options, GMIME_RFC_COMPLIANCE_LOOSE);
    }
    ~HeaderOptions() { g_mime_parser_options_free(m_options); }
    // A copy would free the same m_options twice, and its pointers would still lead into the other
    // object's charsets.
    HeaderOptions(const HeaderOptions&) = delete;
    HeaderOptions& operator=(const HeaderOptions&) = delete;

    GMimeParserOptions* get() const { return m_options; }

private:
    GMimeParserOptions* m_options;
    QList<QByteArray> m_charsets;
    // Points into the bytes held by m_charsets, so that list must not change once these are
    // collected.
    std::vector<const char*> m_pointers;
};

// The result is null when GMime cannot make a message of the bytes, and both callers check for it.
// The stream and parser references end here; the message holds its own.
GPtr<GMimeMessage> ParseMessage(const QByteArray& bytes)
{
    EnsureGMime();
    GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.constData(), bytes.size()));
    GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    // The bytes are one message, not an mbox file, so no "From " separator line is expected.
    g_mime_parser_set_format(parser.get(), GMIME_FORMAT_MESSAGE);
    return GPtr<GMimeMessage>(g_mime_parser_construct_message(parser.get(), nullptr));
}

// The raw value of a header, unfolded; null when the header is absent.
QByteArray RawHeader(GMimeObject* object, const char* name)
{
    GMimeHeaderList* headers = g_mime_object_get_header_list(object);
    GMimeHeader* header = headers ? g_mime_header_list_get_header(headers, name) : nullptr;
    if (!header)
        return {};
    const char* raw = g_mime_header_get_raw_value(header);
    // A header that is present without a value gives an empty but not null array, which keeps it
    // apart from an absent one. Callers that use isEmpty() treat both alike.
    if (!raw)
        return QByteArray("");
    // Unfolding joins a value that was continued over several lines, so the decoders and the
    // Latin-1 conversions see a single line.
    GString_ unfolded(g_mime_utils_header_unfold(raw));
    return QByteArray(unfolded.get()).trimmed();
}

// Handles encoded words and raw 8-bit bytes in one call; the fallback charsets in the options
// apply to the raw bytes only.
QString DecodeText(const HeaderOptions& options, const QByteArray& raw)
{
    if (raw.isEmpty())
        return {};
    GString_ decoded(g_mime_utils_header_decode_text(options.get(), raw.constData()));
    return FromUtf8(decoded.get()).trimmed();
}

// The addresses of an address header, each as "Name <user@host>" with the name decoded.
QStringList DecodeAddresses(const HeaderOptions& options, const QByteArray& raw)
{
    if (raw.isEmpty())
        return {};
    GPtr<InternetAddressList> list(internet_address_list_parse(options.get(), raw.constData()));
    QStringList addresses;
    // When GMime finds no address list in the value, the header is decoded as plain text and cut
    // at commas, so the user still sees what it says.
    if (!list) {
        addresses = SplitAddressList(DecodeText(options, raw));
        return addresses;
    }
    const int count = internet_address_list_length(list.get());
    for (int i = 0; i < count; ++i) {
        InternetAddress* address = internet_address_list_get_address(list.get(), i);
        QString one;
        if (INTERNET_ADDRESS_IS_MAILBOX(address)) {
            // "Name <user@host>" put together here: GMime's own form also converts the host
            // name from IDNA, which costs more than the rest of the header.
            const QString name = FromUtf8(internet_address_get_name(address)).trimmed();
            const QString mailbox =
                FromUtf8(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address)));
            // These characters have a meaning of their own in an address list. A name such as "a,
            // b" goes back into quotes, so that SplitAddressList does not later cut it in two at
            // the comma.
            static const QRegularExpression kSpecials(QStringLiteral("[,;:<>@\"()\\[\\]]"));
            if (name.isEmpty())
                one = mailbox;
            else if (name.contains(kSpecials))
                one = QStringLiteral("\"%1\" <%2>")
                          .arg(QString(name).replace(u'"', QStringLiteral("\\\"")), mailbox);
            else
                one = QStringLiteral("%1 <%2>").arg(name, mailbox);
        } else {
            // An address that is not a mailbox, such as a group, has no single user@host, so GMime
            // writes it out whole. FALSE asks for readable text, not the encoded form.
            GString_ text(internet_address_to_string(address, nullptr, FALSE));
            one = FromUtf8(text.get()).trimmed();
        }
        if (!one.isEmpty())
            addresses << one;
    }
    return addresses;
}

// Keeps the sender's own UTC offset instead of converting to local time. Null gives an invalid
// QDateTime, which is how a missing or unreadable date reaches MailHeaders.
QDateTime ToQDateTime(GDateTime* value)
{
    if (!value)
        return {};
    const qint64 seconds = g_date_time_to_unix(value);
    // GLib gives the offset in microseconds, so +03:00 arrives as 10800000000 and becomes 10800
    // seconds. The division comes before the cast because the undivided value does not fit an int.
    const int offset = int(g_date_time_get_utc_offset(value) / G_TIME_SPAN_SECOND);
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::OffsetFromUTC, offset);
}

// Looks only at the object it is given. A multipart body usually names no charset, and
// HeaderOptions then goes by its two fixed fallbacks.
QByteArray DeclaredCharset(GMimeObject* object)
{
    GMimeContentType* type = g_mime_object_get_content_type(object);
    const char* charset = type ? g_mime_content_type_get_parameter(type, "charset") : nullptr;
    return charset ? QByteArray(charset).trimmed() : QByteArray();
}

QStringList TextLines(const QString& text)
{
    QString normal = text;
    // CRLF must be replaced before lone CR, or each CRLF would turn into two line ends and show an
    // extra blank line.
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normal.replace(u'\r', u'\n');
    // The last line end closes a line and does not open another: "a\r\nb\r\n" gives "a" and "b".
    // Just one is removed, so blank lines at the end of a text remain, and an empty text gives one
    // empty line.
    if (normal.endsWith(u'\n'))
        normal.chop(1);
    return normal.split(u'\n');
}

// Writing the wrapper to a stream undoes base64 or quoted-printable, so the result is the file's
// own bytes. A part without content gives an empty array.
QByteArray DecodedContent(GMimePart* part)
{
    GMimeDataWrapper* wrapper = g_mime_part_get_content(part);
    if (!wrapper)
        return {};
    GPtr<GMimeStream> out(g_mime_stream_mem_new());
    g_mime_data_wrapper_write_to_stream(wrapper, out.get());
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out.get()));
    // The byte array belongs to the stream, so its bytes are copied before the stream goes. The
    // explicit length keeps zero bytes inside binary files.
    return QByteArray(reinterpret_cast<const char*>(bytes->data), int(bytes->len));
}

// Gives type and subtype only, without parameters such as charset; a part that has no type counts
// as plain bytes.
QString ContentTypeText(GMimeObject* object)
{
    GMimeContentType* type = g_mime_object_get_content_type(object);
    if (!type)
        return QStringLiteral("application/octet-stream");
    GString_ mime(g_mime_content_type_get_mime_type(type));
    return FromUtf8(mime.get());
}

// Walks the MIME tree depth first and appends each leaf, so the list follows the order of the
// message. Multiparts add nothing themselves, and the alternatives of a multipart/alternative each
// become a part.
void CollectPart(GMimeObject* object, QList<MailPart>* parts)
{
    if (GMIME_IS_MESSAGE_PART(object)) {
        // An attached message is offered as a file of its own.
        GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
        MailPart part;
        part.attachment = true;
        part.contentType = QStringLiteral("message/rfc822");
        part.fileName = QStringLiteral("message.eml");
        // An attached message that could not be read still yields an entry, with the default name
        // and no content. Otherwise its subject names the file: "Report" gives "Report.eml".
        if (inner) {
            GString_ text(g_mime_object_to_string(GMIME_OBJECT(inner), nullptr));
            part.content = QByteArray(text.get());
            const QString subject = FromUtf8(g_mime_message_get_subject(inner));
            if (!subject.trimmed().isEmpty())
                part.fileName = subject.trimmed() + QStringLiteral(".eml");
        }
        parts->append(part);
        return;
    }
    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart* multipart = GMIME_MULTIPART(object);
        const int count = g_mime_multipart_get_count(multipart);
        for (int i = 0; i < count; ++i)
            CollectPart(g_mime_multipart_get_part(multipart, i), parts);
        return;
    }
    if (!GMIME_IS_PART(object))
        return;
    GMimePart* leaf = GMIME_PART(object);
    MailPart part;
    part.contentType = ContentTypeText(object);
    // A text part marked as an attachment goes to the other branch, so it is kept as bytes and not
    // converted from its charset or split into lines.
    if (GMIME_IS_TEXT_PART(object) && !g_mime_part_is_attachment(leaf)) {
        GString_ text(g_mime_text_part_get_text(GMIME_TEXT_PART(object)));
        part.lines = TextLines(FromUtf8(text.get()));
    } else {
        part.attachment = true;
        part.fileName = FromUtf8(g_mime_part_get_filename(leaf));
        if (part.fileName.isEmpty())
            part.fileName = QStringLiteral("attachment");
        // These are the decoded bytes, ready to be written to a file, unlike the attached message
        // above, which is kept as message source.
        part.content = DecodedContent(leaf);
    }
    parts->append(part);
}

} // namespace

// Returns empty fields when the message cannot be parsed. The charset is looked up before any
// header is decoded, because the options built from it decide how raw 8-bit text in all of them is
// read.
MailHeaders ParseMailHeaders(const QByteArray& message)
{
    MailHeaders headers;
    const GPtr<GMimeMessage> parsed = ParseMessage(message);
    if (!parsed)
        return headers;
    GMimeObject* object = GMIME_OBJECT(parsed.get());
    GMimeObject* body = g_mime_message_get_mime_part(parsed.get());
    const QByteArray charset = body ? DeclaredCharset(body) : QByteArray();
    // Lives to the end of the function, since each decoding call below borrows its GMime options.
    const HeaderOptions options(charset);

    headers.subject = DecodeText(options, RawHeader(object, "Subject"));
    headers.from = DecodeAddresses(options, RawHeader(object, "From")).join(QStringLiteral(", "));
    headers.to = DecodeAddresses(options, RawHeader(object, "To"));
    headers.cc = DecodeAddresses(options, RawHeader(object, "Cc"));
    headers.replyTo =
        DecodeAddresses(options, RawHeader(object, "Reply-To")).join(QStringLiteral(", "));
    headers.organization = DecodeText(options, RawHeader(object, "Organization"));
    headers.messageId = QString::fromLatin1(RawHeader(object, "Message-ID"));
    // GMime keeps the Content-* headers with the body part.
    QByteArray contentType = RawHeader(object, "Content-Type");
    // For a parsed message the value is therefore usually found on the body part; the message's
    // own list is asked first.
    if (contentType.isEmpty() && body)
        contentType = RawHeader(body, "Content-Type");
    headers.contentType = QString::fromLatin1(contentType);
    const QByteArray date = RawHeader(object, "Date");
    if (!date.isEmpty()) {
        // The date is a reference this function owns, so it is released after ToQDateTime has
        // copied its values. It may be null, which ToQDateTime accepts but g_date_time_unref does
        // not.
        GDateTime* parsedDate = g_mime_utils_header_decode_date(date.constData());
        headers.date = ToQDateTime(parsedDate);
        if (parsedDate)
            g_date_time_unref(parsedDate);
    }
    return headers;
}

QList<MailPart> ParseMailMessage(const QByteArray& message)
{
    QList<MailPart> parts;
    const GPtr<GMimeMessage> parsed = ParseMessage(message);
    GMimeObject* body = parsed ? g_mime_message_get_mime_part(parsed.get()) : nullptr;
    // The parts returned here are never an empty list, even for empty input: it gives one text
    // part with one empty line.
    if (!body) {
        // No header block GMime can read: the whole text is the body.
        MailPart part;
        part.lines = TextLines(QString::fromUtf8(message));
        parts << part;
        return parts;
    }
    CollectPart(body, &parts);
    return parts;
}

// Works on text alone, without GMime, so it also serves DecodeAddresses when GMime finds no list.
// For example, "a, b" <x>, y with the first name in quotes gives two entries, the quotes kept.
QStringList SplitAddressList(const QString& text)
{
    QStringList addresses;
    QString current;
    bool quoted = false;
    for (const QChar c : text) {
        if (c == u'"')
            quoted = !quoted;
        if (c == u',' && !quoted) {
            addresses << current.trimmed();
            current.clear();
        } else {
            current += c;
        }
    }
    // The last address has no comma after it and is added here. A quote left open makes the rest
    // of the text one entry.
    addresses << current.trimmed();
    // Qt treats null and empty strings as equal, so this also drops the empty entries left by
    // doubled or trailing commas.
    addresses.removeAll(QString());
    return addresses;
}

// Display names are dropped and order and duplicates kept. Text that GMime cannot parse gives an
// empty list.
QStringList EnvelopeAddresses(const QString& text)
{
    EnsureGMime();
    QStringList envelope;
    const QByteArray utf8 = text.toUtf8();
    GPtr<InternetAddressList> list(internet_address_list_parse(nullptr, utf8.constData()));
    if (!list)
        return envelope;
    const int count = internet_address_list_length(list.get());
    for (int i = 0; i < count; ++i) {
        InternetAddress* address = internet_address_list_get_address(list.get(), i);
        if (INTERNET_ADDRESS_IS_MAILBOX(address)) {
            // A group's name is no address to deliver to, so its members are listed in its place.
            envelope << FromUtf8(
                internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address)));
        } else if (INTERNET_ADDRESS_IS_GROUP(address)) {
            InternetAddressList* members =
                internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address));
            const int inGroup = members ? internet_address_list_length(members) : 0;
            for (int j = 0; j < inGroup; ++j) {
                InternetAddress* member = internet_address_list_get_address(members, j);
                if (INTERNET_ADDRESS_IS_MAILBOX(member))
                    envelope << FromUtf8(
                        internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(member)));
            }
        }
    }
    envelope.removeAll(QString());
    return envelope;
}

namespace {

// The type chooses the header. Blank text adds nothing, which is how an unused Cc or Sender stays
// out of the message.
void AddAddresses(GMimeMessage* message, GMimeAddressType type, const QString& text)
{
    if (text.trimmed().isEmpty())
        return;
    const QByteArray utf8 = text.toUtf8();
    GPtr<InternetAddressList> list(internet_address_list_parse(nullptr, utf8.constData()));
    if (list)
        internet_address_list_append(g_mime_message_get_addresses(message, type), list.get());
}

// Body lines are brought to bare LF here, despite the variable's name; BuildMailMessage turns all
// line ends into CRLF when it writes the message. Converting here as well would leave two places
// deciding on line ends.
GPtr<GMimeObject> TextBody(const QString& body)
{
    GMimeTextPart* text = g_mime_text_part_new_with_subtype("plain");
    QString crlf = body;
    crlf.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    g_mime_text_part_set_text(text, crlf.toUtf8().constData());
    return GPtr<GMimeObject>(GMIME_OBJECT(text));
}

GPtr<GMimeObject> AttachmentPart(const OutgoingAttachment& attachment)
{
    const QByteArray type = attachment.contentType.toLatin1();
    const int slash = type.indexOf('/');
    // The type is cut at its slash: "image/png" gives "image" and "png". With no slash, or nothing
    // before it, the part is sent as application/octet-stream.
    const QByteArray major = slash > 0 ? type.left(slash) : QByteArray("application");
    const QByteArray minor = slash > 0 ? type.mid(slash + 1) : QByteArray("octet-stream");
    GMimePart* part = g_mime_part_new_with_type(major.constData(), minor.constData());
    // Must come before the loop below: it creates the name parameters whose charset and encoding
    // the loop then changes.
    g_mime_part_set_filename(part, attachment.fileName.toUtf8().constData());
    // The name is written in UTF-8 (RFC 2231), not in the smallest charset that holds it: mail
    // programs of today read UTF-8 names, and not every one knows KOI8-R.
    GMimeObject* object = GMIME_OBJECT(part);
    // The name can stand in Content-Disposition as "filename" and in Content-Type as "name". Both
    // lists are tried for both names, and a combination that does not exist is skipped.
    for (GMimeParamList* list :
         {g_mime_content_disposition_get_parameters(g_mime_object_get_content_disposition(object)),
          g_mime_content_type_get_parameters(g_mime_object_get_content_type(object))}) {
        for (const char* name : {"filename", "name"}) {
            if (GMimeParam* param = list ? g_mime_param_list_get_parameter(list, name) : nullptr) {
                g_mime_param_set_charset(param, "utf-8");
                g_mime_param_set_encoding_method(param, GMIME_PARAM_ENCODING_METHOD_RFC2231);
            }
        }
    }
    GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(attachment.content.constData(),
                                                               attachment.content.size()));
    // DEFAULT says that the stream holds the file's bytes as they are. The BASE64 set on the part
    // below is what they are turned into when the message is written.
    GPtr<GMimeDataWrapper> wrapper(
        g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(part, wrapper.get());
    g_mime_part_set_content_encoding(part, GMIME_CONTENT_ENCODING_BASE64);
    return GPtr<GMimeObject>(GMIME_OBJECT(part));
}

} // namespace

// Returns false only for a bad additional header, and then leaves message untouched. error may be
// null; message may not.
bool BuildMailMessage(const OutgoingMail& mail, const QDateTime& sent, QByteArray* message,
                      QString* error)
{
    EnsureGMime();
    // Additional lines are checked first, so that nothing half-built goes out.
    static const QRegularExpression kHeaderLine(QStringLiteral("^([!-9;-~]+):\\s?(.*)$"));
    QList<std::pair<QByteArray, QString>> extra;
    for (const QString& line : mail.additionalHeaders) {
        if (line.trimmed().isEmpty())
            continue;
        const QRegularExpressionMatch match = kHeaderLine.match(line);
        if (!match.hasMatch()) {
            if (error)
                *error = QStringLiteral("Строка заголовка «%1» не вида «Имя: значение».").arg(line);
            return false;
        }
        extra.append({match.captured(1).toLatin1(), match.captured(2)});
    }

    GPtr<GMimeMessage> built(g_mime_message_new(TRUE));
    GMimeObject* object = GMIME_OBJECT(built.get());
    AddAddresses(built.get(), GMIME_ADDRESS_TYPE_FROM, mail.from);
    AddAddresses(built.get(), GMIME_ADDRESS_TYPE_TO, mail.to);
    AddAddresses(built.get(), GMIME_ADDRESS_TYPE_CC, mail.cc);
    AddAddresses(built.get(), GMIME_ADDRESS_TYPE_SENDER, mail.sender);
    g_mime_message_set_subject(built.get(), mail.subject.toUtf8().constData(), "utf-8");
    // Keeps the instant of sent but writes it with this computer's local UTC offset, whatever time
    // zone sent carries.
    GDateTime* date = g_date_time_new_from_unix_local(sent.toSecsSinceEpoch());
    g_mime_message_set_date(built.get(), date);
    g_date_time_unref(date);
    if (!mail.receiptTo.trimmed().isEmpty())
        g_mime_object_set_header(object, "Disposition-Notification-To",
                                 mail.receiptTo.trimmed().toUtf8().constData(), "utf-8");
    g_mime_object_set_header(object, "X-Priority", QByteArray::number(mail.priority).constData(),
                             nullptr);

    GPtr<GMimeObject> text = TextBody(mail.body);
    // A message without attachments has the text as its whole body; multipart/mixed is used only
    // when there is something to put beside it.
    if (mail.attachments.isEmpty()) {
        g_mime_message_set_mime_part(built.get(), text.get());
    } else {
        GPtr<GMimeMultipart> mixed(g_mime_multipart_new_with_subtype("mixed"));
        // The text goes in first, so that readers show it above the attachments. The multipart
        // takes its own reference to each part, so the temporary ones may go.
        g_mime_multipart_add(mixed.get(), text.get());
        for (const OutgoingAttachment& attachment : mail.attachments)
            g_mime_multipart_add(mixed.get(), AttachmentPart(attachment).get());
        g_mime_message_set_mime_part(built.get(), GMIME_OBJECT(mixed.get()));
    }
    // Long lines and 8-bit text travel quoted-printable, so every server takes them.
    g_mime_object_encode(object, GMIME_ENCODING_CONSTRAINT_7BIT);
    // Appending, unlike setting, keeps a header of the same name that is already there, so a user
    // may give several lines with one name.
    for (const auto& [name, value] : std::as_const(extra))
        g_mime_object_append_header(object, name.constData(), value.toUtf8().constData(), "utf-8");

    GMimeFormatOptions* format = g_mime_format_options_new();
    g_mime_format_options_set_newline_format(format, GMIME_NEWLINE_FORMAT_DOS);
    // The whole message is ASCII by now, with attachments in base64, so it can pass through a C
    // string without being cut at a zero byte.
    GString_ bytes(g_mime_object_to_string(object, format));
    g_mime_format_options_free(format);
    *message = QByteArray(bytes.get());
    return true;
}

QString SafeAttachmentName(const QString& name)
{
    QString base = name;
    // Both separators count, whichever system the name came from: "docs\a/b.txt" is cut after the
    // slash and gives "b.txt". With neither, both searches give -1 and the name stays whole.
    const qsizetype cut = std::max(base.lastIndexOf(u'/'), base.lastIndexOf(u'\\'));
    if (cut >= 0)
        base = base.mid(cut + 1);
    base.remove(QRegularExpression(QStringLiteral("[\\x00-\\x1f\\x7f]")));
    base = base.trimmed();
    // Tested last, because removing control characters and trimming can itself leave an empty
    // name, "." or "..".
    if (base.isEmpty() || base == u"." || base == u"..")
        return QStringLiteral("attachment");
    return base;
}

// Uses the content as well as the name, so a file without a known extension can still be
// recognised by its bytes.
QString AttachmentContentType(const QString& fileName, const QByteArray& content)
{
    return QMimeDatabase().mimeTypeForFileNameAndData(fileName, content).name();
}
