/*
 * Turns RTF bytes into paragraphs of formatted runs in a single forward pass. The main loop splits
 * the input into braces, control sequences and plain bytes: braces save and restore the group
 * state, control words are looked up in a table and change that state, and bytes are decoded with
 * the code page in force. Whatever becomes text passes through one function, which starts a new
 * run when the format changes and enforces the text limit. Font and colour tables are collected as
 * they go by, so they must come before the text that uses them.
 */
#include "net/RtfReader.h"

#include "platform/TextCodec.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <unordered_map>

namespace kv {
namespace {

// Where the bytes of the current group go. It is part of the group state, so nested groups inherit
// it and the closing brace restores the outer one.
enum class Destination
{
    Text,
    FontTable,
    ColorTable,
    Skip
};

// Meanings of control words after lookup. Several spellings may share one value, so the switch
// statements below handle a meaning once.
enum class Word
{
    Unknown,
    // destinations
    FontTable,
    ColorTable,
    SkippedDestination,
    // tables and document
    Font,
    DefaultFont,
    FontCharset,
    FontCodePage,
    AnsiCodePage,
    Red,
    Green,
    Blue,
    // text
    Paragraph,
    Row,
    Line,
    Tab,
    Cell,
    Unicode,
    UnicodeSkip,
    Binary,
    Symbol,
    // formatting
    ParagraphDefault,
    Plain,
    AlignLeft,
    AlignCenter,
    AlignRight,
    AlignJustify,
    Bold,
    Italic,
    Underline,
    NoUnderline,
    FontSize,
    Color,
    Background
};

struct WordInfo
{
    Word word = Word::Unknown;
    char16_t symbol = 0; // for Word::Symbol
};

// The lookup is case-sensitive. The keys are views of string literals, which live as long as the
// program, so the map owns no text.
const std::unordered_map<std::string_view, WordInfo>& words()
{
    // Built once, on the first call, and only read afterwards.
    static const std::unordered_map<std::string_view, WordInfo> table = [] {
        std::unordered_map<std::string_view, WordInfo> map{
            {"fonttbl", {Word::FontTable}},
            {"colortbl", {Word::ColorTable}},
            {"f", {Word::Font}},
            {"deff", {Word::DefaultFont}},
            {"fcharset", {Word::FontCharset}},
            {"cpg", {Word::FontCodePage}},
            {"ansicpg", {Word::AnsiCodePage}},
            {"red", {Word::Red}},
            {"green", {Word::Green}},
            {"blue", {Word::Blue}},
            {"par", {Word::Paragraph}},
            {"row", {Word::Row}},
            {"line", {Word::Line}},
            {"tab", {Word::Tab}},
            {"cell", {Word::Cell}},
            {"u", {Word::Unicode}},
            {"uc", {Word::UnicodeSkip}},
            {"bin", {Word::Binary}},
            {"emdash", {Word::Symbol, u'\u2014'}},
            {"endash", {Word::Symbol, u'\u2013'}},
            {"emspace", {Word::Symbol, u'\u2003'}},
            {"enspace", {Word::Symbol, u'\u2002'}},
            {"qmspace", {Word::Symbol, u'\u2005'}},
            {"bullet", {Word::Symbol, u'\u2022'}},
            {"lquote", {Word::Symbol, u'\u2018'}},
            {"rquote", {Word::Symbol, u'\u2019'}},
            {"ldblquote", {Word::Symbol, u'\u201C'}},
            {"rdblquote", {Word::Symbol, u'\u201D'}},
            {"pard", {Word::ParagraphDefault}},
            {"plain", {Word::Plain}},
            {"ql", {Word::AlignLeft}},
            {"qc", {Word::AlignCenter}},
            {"qr", {Word::AlignRight}},
            {"qj", {Word::AlignJustify}},
            {"b", {Word::Bold}},
            {"i", {Word::Italic}},
            {"ulnone", {Word::NoUnderline}},
            {"fs", {Word::FontSize}},
            {"cf", {Word::Color}},
            {"highlight", {Word::Background}},
            {"cb", {Word::Background}},
            {"chcbpat", {Word::Background}},
        };
        // Every kind of underline is shown as the plain one (\ulc is its colour, not one).
        for (const std::string_view underline :
             {"ul", "uld", "uldash", "uldashd", "uldashdd", "uldb", "ulhwave", "ulldash", "ulth",
              "ulthd", "ulthdash", "ulthdashd", "ulthdashdd", "ulthldash", "ululdbwave", "ulw",
              "ulwave"})
            map.emplace(underline, WordInfo{Word::Underline});
        // Groups whose content is not text of the document.
        for (const std::string_view skipped :
             {"stylesheet", "info",         "pict",      "object",
              "objdata",    "header",       "headerl",   "headerr",
              "headerf",    "footer",       "footerl",   "footerr",
              "footerf",    "footnote",     "fldinst",   "annotation",
              "atnid",      "atnauthor",    "atrfstart", "atrfend",
              "xe",         "tc",           "txe",       "rxe",
              "bkmkstart",  "bkmkend",      "themedata", "colorschememapping",
              "datastore",  "latentstyles", "listtable", "listoverridetable",
              "revtbl",     "rsidtbl",      "generator", "xmlnstbl",
              "nonshppict", "shppict",      "shp",       "shpinst",
              "sp",         "sn",           "sv",        "do",
              "template",   "filetbl",      "pgdsctbl",  "userprops",
              "docvar",     "fchars",       "lchars",    "pnseclvl",
              "private",    "picprop",      "blipuid",   "mmathPr",
              "ftnsep",     "ftnsepc",      "ftncn",     "aftnsep",
              "aftnsepc",   "aftncn"})
            map.emplace(skipped, WordInfo{Word::SkippedDestination});
        return map;
    }();
    return table;
}

// An entry of the font table, kept under its \fN number.
struct Font
{
    QString family;
    std::optional<CodePage> page; // none: the document's code page
};

// Everything a group can change without affecting what follows its closing brace: '{' pushes a
// copy, '}' brings it back. Values that must outlive a group, such as the default font, the
// document's code page and both tables, are members of Reader instead.
struct GroupState
{
    RtfCharFormat format; // fontFamily left empty: resolved from fontNumber when text is made
    int fontNumber = -1;  // -1: the default font
    RtfAlignment alignment = RtfAlignment::Left;
    Destination destination = Destination::Text;
    int unicodeSkip = 1;
};

// Numbers in control words are at most this large in magnitude; longer digit strings are
// read to their end and saturate, so no arithmetic can overflow.
constexpr qint64 kMaxParameter = 1'000'000'000;
// A longer run of letters is still consumed whole, but is treated as an unknown word without a
// lookup.
constexpr qsizetype kMaxWordLength = 32;
// Once the table is full, new numbers are not stored; text using them gets an empty family and the
// document's code page.
constexpr size_t kMaxFonts = 1000;
constexpr size_t kMaxColors = 1000;
constexpr int kMaxUnicodeSkip = 16;
// Counted in raw bytes, before decoding; the rest of a longer name is dropped.
constexpr qsizetype kMaxFontNameBytes = 128;

// Any number but 866 gives Windows-1251, including the 0 that stands for a missing parameter:
// \ansicpg1252 is read as 1251.
CodePage pageOfCodePage(qint64 codePage)
{
    return codePage == 866 ? CodePage::Dos866 : CodePage::Windows1251;
}

// No value means that the charset does not decide, and the font then follows the document's code
// page.
std::optional<CodePage> pageOfCharset(qint64 charset)
{
    switch (charset) {
    case 204: // RUSSIAN_CHARSET
        return CodePage::Windows1251;
    case 255: // OEM_CHARSET, the DOS code page of a Russian system
        return CodePage::Dos866;
    default:
        return std::nullopt;
    }
}

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Returns -1 for anything that is not a hex digit, which ends the digit loop of \'xx.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Holds the whole state of one parse. An object serves one read() only, since that moves the
// document out, and the bytes must outlive it because they are viewed, not copied.
class Reader
{
public:
    // Input over the limit is cut before parsing, so the scanning code needs to check only against
    // the size of m_in.
    explicit Reader(QByteArrayView bytes) : m_in(bytes.first(std::min(bytes.size(), kMaxRtfInput)))
    {
        m_document.truncated = bytes.size() > kMaxRtfInput;
    }

