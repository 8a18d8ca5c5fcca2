// SPDX-License-Identifier: GPL-3.0-or-later
#include "organizer/engine/Rtf.h"

#include "platform/text/TextCodec.h"

#include <QColor>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <vector>

namespace rtf {

namespace {

// Where the text of a group goes.
enum class Destination : unsigned char {
    Text,
    Skip,
    FontTable,
    ColourTable,
    ListTable,
    ListOverrideTable,
    Numbering, // the "\pn" group that makes its paragraph a bullet or numbered one
};

enum class ListKind : unsigned char {
    None,
    Bullet,
    Decimal,
    LowerAlpha,
    UpperAlpha,
    LowerRoman,
    UpperRoman
};

struct CharState {
    int font = -1; // a number of the font table; -1 is the document's default font
    int halfPoints = 24;
    int colour = 0; // a place in the colour table; 0 is the automatic colour
    int background = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool operator==(const CharState&) const = default;
};

struct ParagraphState {
    Qt::Alignment alignment = Qt::AlignLeft;
    ListKind list = ListKind::None;
    int leftIndent = 0; // twips
    int firstIndent = 0;
    int rightIndent = 0;
};

struct Group {
    Destination destination = Destination::Text;
    bool opensNumbering = false; // this group is the "\pn" group itself
    int unicodeSkip = 1;         // "\ucN": how many characters stand in for each "\uN"
    CharState chars;
    ParagraphState paragraph;
};

struct FontEntry {
    QString name;
    int codePage = 0; // 0: the document's
};

// Values in twips (and sizes) beyond these are damage, not layout.
constexpr int kMaxTwips = 31680;
constexpr int kMaxHalfPoints = 3276; // 1638 points, the largest a word processor offers
constexpr size_t kMaxDepth = 100000;

int ClampParameter(long long value, int low, int high)
{
    return int(std::clamp<long long>(value, low, high));
}

double TwipsToPixels(int twips)
{
    return twips / 15.0; // 1440 twips per inch at 96 pixels per inch
}

// Windows character sets as the font table gives them, to their code pages.
int CodePageOfCharset(int charset)
{
    switch (charset) {
    case 0:
        return 1252;
    case 2:
        return 1252; // symbol fonts: their letters are pictures, the bytes are kept as they are
    case 77:
        return 10000;
    case 128:
        return 932;
    case 129:
        return 949;
    case 134:
        return 936;
    case 136:
        return 950;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    case 255:
        return 437;
    default:
        return 0; // the default character set: the document's code page
    }
}

ListKind KindOfNumberFormat(int format)
{
    switch (format) {
    case 0:
        return ListKind::Decimal;
    case 1:
        return ListKind::UpperRoman;
    case 2:
        return ListKind::LowerRoman;
    case 3:
        return ListKind::UpperAlpha;
    case 4:
        return ListKind::LowerAlpha;
    case 23:
    case 255:
        return ListKind::Bullet;
    default:
        return ListKind::Decimal;
    }
}

QTextListFormat::Style StyleOf(ListKind kind)
{
    switch (kind) {
    case ListKind::Decimal:
        return QTextListFormat::ListDecimal;
    case ListKind::LowerAlpha:
        return QTextListFormat::ListLowerAlpha;
    case ListKind::UpperAlpha:
        return QTextListFormat::ListUpperAlpha;
    case ListKind::LowerRoman:
        return QTextListFormat::ListLowerRoman;
    case ListKind::UpperRoman:
        return QTextListFormat::ListUpperRoman;
    default:
        return QTextListFormat::ListDisc;
    }
}

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Groups whose content a notebook does not show.
bool IsSkippedDestination(QByteArrayView word)
{
    static const char* const kSkipped[] = {
        "annotation", "atnauthor", "atnid",      "author",       "buptim",    "colorschememapping",
        "comment",    "creatim",   "datastore",  "doccomm",      "filetbl",   "fldinst",
        "footer",     "footerf",   "footerl",    "footerr",      "footnote",  "ftncn",
        "ftnsep",     "ftnsepc",   "generator",  "header",       "headerf",   "headerl",
        "headerr",    "info",      "keywords",   "latentstyles", "leveltext", "levelnumbers",
        "listname",   "listtext",  "nonshppict", "object",       "operator",  "pict",
        "pntext",     "pntxta",    "pntxtb",     "printim",      "revtbl",    "revtim",
        "rsidtbl",    "shp",       "stylesheet", "subject",      "tc",        "themedata",
        "title",      "txe",       "xe",         "xmlnstbl",
    };
    for (const char* skipped : kSkipped)
        if (word == QByteArrayView(skipped))
            return true;
    return false;
}

class Reader {
public:
    Reader(QByteArrayView data, QTextDocument* document)
        : m_data(data)
        , m_cursor(document)
    {
        m_groups.reserve(64);
        m_groups.push_back(Group());
    }

