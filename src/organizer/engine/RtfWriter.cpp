// SPDX-License-Identifier: GPL-3.0-or-later
#include "organizer/engine/Rtf.h"

#include "platform/text/TextCodec.h"

#include <QColor>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace rtf {

namespace {

// Turns a text document into RTF bytes: a font table, a colour table, then one paragraph per text
// block. The document is walked twice, first to collect fonts and colours and then to write, and
// both walks turn character formats into table indexes through runFormat(). The header is already
// out when paragraphs are written, so the first walk has to meet each format the second one uses.
// Two pieces of state run through the writing: the last format sent, so that a run states only
// what changed, and whether the last control word may still need a delimiter.
struct RunFormat {
    int font = 0;
    int halfPoints = 16;
    int colour = 0;
    int background = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool operator==(const RunFormat&) const = default;
};

// A pixel counts as 1/96 inch and a twip is 1/1440 inch, hence 15 twips to a pixel: a margin of 40
// pixels becomes 600.
int PixelsToTwips(double pixels)
{
    return int(std::lround(pixels * 15.0));
}

// Good for one run(): the output, the tables and the last format build up and are not reset. The
// document is held by reference and has to outlive the writer.
class Writer {
public:
    explicit Writer(const QTextDocument& document)
        : m_document(document)
    {
        m_defaultFamily = document.defaultFont().family();
        const double size = document.defaultFont().pointSizeF();
        // RTF gives font sizes in half points, so 10.5 pt is kept as 21. Qt reports -1 as the
        // point size of a font set in pixels; 24, which is 12 pt, is used then.
        m_defaultHalfPoints = size > 0 ? int(std::lround(size * 2)) : 24;
    }

    QByteArray run();

private:
    void gatherTables();
    int fontOf(const QString& family);
    int colourOf(const QColor& colour);
    RunFormat runFormat(const QTextCharFormat& format);
    QString familyOf(const QTextCharFormat& format) const;

    void writeHeader();
    void writeBlock(const QTextBlock& block);
    void writeListPrefix(const QTextBlock& block, const QTextList& list);
    void writeFormat(const RunFormat& format);
    void writeText(QStringView text);
    void word(const char* name);
    void word(const char* name, int parameter);

    const QTextDocument& m_document;
    QString m_defaultFamily;
    int m_defaultHalfPoints = 24;
    QStringList m_fonts;
    std::vector<QColor> m_colours; // the table from its second entry; the first is automatic
    bool m_usesBullets = false;
    // Stays -1 without bulleted lists, so it matches no index in the header's font loop.
    int m_symbolFont = -1;