    RtfDocument read()
    {
        // Each branch moves m_pos forward by at least one byte, which guarantees that the loop
        // ends. m_done stops it early, at the end of the document's group or when a limit is
        // reached.
        while (m_pos < m_in.size() && !m_done) {
            const char c = m_in[m_pos];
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
                controlSequence();
                break;
            case '\r':
            case '\n':
                ++m_pos; // line ends of the file are not text
                break;
            default:
                plainText();
                break;
            }
        }
        // A file that ends inside its groups keeps the text read so far.
        finishParagraph(false);
        return std::move(m_document);
    }

private:
    // Checked before words and text take effect. Braces and \bin are handled regardless, or the
    // reader would lose its place inside a skipped group.
    bool skipping() const { return m_droppedDepth > 0 || m_state.destination == Destination::Skip; }

    void openGroup()
    {
        m_pendingSkip = 0;
        m_runValid = false;
        // With 64 groups on the stack the next one is only counted, not pushed. The count lets
        // closeGroup() pair each dropped brace with its own opening, so the stack stays in step
        // with the kept groups.
        if (m_droppedDepth > 0 || m_stack.size() >= size_t(kMaxRtfGroupDepth)) {
            ++m_droppedDepth;
            m_document.truncated = true;
            return;
        }
        m_stack.push_back(m_state);
    }