    void run();

private:
    Group& group() { return m_groups.back(); }

    void openGroup();
    void closeGroup();
    void controlSymbol();
    void controlWord();
    void applyWord(QByteArrayView word, bool hasParameter, int parameter);
    bool applyTextWord(QByteArrayView word, bool hasParameter, int parameter);
    bool skipsFallback();

    void textByte(char byte);
    void textBytes(const char* bytes, qsizetype count);
    void textUnit(char16_t unit);
    void startRun();
    void separateCell();
    void flushBytes();
    void flushRun();
    void endParagraph();
    void ensureBlock();
    void applyParagraph(const ParagraphState& paragraph);
    void finish();

    void commitFont();
    void commitColour();

    QString decode(QByteArrayView bytes, int codePage);
    int codePageOf(int font) const;
    QTextCharFormat charFormat(const CharState& state);

    QByteArrayView m_data;
    qsizetype m_pos = 0;
    QTextCursor m_cursor;
    std::vector<Group> m_groups;
    qsizetype m_uncountedDepth = 0;
    bool m_ignorable = false; // "\*" came just before this control word
    int m_fallbackLeft = 0;   // characters still to skip after a "\uN"

    int m_codePage = 1252;
    int m_defaultFont = -1;
    std::map<int, FontEntry> m_fonts;
    int m_fontNumber = -1;
    int m_fontCodePage = 0;
    QByteArray m_fontName;
    std::vector<QColor> m_colours;
    int m_red = 0;
    int m_green = 0;
    int m_blue = 0;
    bool m_colourGiven = false;

    // List tables: the number format of the first level of each list, and the lists that
    // each "\lsN" stands for.
    std::map<int, ListKind> m_listKinds;
    std::map<int, ListKind> m_overrides;
    int m_listLevel = -1;
    ListKind m_listKind = ListKind::Bullet;
    int m_overrideListId = 0;

    // The run of text being gathered: bytes not yet decoded, then text, all in one format.
    CharState m_runFormat;
    bool m_formatChecked = false;
    QByteArray m_bytes;
    QString m_runText;
    ParagraphState m_lastParagraph;
    bool m_blockPending = false; // a paragraph has ended; the next one exists once it has text
    bool m_paragraphHasText = false;
    int m_cellsEnded = 0; // table cells ended; their tabs go before the next cell's text

    QTextList* m_list = nullptr;
    ListKind m_listKindInUse = ListKind::None;
    int m_listBlock = -1;