    QByteArray m_out;
    bool m_afterWord = false; // the last thing written was a control word without delimiter
    // The character format now in force in the output; empty until the first run, which therefore
    // states every property.
    std::optional<RunFormat> m_format;
};

QByteArray Writer::run()
{
    gatherTables();
    writeHeader();
    for (QTextBlock block = m_document.begin(); block.isValid(); block = block.next())
        writeBlock(block);
    m_out.append("}\r\n");
    return m_out;
}

QString Writer::familyOf(const QTextCharFormat& format) const
{
    const QStringList families = format.fontFamilies().toStringList();
    if (!families.isEmpty() && !families.first().isEmpty())
        return families.first();
    return m_defaultFamily;
}

int Writer::fontOf(const QString& family)
{
    const qsizetype at = m_fonts.indexOf(family);
    if (at >= 0)
        return int(at);
    m_fonts.append(family);
    return int(m_fonts.size() - 1);
}

// Returns the number written after \cf and \highlight: the position in m_colours plus one, because
// 0 means automatic. rgb() leaves out alpha, so colours that differ only in transparency share an
// entry.
int Writer::colourOf(const QColor& colour)
{
    const QColor plain = colour.toRgb();
    for (size_t i = 0; i < m_colours.size(); ++i)
        if (m_colours[i].rgb() == plain.rgb())
            return int(i) + 1;
    m_colours.push_back(plain);
    return int(m_colours.size());
}

// Adds unknown fonts and colours to the tables as a side effect, which gatherTables() relies on.
// During writing the same formats find their entries already there.
RunFormat Writer::runFormat(const QTextCharFormat& format)
{
    RunFormat run;
    run.font = fontOf(familyOf(format));
    const double size =
        format.hasProperty(QTextFormat::FontPointSize) ? format.fontPointSize() : 0.0;
    // The limits of 2 and 3276 half points are 1 and 1638 pt. A missing or zero size takes the
    // document's default.
    run.halfPoints =
        size > 0 ? std::clamp(int(std::lround(size * 2)), 2, 3276) : m_defaultHalfPoints;
    run.bold = format.fontWeight() > QFont::Medium;
    run.italic = format.fontItalic();
    run.underline = format.fontUnderline();
    run.strike = format.fontStrikeOut();
    if (format.foreground().style() != Qt::NoBrush)
        run.colour = colourOf(format.foreground().color());
    if (format.background().style() != Qt::NoBrush)
        run.background = colourOf(format.background().color());
    return run;
}

// Fonts and colours are listed before the text that uses them: one pass to learn them.
void Writer::gatherTables()
{
    // Registered first to get index 0, which \deff0 in the header and \f0 in numbered list
    // prefixes refer to.
    fontOf(m_defaultFamily);
    for (QTextBlock block = m_document.begin(); block.isValid(); block = block.next()) {
        if (const QTextList* list = block.textList()) {
            if (list->format().style() == QTextListFormat::ListDisc ||
                list->format().style() == QTextListFormat::ListCircle ||
                list->format().style() == QTextListFormat::ListSquare)
                m_usesBullets = true;
        }
        // Only the table entries matter here, not the result. The block's own format is included
        // because writeBlock() uses it for a paragraph without text.
        runFormat(block.charFormat());
        for (auto it = block.begin(); !it.atEnd(); ++it)
            runFormat(it.fragment().charFormat());
    }
    if (m_usesBullets) {
        // Appended directly, not through fontOf(): this entry gets the symbol charset, while text
        // in a family of the same name keeps a separate entry with charset 204.
        m_fonts.append(QStringLiteral("Symbol"));
        m_symbolFont = int(m_fonts.size() - 1);
    }
}

// Writes no delimiter: a following backslash, brace or line break ends the word by itself, and
// only plain ASCII text needs a space, which writeText() adds. Code that appends to m_out directly
// has to clear the flag before such text.
void Writer::word(const char* name)
{
    m_out.append('\\').append(name);
    m_afterWord = true;
}

void Writer::word(const char* name, int parameter)
{
    m_out.append('\\').append(name).append(QByteArray::number(parameter));
    m_afterWord = true;
}

void Writer::writeHeader()
{
    // Text is written in Windows-1251: the fonts say so, and readers decode "\'hh" by them.
    m_out.append("{\\rtf1\\ansi\\ansicpg1251\\deff0\\deflang1049");
    m_out.append("{\\fonttbl");
    for (int i = 0; i < m_fonts.size(); ++i) {
        m_out.append("{\\f").append(QByteArray::number(i));
        m_out.append(i == m_symbolFont ? "\\ftech\\fcharset2 " : "\\fnil\\fcharset204 ");
        // The space after the charset number is already the delimiter; with the flag still set, a
        // second space would become part of the font name.
        m_afterWord = false;
        writeText(m_fonts.at(i));
        m_out.append(";}");
    }
    m_out.append("}\r\n");
    if (!m_colours.empty()) {
        m_out.append("{\\colortbl ;");
        for (const QColor& colour : m_colours) {
            m_out.append("\\red").append(QByteArray::number(colour.red()));
            m_out.append("\\green").append(QByteArray::number(colour.green()));
            m_out.append("\\blue").append(QByteArray::number(colour.blue())).append(';');
        }
        m_out.append("}\r\n");
    }
    m_out.append("\\viewkind4\\uc1\r\n");
    m_afterWord = false;
}

// The marker and the numbering rule sit in groups of their own, so the font chosen inside them
// ends with the closing brace and m_format still holds for the body text.
void Writer::writeListPrefix(const QTextBlock& block, const QTextList& list)
{
    const QTextListFormat::Style style = list.format().style();
    const bool bullet = style == QTextListFormat::ListDisc ||
                        style == QTextListFormat::ListCircle ||
                        style == QTextListFormat::ListSquare;
    // The bullet or number as older readers show it, then the numbering rule itself, as
    // WordPad writes them.
    if (bullet) {
        m_out.append("{\\pntext\\f").append(QByteArray::number(m_symbolFont));
        m_out.append("\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf").append(QByteArray::number(m_symbolFont));
        m_out.append("\\pnindent0{\\pntxtb\\'B7}}");
    } else {
        m_out.append("{\\pntext\\f0 ");
        m_afterWord = false;
        writeText(list.itemText(block));
        m_out.append("\\tab}{\\*\\pn\\pnlvlbody\\pnf0\\pnindent0\\pnstart1");
        switch (style) {
        case QTextListFormat::ListLowerAlpha:
            m_out.append("\\pnlcltr");
            break;
        case QTextListFormat::ListUpperAlpha:
            m_out.append("\\pnucltr");
            break;
        case QTextListFormat::ListLowerRoman:
            m_out.append("\\pnlcrm");
            break;
        case QTextListFormat::ListUpperRoman:
            m_out.append("\\pnucrm");
            break;
        default:
            m_out.append("\\pndec");
            break;
        }
        m_out.append("{\\pntxta.}}");
    }
    word("fi", -360);
    // A hanging indent: the left edge moves 360 twips, a quarter inch, per level and the first
    // line goes back by 360. Level 2 gives \li720 with the marker at 360.
    word("li", 360 * std::max(1, list.format().indent()));
}

void Writer::writeBlock(const QTextBlock& block)
{
    const QTextBlockFormat format = block.blockFormat();
    // \pard returns paragraph settings to their defaults, so only differences follow and left
    // alignment needs no word. It leaves character formatting alone, which is why m_format carries
    // over between paragraphs.
    word("pard");
    const Qt::Alignment alignment = format.alignment() & Qt::AlignHorizontal_Mask;
    if (alignment & Qt::AlignHCenter)
        word("qc");
    else if (alignment & Qt::AlignRight)
        word("qr");
    else if (alignment & Qt::AlignJustify)
        word("qj");
    if (const QTextList* list = block.textList()) {
        writeListPrefix(block, *list);
    } else {
        if (format.leftMargin() != 0)
            word("li", PixelsToTwips(format.leftMargin()));
        if (format.textIndent() != 0)
            word("fi", PixelsToTwips(format.textIndent()));
    }
    if (format.rightMargin() != 0)
        word("ri", PixelsToTwips(format.rightMargin()));

    bool any = false;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid() || fragment.length() == 0)
            continue;
        writeFormat(runFormat(fragment.charFormat()));
        writeText(fragment.text());
        any = true;
    }
    // An empty paragraph keeps the size of its mark.
    if (!any)
        writeFormat(runFormat(block.charFormat()));
    word("par");
    m_out.append("\r\n");
    m_afterWord = false;
}