    void closeGroup()
    {
        m_pendingSkip = 0;
        m_runValid = false;
        if (m_droppedDepth > 0) {
            --m_droppedDepth;
            return;
        }
        if (m_stack.empty())
            return; // a stray brace before the document
        // Saves an entry whose name lacks the closing ';'. This must happen before the state is
        // restored, since the destination is read from the inner group. After a ';' there is no
        // open entry and the call does nothing.
        if (m_state.destination == Destination::FontTable)
            commitFont();
        if (m_stack.size() == 1) {
            // The document's group ends: the last paragraph takes its properties from inside,
            // and whatever follows the group is not part of the document.
            finishParagraph(false);
            m_done = true;
        }
        m_state = m_stack.back();
        m_stack.pop_back();
    }

    // Reads the optional number after a control word. Without digits it returns 0 and sets
    // hasParameter to false, so callers can tell \b from \b0.
    qint64 readParameter(bool& hasParameter)
    {
        bool negative = false;
        // A minus belongs to the number only when a digit follows; otherwise it stays in the input
        // as text.
        if (m_pos + 1 < m_in.size() && m_in[m_pos] == '-' && isDigit(m_in[m_pos + 1])) {
            negative = true;
            ++m_pos;
        }
        qint64 value = 0;
        hasParameter = false;
        while (m_pos < m_in.size() && isDigit(m_in[m_pos])) {
            hasParameter = true;
            // Clamping at every digit keeps the product near 10^10 at most, well inside qint64,
            // while the loop still consumes all the digits.
            value = std::min(kMaxParameter, value * 10 + (m_in[m_pos] - '0'));
            ++m_pos;
        }
        return negative ? -value : value;
    }