    std::vector<std::pair<CharState, QTextCharFormat>> m_formats;
    std::map<int, std::unique_ptr<QStringDecoder>> m_decoders;
};

void Reader::run()
{
    const char* data = m_data.data();
    const qsizetype size = m_data.size();
    while (m_pos < size) {
        const char c = data[m_pos];
        switch (c) {
        case '{':
            ++m_pos;
            openGroup();
            break;
        case '}':
            ++m_pos;
            closeGroup();
            break;
        case '\\':
            ++m_pos;
            if (m_pos >= size)
                break;
            if (IsLetter(data[m_pos]))
                controlWord();
            else
                controlSymbol();
            break;
        case '\r':
        case '\n':
        case '\0':
            ++m_pos;
            break;
        default: {
            // Plain text up to the next brace, backslash or line end, as one span.
            qsizetype end = m_pos + 1;
            while (end < size && data[end] != '{' && data[end] != '}' && data[end] != '\\' &&
                   data[end] != '\r' && data[end] != '\n' && data[end] != '\0')
                ++end;
            while (m_fallbackLeft > 0 && m_pos < end) {
                --m_fallbackLeft;
                ++m_pos;
            }
            if (m_pos < end)
                textBytes(data + m_pos, end - m_pos);
            m_pos = end;
            break;
        }
        }
    }
    finish();
}

void Reader::openGroup()
{
    m_fallbackLeft = 0;
    // Deeper groups than any document needs are only counted: they change nothing, and their
    // text goes where the deepest kept group's text goes.
    if (m_groups.size() >= kMaxDepth) {
        ++m_uncountedDepth;
        return;
    }
    Group inner = group();
    inner.opensNumbering = false;
    m_groups.push_back(inner);
    m_ignorable = false;
}

void Reader::closeGroup()
{
    m_fallbackLeft = 0;
    m_ignorable = false;
    if (m_uncountedDepth > 0) {
        --m_uncountedDepth;
        return;
    }
    if (m_groups.size() <= 1)
        return; // a closing brace too many
    const Group closed = m_groups.back();
    if (closed.destination == Destination::FontTable)
        commitFont();
    m_groups.pop_back();
    Group& outer = group();
    if (closed.destination == Destination::ColourTable &&
        outer.destination != Destination::ColourTable && m_colourGiven)
        commitColour(); // the last entry without its ";"
    // The numbering group describes the paragraph it stands in.
    if (closed.opensNumbering)
        outer.paragraph.list = closed.paragraph.list;
    m_formatChecked = false;
}

bool Reader::skipsFallback()
{
    if (m_fallbackLeft <= 0)
        return false;
    --m_fallbackLeft;
    return true;
}

void Reader::controlSymbol()
{
    const char symbol = m_data[m_pos++];
    if (symbol == '\'') {
        // Two hex digits; an escape cut short after one is dropped with it.
        int value = 0;
        int digits = 0;
        while (digits < 2 && m_pos < m_data.size() && HexValue(m_data[m_pos]) >= 0) {
            value = value * 16 + HexValue(m_data[m_pos++]);
            ++digits;
        }
        if (skipsFallback() || digits < 2)
            return;
        textByte(char(value));
        return;
    }
    if (symbol == '*') {
        m_ignorable = true;
        return;
    }
    if (skipsFallback())
        return;
    switch (symbol) {
    case '\\':
    case '{':
    case '}':
        textByte(symbol);
        break;
    case '~':
        textUnit(u'\u00A0');
        break;
    case '_':
        textUnit(u'\u2011');
        break;
    case '-':
        textUnit(u'\u00AD');
        break;
    case '\r':
    case '\n':
        if (group().destination == Destination::Text)
            endParagraph();
        break;
    default:
        break; // "\|", "\:" and unknown symbols mean nothing here
    }
}

void Reader::controlWord()
{
    const char* data = m_data.data();
    const qsizetype size = m_data.size();
    const qsizetype start = m_pos;
    while (m_pos < size && IsLetter(data[m_pos]))
        ++m_pos;
    // Words are at most 32 letters; a longer one is no word this reader knows.
    const QByteArrayView word(data + start, std::min<qsizetype>(m_pos - start, 33));
    bool negative = false;
    if (m_pos + 1 < size && data[m_pos] == '-' && IsDigit(data[m_pos + 1])) {
        negative = true;
        ++m_pos;
    }
    bool hasParameter = false;
    long long value = 0;
    while (m_pos < size && IsDigit(data[m_pos])) {
        if (value < 100000000000LL)
            value = value * 10 + (data[m_pos] - '0');
        hasParameter = true;
        ++m_pos;
    }
    if (m_pos < size && data[m_pos] == ' ')
        ++m_pos;
    const int parameter =
        ClampParameter(negative ? -value : value, std::numeric_limits<int>::min() + 1,
                       std::numeric_limits<int>::max());

    if (word == "bin") {
        // Binary data of the given length follows; it is never text.
        const qsizetype length = std::clamp<qsizetype>(parameter, 0, size - m_pos);
        m_pos += length;
        return;
    }
    if (skipsFallback()) {
        m_ignorable = false;
        return;
    }
    applyWord(word, hasParameter, parameter);
    m_ignorable = false;
}

void Reader::applyWord(QByteArrayView word, bool hasParameter, int parameter)
{
    Group& g = group();
    if (g.destination == Destination::Skip)
        return;

    // Words that say where the group's text goes.
    if (word == "fonttbl") {
        g.destination = Destination::FontTable;
        return;
    }
    if (word == "colortbl") {
        g.destination = Destination::ColourTable;
        m_colours.clear();
        m_colourGiven = false;
        m_red = m_green = m_blue = 0;
        return;
    }
    if (word == "listtable") {
        g.destination = Destination::ListTable;
        return;
    }
    if (word == "listoverridetable") {
        g.destination = Destination::ListOverrideTable;
        return;
    }
    if (word == "pn") {
        g.destination = Destination::Numbering;
        g.opensNumbering = true;
        g.paragraph.list = ListKind::Bullet;
        return;
    }
    if (IsSkippedDestination(word)) {
        g.destination = Destination::Skip;
        return;
    }

    switch (g.destination) {
    case Destination::FontTable:
        if (word == "f") {
            commitFont();
            m_fontNumber = parameter;
            m_fontCodePage = 0;
        } else if (word == "fcharset") {
            m_fontCodePage = CodePageOfCharset(parameter);
        } else if (word == "cpg" && parameter > 0) {
            m_fontCodePage = parameter;
        } else if (m_ignorable) {
            g.destination = Destination::Skip;
        }
        return;
    case Destination::ColourTable:
        if (word == "red")
            m_red = ClampParameter(parameter, 0, 255);
        else if (word == "green")
            m_green = ClampParameter(parameter, 0, 255);
        else if (word == "blue")
            m_blue = ClampParameter(parameter, 0, 255);
        else
            return;
        m_colourGiven = true;
        return;
    case Destination::ListTable:
        if (word == "list") {
            m_listLevel = -1;
            m_listKind = ListKind::Bullet;
        } else if (word == "listlevel") {
            ++m_listLevel;
        } else if ((word == "levelnfc" || word == "levelnfcn") && m_listLevel == 0) {
            m_listKind = KindOfNumberFormat(parameter);
        } else if (word == "listid") {
            m_listKinds[parameter] = m_listKind;
        }
        return;
    case Destination::ListOverrideTable:
        if (word == "listid") {
            m_overrideListId = parameter;
        } else if (word == "ls") {
            const auto known = m_listKinds.find(m_overrideListId);
            m_overrides[parameter] = known != m_listKinds.end() ? known->second : ListKind::Bullet;
        }
        return;
    case Destination::Numbering:
        if (word == "pnlvlblt")
            g.paragraph.list = ListKind::Bullet;
        else if (word == "pndec" || word == "pnlvlbody")
            g.paragraph.list = ListKind::Decimal;
        else if (word == "pnucrm")
            g.paragraph.list = ListKind::UpperRoman;
        else if (word == "pnlcrm")
            g.paragraph.list = ListKind::LowerRoman;
        else if (word == "pnucltr")
            g.paragraph.list = ListKind::UpperAlpha;
        else if (word == "pnlcltr")
            g.paragraph.list = ListKind::LowerAlpha;
        return;
    case Destination::Skip:
        return;
    case Destination::Text:
        break;
    }

    if (!applyTextWord(word, hasParameter, parameter) && m_ignorable)
        g.destination = Destination::Skip; // an ignorable destination this reader does not know
}

// Words in the text; false for a word this reader does not know.
bool Reader::applyTextWord(QByteArrayView word, bool hasParameter, int parameter)
{
    Group& g = group();
    CharState& chars = g.chars;
    ParagraphState& paragraph = g.paragraph;
    const bool on = !hasParameter || parameter != 0;
    const auto format = [&] {
        m_formatChecked = false;
        return true;
    };

    switch (word.size() > 0 ? word[0] : 0) {
    case 'a':
        if (word == "ansi")
            m_codePage = 1252;
        else if (word == "ansicpg" && parameter > 0)
            m_codePage = parameter;
        else
            return false;
        return true;
    case 'b':
        if (word == "b") {
            chars.bold = on;
            return format();
        }
        if (word == "bullet") {
            textUnit(u'\u2022');
            return true;
        }
        return false;
    case 'c':
        if (word == "cf") {
            chars.colour = parameter;
            return format();
        }
        if (word == "cb" || word == "chcbpat") {
            chars.background = parameter;
            return format();
        }
        if (word == "cell") {
            // A table is shown as its rows, the cells of a row apart by tabs.
            ++m_cellsEnded;
            return true;
        }
        return false;
    case 'd':
        if (word == "deff") {
            m_defaultFont = parameter;
            return format();
        }
        return false;
    case 'e':
        if (word == "emdash")
            textUnit(u'\u2014');
        else if (word == "endash")
            textUnit(u'\u2013');
        else if (word == "emspace")
            textUnit(u'\u2003');
        else if (word == "enspace")
            textUnit(u'\u2002');
        else
            return false;
        return true;
    case 'f':
        if (word == "f") {
            chars.font = parameter;
            return format();
        }
        if (word == "fs") {
            chars.halfPoints =
                hasParameter && parameter > 0 ? ClampParameter(parameter, 2, kMaxHalfPoints) : 24;
            return format();
        }
        if (word == "fi") {
            paragraph.firstIndent = ClampParameter(parameter, -kMaxTwips, kMaxTwips);
            return true;
        }
        return false;
    case 'h':
        if (word == "highlight") {
            chars.background = parameter;
            return format();
        }
        return false;
    case 'i':
        if (word == "i") {
            chars.italic = on;
            return format();
        }
        return false;
    case 'l':
        if (word == "line") {
            textUnit(u'\u2028');
            return true;
        }
        if (word == "li") {
            paragraph.leftIndent = ClampParameter(parameter, -kMaxTwips, kMaxTwips);
            return true;
        }
        if (word == "ls") {
            const auto known = m_overrides.find(parameter);
            paragraph.list = known != m_overrides.end() ? known->second : ListKind::Bullet;
            return true;
        }
        if (word == "lquote")
            textUnit(u'\u2018');
        else if (word == "ldblquote")
            textUnit(u'\u201C');
        else
            return false;
        return true;
    case 'm':
        if (word == "mac") {
            m_codePage = 10000;
            return true;
        }
        return false;
    case 'n':
        if (word == "nestcell") {
            ++m_cellsEnded;
            return true;
        }
        if (word == "nestrow") {
            endParagraph();
            return true;
        }
        return false;
    case 'p':
        if (word == "par") {
            endParagraph();
            return true;
        }
        if (word == "pard") {
            paragraph = ParagraphState();
            return true;
        }
        if (word == "plain") {
            chars = CharState();
            return format();
        }
        if (word == "page") {
            endParagraph();
            return true;
        }
        if (word == "pc")
            m_codePage = 437;
        else if (word == "pca")
            m_codePage = 850;
        else
            return false;
        return true;
    case 'q':
        if (word == "ql")
            paragraph.alignment = Qt::AlignLeft;
        else if (word == "qc")
            paragraph.alignment = Qt::AlignHCenter;
        else if (word == "qr")
            paragraph.alignment = Qt::AlignRight;
        else if (word == "qj" || word == "qd")
            paragraph.alignment = Qt::AlignJustify;
        else if (word == "qmspace")
            textUnit(u'\u2005');
        else
            return false;
        return true;
    case 'r':
        if (word == "row") {
            endParagraph();
            return true;
        }
        if (word == "ri") {
            paragraph.rightIndent = ClampParameter(parameter, -kMaxTwips, kMaxTwips);
            return true;
        }
        if (word == "rquote")
            textUnit(u'\u2019');
        else if (word == "rdblquote")
            textUnit(u'\u201D');
        else if (word == "rtf")
            ;
        else
            return false;
        return true;
    case 's':
        if (word == "strike" || word == "striked") {
            chars.strike = on;
            return format();
        }
        if (word == "sect") {
            endParagraph();
            return true;
        }
        return false;
    case 't':
        if (word == "tab") {
            textUnit(u'\t');
            return true;
        }
        return false;
    case 'u':
        if (word == "u") {
            // A signed 16-bit number; the characters after it stand in for readers without
            // Unicode and are skipped.
            int unit = parameter < 0 ? parameter + 65536 : parameter;
            if (unit >= 0 && unit <= 0xFFFF && unit != 0)
                textUnit(char16_t(unit));
            m_fallbackLeft = g.unicodeSkip;
            return true;
        }
        if (word == "uc") {
            g.unicodeSkip = ClampParameter(parameter, 0, 16);
            return true;
        }
        if (word == "ulnone") {
            chars.underline = false;
            return format();
        }
        if (word.startsWith("ul") && word != "ulc") {
            chars.underline = on;
            return format();
        }
        return false;
    default:
        return false;
    }
}

void Reader::textByte(char byte)
{
    textBytes(&byte, 1);
}

void Reader::textBytes(const char* bytes, qsizetype count)
{
    switch (group().destination) {
    case Destination::Text:
        startRun();
        separateCell();
        m_bytes.append(bytes, count);
        m_paragraphHasText = true;
        return;
    case Destination::FontTable:
        for (qsizetype i = 0; i < count; ++i) {
            if (bytes[i] == ';')
                commitFont();
            else
                m_fontName.append(bytes[i]);
        }
        return;
    case Destination::ColourTable:
        for (qsizetype i = 0; i < count; ++i)
            if (bytes[i] == ';')
                commitColour();
        return;
    default:
        return;
    }
}

void Reader::textUnit(char16_t unit)
{
    if (group().destination != Destination::Text)
        return;
    startRun();
    separateCell();
    flushBytes();
    m_runText.append(QChar(unit));
    m_paragraphHasText = true;
}

// Text goes on in the format now in force; a new format ends the run before it.
void Reader::startRun()
{
    m_lastParagraph = group().paragraph;
    if (m_formatChecked)
        return;
    m_formatChecked = true;
    const CharState& now = group().chars;
    if (now == m_runFormat)
        return;
    flushRun();
    m_runFormat = now;
}

// The tabs between cells come with the next cell's text, so a row ends without one.
void Reader::separateCell()
{
    if (m_cellsEnded == 0)
        return;
    flushBytes();
    m_runText.append(QString(m_cellsEnded, u'\t'));
    m_cellsEnded = 0;
}

void Reader::flushBytes()
{
    if (m_bytes.isEmpty())
        return;
    m_runText.append(decode(m_bytes, codePageOf(m_runFormat.font)));
    m_bytes.clear();
}

void Reader::flushRun()
{
    flushBytes();
    if (m_runText.isEmpty())
        return;
    ensureBlock();
    m_cursor.insertText(m_runText, charFormat(m_runFormat));
    m_runText.clear();
}

void Reader::ensureBlock()
{
    if (!m_blockPending)
        return;
    m_blockPending = false;
    m_cursor.insertBlock(QTextBlockFormat(), charFormat(group().chars));
}

void Reader::endParagraph()
{
    m_cellsEnded = 0;
    flushRun();
    ensureBlock();
    // An empty paragraph takes the size of the format in force, as its mark does.
    if (!m_paragraphHasText)
        m_cursor.setBlockCharFormat(charFormat(group().chars));
    applyParagraph(group().paragraph);
    m_blockPending = true;
    m_paragraphHasText = false;
}

void Reader::applyParagraph(const ParagraphState& paragraph)
{
    QTextBlockFormat format;
    format.setAlignment(paragraph.alignment);
    if (paragraph.list == ListKind::None) {
        if (paragraph.leftIndent != 0)
            format.setLeftMargin(TwipsToPixels(paragraph.leftIndent));
        if (paragraph.firstIndent != 0)
            format.setTextIndent(TwipsToPixels(paragraph.firstIndent));
        if (paragraph.rightIndent != 0)
            format.setRightMargin(TwipsToPixels(paragraph.rightIndent));
        m_cursor.setBlockFormat(format);
        m_list = nullptr;
        return;
    }
    m_cursor.setBlockFormat(format);
    const int block = m_cursor.blockNumber();
    // Neighbouring paragraphs of one kind make one list.
    if (m_list && m_listKindInUse == paragraph.list && m_listBlock == block - 1) {
        m_list->add(m_cursor.block());
    } else {
        QTextListFormat list;
        list.setStyle(StyleOf(paragraph.list));
        list.setIndent(1);
        m_list = m_cursor.createList(list);
        m_listKindInUse = paragraph.list;
    }
    m_listBlock = block;
}

void Reader::finish()
{
    flushRun();
    // The last paragraph may end without "\par"; an ended one leaves no empty paragraph after
    // it, so a document read and written again keeps its number of paragraphs.
    if (!m_blockPending && m_paragraphHasText)
        applyParagraph(m_lastParagraph);
}

void Reader::commitFont()
{
    if (m_fontNumber >= 0) {
        FontEntry entry;
        const int codePage = m_fontCodePage != 0 ? m_fontCodePage : m_codePage;
        entry.name = decode(m_fontName, codePage).trimmed();
        entry.codePage = m_fontCodePage;
        if (!entry.name.isEmpty() || !m_fonts.count(m_fontNumber))
            m_fonts[m_fontNumber] = entry;
    }
    m_fontNumber = -1;
    m_fontName.clear();
    m_fontCodePage = 0;
    m_formats.clear();
}

void Reader::commitColour()
{
    // An entry with no values is the automatic colour.
    m_colours.push_back(m_colourGiven ? QColor(m_red, m_green, m_blue) : QColor());
    m_red = m_green = m_blue = 0;
    m_colourGiven = false;
    m_formats.clear();
}

int Reader::codePageOf(int font) const
{
    const auto entry = m_fonts.find(font >= 0 ? font : m_defaultFont);
    if (entry != m_fonts.end() && entry->second.codePage != 0)
        return entry->second.codePage;
    return m_codePage;
}

QString Reader::decode(QByteArrayView bytes, int codePage)
{
    const bool ascii =
        std::all_of(bytes.begin(), bytes.end(), [](char c) { return (unsigned char)c < 0x80; });
    if (ascii)
        return QString::fromLatin1(bytes);
    if (codePage == 1251)
        return FromCp1251(bytes);
    if (codePage == 65001)
        return QString::fromUtf8(bytes);
    auto& decoder = m_decoders[codePage];
    if (!decoder) {
        const QByteArray name = codePage == 10000 ? QByteArray("macintosh")
                                : codePage == 437 ? QByteArray("IBM437")
                                : codePage == 850 ? QByteArray("IBM850")
                                : codePage == 866 ? QByteArray("IBM866")
                                                  : "windows-" + QByteArray::number(codePage);
        decoder =
            std::make_unique<QStringDecoder>(name.constData(), QStringDecoder::Flag::Stateless);
    }
    if (!decoder->isValid())
        return QString::fromLatin1(bytes); // a code page nobody knows: the bytes as they are
    return decoder->decode(bytes);
}

QTextCharFormat Reader::charFormat(const CharState& state)
{
    for (const auto& [known, format] : m_formats)
        if (known == state)
            return format;
    QTextCharFormat format;
    const auto font = m_fonts.find(state.font >= 0 ? state.font : m_defaultFont);
    if (font != m_fonts.end() && !font->second.name.isEmpty())
        format.setFontFamilies({font->second.name});
    format.setFontPointSize(state.halfPoints / 2.0);
    format.setFontWeight(state.bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(state.italic);
    format.setFontUnderline(state.underline);
    format.setFontStrikeOut(state.strike);
    if (state.colour > 0 && size_t(state.colour) < m_colours.size() &&
        m_colours[size_t(state.colour)].isValid())
        format.setForeground(m_colours[size_t(state.colour)]);
    if (state.background > 0 && size_t(state.background) < m_colours.size() &&
        m_colours[size_t(state.background)].isValid())
        format.setBackground(m_colours[size_t(state.background)]);
    if (m_formats.size() >= 64)
        m_formats.clear();
    m_formats.emplace_back(state, format);
    return format;
}

} // namespace

bool IsRtf(QByteArrayView data)
{
    qsizetype at = 0;
    while (at < data.size() && (data[at] == ' ' || data[at] == '\r' || data[at] == '\n'))
        ++at;
    return data.sliced(at).startsWith("{\\rtf");
}

void Read(QByteArrayView data, QTextDocument* document)
{
    const bool undo = document->isUndoRedoEnabled();
    document->setUndoRedoEnabled(false);
    document->clear();
    if (IsRtf(data)) {
        Reader reader(data, document);
        reader.run();
    } else {
        document->setPlainText(DecodeText(data.toByteArray()));
    }
    document->setUndoRedoEnabled(undo);
}

} // namespace rtf