void Writer::writeFormat(const RunFormat& format)
{
    // Before the first run each field gets a value that cannot match, so all the properties are
    // written. Later, going from bold to plain in the same font and size yields just \b0.
    const RunFormat before = m_format.value_or(
        RunFormat{-1, -1, -1, -1, !format.bold, !format.italic, !format.underline, !format.strike});
    if (m_format && *m_format == format)
        return;
    if (format.font != before.font)
        word("f", format.font);
    if (format.halfPoints != before.halfPoints)
        word("fs", format.halfPoints);
    if (format.colour != before.colour)
        word("cf", format.colour);
    if (format.background != before.background)
        word("highlight", format.background);
    if (format.bold != before.bold)
        format.bold ? word("b") : word("b0");
    if (format.italic != before.italic)
        format.italic ? word("i") : word("i0");
    if (format.underline != before.underline)
        format.underline ? word("ul") : word("ulnone");
    if (format.strike != before.strike)
        format.strike ? word("strike") : word("strike0");
    m_format = format;
}

void Writer::writeText(QStringView text)
{
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit == u'\t') {
            word("tab");
            continue;
        }
        if (unit == u'\u2028' || unit == u'\n') {
            word("line");
            continue;
        }
        // Tab and newline are also below 0x20, so this test has to come after theirs. The object
        // replacement character, which Qt puts in the text for an image, is dropped as well.
        if (unit < 0x20 || unit == QChar::ObjectReplacementCharacter ||
            unit == QChar::ParagraphSeparator)
            continue;
        if (unit < 0x80) {
            // A control word ends at the first character that is not a letter or digit; a
            // space after it is its delimiter and is not text.
            if (m_afterWord) {
                m_out.append(' ');
                m_afterWord = false;
            }
            if (unit == u'\\' || unit == u'{' || unit == u'}')
                m_out.append('\\');
            m_out.append(char(unit));
            continue;
        }
        // Both forms below start with a backslash, which ends a pending control word without a
        // space.
        m_afterWord = false;
        const int byte = Cp1251Byte(unit);
        if (byte >= 0) {
            static const char kHex[] = "0123456789abcdef";
            m_out.append("\\'").append(kHex[byte >> 4]).append(kHex[byte & 15]);
        } else {
            // Signed 16-bit, with "?" for readers that know no Unicode ("\uc1").
            m_out.append("\\u").append(QByteArray::number(int(std::int16_t(unit)))).append('?');
        }
    }
}

} // namespace

QByteArray Write(const QTextDocument& document)
{
    Writer writer(document);
    return writer.run();
}

} // namespace rtf