    // Called with m_pos just after the backslash. A letter starts a control word with an optional
    // number; any other character is a control symbol of its own.
    void controlSequence()
    {
        if (m_pos >= m_in.size())
            return;
        const char first = m_in[m_pos];
        if (!isLetter(first)) {
            ++m_pos;
            controlSymbol(first);
            return;
        }
        const qsizetype start = m_pos;
        while (m_pos < m_in.size() && isLetter(m_in[m_pos]))
            ++m_pos;
        const qsizetype length = m_pos - start;
        bool hasParameter = false;
        const qint64 parameter = readParameter(hasParameter);
        // Only one space is taken, so a second one is text. For \bin this also places m_pos on the
        // first raw byte.
        if (m_pos < m_in.size() && m_in[m_pos] == ' ')
            ++m_pos; // the delimiter belongs to the control word
        WordInfo info;
        // The view points into the input, so the lookup copies nothing.
        if (length <= kMaxWordLength) {
            const auto found = words().find(std::string_view(m_in.data() + start, size_t(length)));
            if (found != words().end())
                info = found->second;
        }
        controlWord(info, hasParameter, parameter);
    }

    void controlSymbol(char symbol)
    {
        // Handled ahead of the fallback check below because textByte() does its own counting;
        // checking here too would count the byte twice. Example: \'cf gives 12 * 16 + 15 = 207,
        // which is a capital Cyrillic letter in Windows-1251.
        if (symbol == '\'') {
            int value = 0;
            int digits = 0;
            while (digits < 2 && m_pos < m_in.size() && hexValue(m_in[m_pos]) >= 0) {
                value = value * 16 + hexValue(m_in[m_pos]);
                ++m_pos;
                ++digits;
            }
            // With fewer than two hex digits nothing is produced, though a digit already read
            // stays consumed.
            if (digits == 2)
                textByte(static_cast<unsigned char>(value));
            return;
        }
        // Any other control symbol counts as one fallback item and loses its effect.
        if (m_pendingSkip > 0) {
            --m_pendingSkip;
            return;
        }
        switch (symbol) {
        // Escaped characters take the byte path, so they can also become part of a font name.
        case '\\':
        case '{':
        case '}':
            textByte(static_cast<unsigned char>(symbol));
            break;
        // These symbols name fixed Unicode characters and bypass the code page.
        case '~':
            character(u'\u00A0');
            break;
        case '-':
            character(u'\u00AD');
            break;
        case '_':
            character(u'\u2011');
            break;
        case '*':
            // A destination the reader may not know: never text.
            m_state.destination = Destination::Skip;
            break;
        // A backslash before a line end means \par. With CR LF the CR ends the paragraph and the
        // main loop ignores the LF, so only one paragraph results.
        case '\r':
        case '\n':
            if (!skipping() && m_state.destination == Destination::Text)
                endParagraph();
            break;
        default:
            break;
        }
    }

    void controlWord(const WordInfo& info, bool hasParameter, qint64 parameter)
    {
        // Comes before the fallback and skipping checks, because the raw bytes must be jumped over
        // even where nothing is kept.
        if (info.word == Word::Binary) {
            // Raw bytes follow, braces and backslashes among them: never read as text.
            const qsizetype length = std::max<qint64>(0, parameter);
            // Limited to what is left, so a length larger than the file moves to its end and not
            // past it.
            m_pos += std::min(length, m_in.size() - m_pos);
            // The word and its data together are one fallback item.
            if (m_pendingSkip > 0)
                --m_pendingSkip;
            return;
        }
        if (m_pendingSkip > 0) {
            --m_pendingSkip;
            return;
        }
        if (skipping())
            return;
        // Any word may change the format or the font, so the next character must compare formats
        // again. If nothing changed, it simply continues the same run.
        m_runValid = false;
        // For switches such as \b: a bare word turns the property on and \b0 turns it off. Words
        // with a real number use parameter, which is 0 when missing.
        const qint64 value = hasParameter ? parameter : 1;
        // Inside the tables the same words mean something else: \f1 opens an entry there, while in
        // text it selects the font.
        switch (m_state.destination) {
        case Destination::FontTable:
            fontTableWord(info.word, parameter);
            return;
        case Destination::ColorTable:
            colorTableWord(info.word, parameter);
            return;
        default:
            break;
        }
        switch (info.word) {
        case Word::FontTable:
            m_state.destination = Destination::FontTable;
            m_fontNumber.reset();
            break;
        case Word::ColorTable:
            m_state.destination = Destination::ColorTable;
            // A later colour table replaces the earlier one. Formats already made keep their
            // colours, because they hold values and not indexes.
            m_colors.clear();
            m_colorStarted = false;
            m_color = {};
            break;
        case Word::SkippedDestination:
            m_state.destination = Destination::Skip;
            break;
        case Word::Font:
            // Negative numbers become 0, which keeps -1 free to mean the default font.
            m_state.fontNumber = int(std::max<qint64>(0, parameter));
            break;
        case Word::DefaultFont:
            m_defaultFont = int(std::max<qint64>(0, parameter));
            break;
        case Word::AnsiCodePage:
            m_documentPage = pageOfCodePage(parameter);
            break;
        // Table rows become paragraphs and each \cell a tab, so a row of cells a and b reads as
        // "a", tab, "b", tab.
        case Word::Paragraph:
        case Word::Row:
            endParagraph();
            break;
        case Word::Line:
            character(u'\u2028');
            break;
        case Word::Tab:
        case Word::Cell:
            character(u'\t');
            break;
        case Word::Symbol:
            character(info.symbol);
            break;
        case Word::Unicode: {
            // Values above 32767 are written as negative 16-bit numbers.
            const qint64 code = parameter < 0 ? parameter + 65536 : parameter;
            character(code >= 0 && code <= 0xFFFF ? char16_t(code) : u'\uFFFD');
            m_pendingSkip = m_state.unicodeSkip;
            break;
        }
        case Word::UnicodeSkip:
            m_state.unicodeSkip = int(std::clamp<qint64>(parameter, 0, kMaxUnicodeSkip));
            break;
        // Alignment is the only paragraph property kept, so it is all there is to reset.
        case Word::ParagraphDefault:
            m_state.alignment = RtfAlignment::Left;
            break;
        case Word::Plain:
            m_state.format = RtfCharFormat{};
            m_state.fontNumber = -1;
            break;
        case Word::AlignLeft:
            m_state.alignment = RtfAlignment::Left;
            break;
        case Word::AlignCenter:
            m_state.alignment = RtfAlignment::Center;
            break;
        case Word::AlignRight:
            m_state.alignment = RtfAlignment::Right;
            break;
        case Word::AlignJustify:
            m_state.alignment = RtfAlignment::Justify;
            break;
        case Word::Bold:
            m_state.format.bold = value != 0;
            break;
        case Word::Italic:
            m_state.format.italic = value != 0;
            break;
        case Word::Underline:
            m_state.format.underline = value != 0;
            break;
        case Word::NoUnderline:
            m_state.format.underline = false;
            break;
        case Word::FontSize:
            // Half points: \fs28 is 14 pt. A missing, zero or negative size gives the default 24,
            // and others are held between 2 and 1000, so \fs1 becomes 2.
            m_state.format.halfPoints =
                hasParameter && parameter > 0 ? int(std::clamp<qint64>(parameter, 2, 1000)) : 24;
            break;
        case Word::Color:
            // The index is resolved here, not when text is made, so the colour table must already
            // have been read.
            m_state.format.color = colorAt(parameter);
            break;
        case Word::Background:
            m_state.format.background = colorAt(parameter);
            break;
        default:
            break;
        }
    }

    // Handles words inside the font table; those without a case are ignored.
    void fontTableWord(Word word, qint64 parameter)
    {
        switch (word) {
        case Word::Font:
            // A new \fN also closes an entry that had no ';', before its name and page are
            // overwritten.
            commitFont();
            m_fontNumber = int(std::max<qint64>(0, parameter));
            m_fontName.clear();
            m_font = Font{};
            break;
        // \fcharset and \cpg write the same field, so the later one wins.
        case Word::FontCharset:
            m_font.page = pageOfCharset(parameter);
            break;
        case Word::FontCodePage:
            m_font.page = pageOfCodePage(parameter);
            break;
        default:
            break;
        }
    }

    // Stores the open font entry, if there is one, and closes it. Repeated calls are harmless,
    // which lets ';', a new \fN and a closing brace all call it.
    void commitFont()
    {
        if (!m_fontNumber)
            return;
        // When the table is full, a number already present may still be replaced, as that does not
        // make it grow.
        if (m_fonts.size() < kMaxFonts || m_fonts.count(*m_fontNumber) > 0) {
            // The name is decoded only now, when the entry's charset is known; an entry without
            // one uses the document's code page as known so far.
            m_font.family = decodeText(m_fontName, m_font.page.value_or(m_documentPage)).trimmed();
            m_fonts[*m_fontNumber] = m_font;
        }
        m_fontNumber.reset();
    }

    void colorTableWord(Word word, qint64 parameter)
    {
        // Clamped before narrowing to 8 bits: 300 becomes 255, where a plain cast would give 44.
        const auto component = quint8(std::clamp<qint64>(parameter, 0, 255));
        switch (word) {
        case Word::Red:
            m_color.red = component;
            break;
        case Word::Green:
            m_color.green = component;
            break;
        case Word::Blue:
            m_color.blue = component;
            break;
        default:
            return;
        }
        // Marks the entry as a real colour, so \red0 alone gives black, while an entry with no
        // components stays automatic.
        m_colorStarted = true;
    }

    std::optional<RtfColor> colorAt(qint64 index) const
    {
        // Entry 0 (or a missing one) is the automatic colour.
        if (index <= 0 || index >= qint64(m_colors.size()))
            return std::nullopt;
        // The entry may itself be empty, which also means the automatic colour.
        return m_colors[size_t(index)];
    }

    // Bytes between control sequences.
    void plainText()
    {
        const qsizetype start = m_pos;
        while (m_pos < m_in.size()) {
            const char c = m_in[m_pos];
            if (c == '{' || c == '}' || c == '\\' || c == '\r' || c == '\n')
                break;
            ++m_pos;
        }
        // m_pos is already past the whole stretch, so reaching a limit in the middle drops the
        // rest of it.
        for (qsizetype at = start; at < m_pos && !m_done; ++at)
            textByte(static_cast<unsigned char>(m_in[at]));
    }

    // Sends one byte to its destination: a font name, the colour table or, once decoded, the text.
    // Both plain bytes and \'xx come here.
    void textByte(unsigned char byte)
    {
        // Each byte is one fallback item, whatever the destination.
        if (m_pendingSkip > 0) {
            --m_pendingSkip;
            return;
        }
        // An empty stack means that no group has been opened yet; bytes before the document are
        // not text.
        if (skipping() || m_stack.empty())
            return;
        switch (m_state.destination) {
        case Destination::FontTable:
            if (byte == ';')
                commitFont();
            else if (m_fontNumber && m_fontName.size() < kMaxFontNameBytes)
                m_fontName += char(byte);
            return;
        case Destination::ColorTable:
            // The ';' ends an entry. For "{\colortbl;\red255\green0\blue0;}" the first one stores
            // an empty entry 0 and the second stores red as entry 1, so \cf1 gives red.
            if (byte == ';' && m_colors.size() < kMaxColors) {
                m_colors.push_back(m_colorStarted ? std::optional(m_color) : std::nullopt);
                m_color = {};
                m_colorStarted = false;
            }
            return;
        default:
            break;
        }
        character(codePageTable(currentPage())[byte]);
    }

    // Returns null when the number is not in the table. The pointer refers into m_fonts and is
    // meant for immediate use.
    const Font* currentFont() const
    {
        const int number = m_state.fontNumber >= 0 ? m_state.fontNumber : m_defaultFont;
        const auto found = m_fonts.find(number);
        return found == m_fonts.end() ? nullptr : &found->second;
    }

    // The font's own page goes first, then the document's, so one document can mix Windows-1251
    // and DOS 866 text.
    CodePage currentPage() const
    {
        const Font* font = currentFont();
        return font && font->page ? *font->page : m_documentPage;
    }

    // Counts a run or paragraph about to be made. At the limit it marks the document truncated and
    // stops the main loop, and the caller must then add nothing.
    bool roomForPiece()
    {
        if (m_pieces >= kMaxRtfPieces) {
            m_document.truncated = true;
            m_done = true;
            return false;
        }
        ++m_pieces;
        return true;
    }

    // Appends one UTF-16 unit to the open paragraph. Control symbols and words call it directly,
    // so it repeats the destination checks of textByte().
    void character(char16_t c)
    {
        if (skipping() || m_stack.empty() || m_state.destination != Destination::Text)
            return;
        // Control characters (from bytes or \uN) are not text; a line end would split the
        // paragraph behind the reader's back.
        if (c < 0x20 && c != u'\t')
            return;
        if (m_characters >= kMaxRtfText) {
            m_document.truncated = true;
            m_done = true;
            return;
        }
        // The format is built and compared only after something may have changed it; for other
        // characters the last run is known to fit.
        if (!m_runValid) {
            RtfCharFormat format = m_state.format;
            if (const Font* font = currentFont())
                format.fontFamily = font->family;
            // Compares formats and not group borders, so "{\b a}{\b b}" gives a single bold run
            // "ab".
            if (m_paragraph.runs.empty() || !(m_paragraph.runs.back().format == format)) {
                if (!roomForPiece())
                    return;
                m_paragraph.runs.push_back(RtfRun{{}, std::move(format)});
            }
            m_runValid = true;
        }
        m_paragraph.runs.back().text += QChar(c);
        ++m_characters;
    }

    void endParagraph()
    {
        if (m_done)
            return;
        finishParagraph(true);
    }

    // keepEmpty: a paragraph ended by \par counts even without text; the one open at the end
    // of the document only when it has text.
    void finishParagraph(bool keepEmpty)
    {
        m_runValid = false;
        // Also makes the final call in read() do nothing when closeGroup() has already finished
        // the last paragraph.
        if (!keepEmpty && m_paragraph.runs.empty())
            return;
        // Only paragraphs ended explicitly are charged to the limit. The last open one is added
        // without a check, so text already made is kept when the limit has stopped the reader.
        if (keepEmpty && !roomForPiece())
            return;
        // Alignment is taken when the paragraph ends, so \qc applies to the whole paragraph even
        // if it comes after some text. It then carries over to the next paragraph until it is
        // changed.
        m_paragraph.alignment = m_state.alignment;
        m_document.paragraphs.push_back(std::move(m_paragraph));
        // A moved-from paragraph has no dependable content, so a fresh one is assigned.
        m_paragraph = RtfParagraph{};
    }

    QByteArrayView m_in;
    qsizetype m_pos = 0;
    bool m_done = false;

    GroupState m_state;
    // Saved outer states, one for each open group; its size is the current depth without dropped
    // groups.
    std::vector<GroupState> m_stack;
    int m_droppedDepth = 0; // groups open beyond the depth bound
    int m_pendingSkip = 0;  // fallback characters of the last \uN still to skip

    CodePage m_documentPage = CodePage::Windows1251;
    int m_defaultFont = 0;
    std::map<int, Font> m_fonts;
    std::optional<int> m_fontNumber; // the font table entry being read
    Font m_font;
    QByteArray m_fontName;
    std::vector<std::optional<RtfColor>> m_colors;
    RtfColor m_color;
    bool m_colorStarted = false;

    RtfDocument m_document;
    RtfParagraph m_paragraph;
    bool m_runValid = false; // the paragraph's last run has the current format
    // UTF-16 units over the whole document, not per paragraph.
    qsizetype m_characters = 0;
    qsizetype m_pieces = 0;
};

} // namespace

// The reader is a temporary, so the bytes need to stay valid only during this call.
RtfDocument readRtf(QByteArrayView bytes)
{
    return Reader(bytes).read();
}

} // namespace kv
