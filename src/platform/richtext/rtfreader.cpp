#include "platform/richtext/rtfreader.h"

#include <QChar>
#include <algorithm>
#include <array>
#include <climits>
#include <string_view>
#include <utility>

namespace gpc {

enum class RtfReader::Keyword : std::uint8_t {
    Unknown,
    SkippedDestination,
    FontTable,
    UnicodePair,
    UnicodeDestination,
    Object,
    ObjectResult,
    Bin,
    // text
    Par,
    Line,
    Tab,
    Page,
    Sect,
    Cell,
    Row,
    EmDash,
    EnDash,
    Bullet,
    LeftQuote,
    RightQuote,
    LeftDoubleQuote,
    RightDoubleQuote,
    EmSpace,
    EnSpace,
    QuarterEmSpace,
    ZeroWidthBreak,
    ZeroWidthNoBreak,
    ZeroWidthJoiner,
    ZeroWidthNonJoiner,
    LeftToRightMark,
    RightToLeftMark,
    Unicode,
    UnicodeSkip,
    // character set
    Ansi,
    Mac,
    Pc,
    Pca,
    AnsiCodePage,
    DefaultFont,
    Font,
    FontCharset,
    FontCodePage,
    // character formatting
    Plain,
    Bold,
    Italic,
    Underline,
    UnderlineNone,
};

namespace {

using Keyword = RtfReader::Keyword;

struct KeywordEntry {
    std::string_view name;
    Keyword keyword;
};

// Control words the reader acts on. Destinations that carry no text to show are
// skipped with their whole group; every other control word is ignored, and the text of
// a group it starts is kept, as RTF asks of readers that do not know a word.
constexpr KeywordEntry kKeywords[] = {
    {"aftncn", Keyword::SkippedDestination},
    {"aftnsep", Keyword::SkippedDestination},
    {"aftnsepc", Keyword::SkippedDestination},
    {"annotation", Keyword::SkippedDestination},
    {"ansi", Keyword::Ansi},
    {"ansicpg", Keyword::AnsiCodePage},
    {"atnauthor", Keyword::SkippedDestination},
    {"atndate", Keyword::SkippedDestination},
    {"atnicn", Keyword::SkippedDestination},
    {"atnid", Keyword::SkippedDestination},
    {"atnparent", Keyword::SkippedDestination},
    {"atnref", Keyword::SkippedDestination},
    {"atntime", Keyword::SkippedDestination},
    {"atrfend", Keyword::SkippedDestination},
    {"atrfstart", Keyword::SkippedDestination},
    {"author", Keyword::SkippedDestination},
    {"b", Keyword::Bold},
    {"bin", Keyword::Bin},
    {"bkmkend", Keyword::SkippedDestination},
    {"bkmkstart", Keyword::SkippedDestination},
    {"blipuid", Keyword::SkippedDestination},
    {"bullet", Keyword::Bullet},
    {"buptim", Keyword::SkippedDestination},
    {"category", Keyword::SkippedDestination},
    {"cell", Keyword::Cell},
    {"colorschememapping", Keyword::SkippedDestination},
    {"colortbl", Keyword::SkippedDestination},
    {"comment", Keyword::SkippedDestination},
    {"company", Keyword::SkippedDestination},
    {"cpg", Keyword::FontCodePage},
    {"creatim", Keyword::SkippedDestination},
    {"datafield", Keyword::SkippedDestination},
    {"datastore", Keyword::SkippedDestination},
    {"defchp", Keyword::SkippedDestination},
    {"deff", Keyword::DefaultFont},
    {"defpap", Keyword::SkippedDestination},
    {"do", Keyword::SkippedDestination},
    {"doccomm", Keyword::SkippedDestination},
    {"docvar", Keyword::SkippedDestination},
    {"dptxbxtext", Keyword::SkippedDestination},
    {"ebcend", Keyword::SkippedDestination},
    {"ebcstart", Keyword::SkippedDestination},
    {"emdash", Keyword::EmDash},
    {"emspace", Keyword::EmSpace},
    {"endash", Keyword::EnDash},
    {"enspace", Keyword::EnSpace},
    {"f", Keyword::Font},
    {"factoidname", Keyword::SkippedDestination},
    {"falt", Keyword::SkippedDestination},
    {"fchars", Keyword::SkippedDestination},
    {"fcharset", Keyword::FontCharset},
    {"ffdeftext", Keyword::SkippedDestination},
    {"ffentrymcr", Keyword::SkippedDestination},
    {"ffexitmcr", Keyword::SkippedDestination},
    {"ffformat", Keyword::SkippedDestination},
    {"ffhelptext", Keyword::SkippedDestination},
    {"ffl", Keyword::SkippedDestination},
    {"ffname", Keyword::SkippedDestination},
    {"ffstattext", Keyword::SkippedDestination},
    {"filetbl", Keyword::SkippedDestination},
    {"fldinst", Keyword::SkippedDestination},
    {"fname", Keyword::SkippedDestination},
    {"fontemb", Keyword::SkippedDestination},
    {"fontfile", Keyword::SkippedDestination},
    {"fonttbl", Keyword::FontTable},
    {"footer", Keyword::SkippedDestination},
    {"footerf", Keyword::SkippedDestination},
    {"footerl", Keyword::SkippedDestination},
    {"footerr", Keyword::SkippedDestination},
    {"footnote", Keyword::SkippedDestination},
    {"formfield", Keyword::SkippedDestination},
    {"ftncn", Keyword::SkippedDestination},
    {"ftnsep", Keyword::SkippedDestination},
    {"ftnsepc", Keyword::SkippedDestination},
    {"generator", Keyword::SkippedDestination},
    {"gridtbl", Keyword::SkippedDestination},
    {"header", Keyword::SkippedDestination},
    {"headerf", Keyword::SkippedDestination},
    {"headerl", Keyword::SkippedDestination},
    {"headerr", Keyword::SkippedDestination},
    {"hlfr", Keyword::SkippedDestination},
    {"hlinkbase", Keyword::SkippedDestination},
    {"hlloc", Keyword::SkippedDestination},
    {"hlsrc", Keyword::SkippedDestination},
    {"hsv", Keyword::SkippedDestination},
    {"htmltag", Keyword::SkippedDestination},
    {"i", Keyword::Italic},
    {"info", Keyword::SkippedDestination},
    {"keycode", Keyword::SkippedDestination},
    {"keywords", Keyword::SkippedDestination},
    {"latentstyles", Keyword::SkippedDestination},
    {"lchars", Keyword::SkippedDestination},
    {"ldblquote", Keyword::LeftDoubleQuote},
    {"levelnumbers", Keyword::SkippedDestination},
    {"leveltext", Keyword::SkippedDestination},
    {"lfolevel", Keyword::SkippedDestination},
    {"line", Keyword::Line},
    {"linkval", Keyword::SkippedDestination},
    {"list", Keyword::SkippedDestination},
    {"listlevel", Keyword::SkippedDestination},
    {"listname", Keyword::SkippedDestination},
    {"listoverride", Keyword::SkippedDestination},
    {"listoverridetable", Keyword::SkippedDestination},
    {"listpicture", Keyword::SkippedDestination},
    {"liststylename", Keyword::SkippedDestination},
    {"listtable", Keyword::SkippedDestination},
    {"listtext", Keyword::SkippedDestination},
    {"lquote", Keyword::LeftQuote},
    {"lsdlockedexcept", Keyword::SkippedDestination},
    {"ltrmark", Keyword::LeftToRightMark},
    {"mac", Keyword::Mac},
    {"mailmerge", Keyword::SkippedDestination},
    {"manager", Keyword::SkippedDestination},
    {"mmathPict", Keyword::SkippedDestination},
    {"mmathPr", Keyword::SkippedDestination},
    {"nestcell", Keyword::Cell},
    {"nestrow", Keyword::Row},
    {"nesttableprops", Keyword::SkippedDestination},
    {"nextfile", Keyword::SkippedDestination},
    {"nonesttables", Keyword::SkippedDestination},
    {"nonshppict", Keyword::SkippedDestination},
    {"objalias", Keyword::SkippedDestination},
    {"objclass", Keyword::SkippedDestination},
    {"objdata", Keyword::SkippedDestination},
    {"object", Keyword::Object},
    {"objname", Keyword::SkippedDestination},
    {"objsect", Keyword::SkippedDestination},
    {"objtime", Keyword::SkippedDestination},
    {"oldcprops", Keyword::SkippedDestination},
    {"oldpprops", Keyword::SkippedDestination},
    {"oldsprops", Keyword::SkippedDestination},
    {"oldtprops", Keyword::SkippedDestination},
    {"oleclsid", Keyword::SkippedDestination},
    {"operator", Keyword::SkippedDestination},
    {"page", Keyword::Page},
    {"panose", Keyword::SkippedDestination},
    {"par", Keyword::Par},
    {"password", Keyword::SkippedDestination},
    {"passwordhash", Keyword::SkippedDestination},
    {"pc", Keyword::Pc},
    {"pca", Keyword::Pca},
    {"pgdsc", Keyword::SkippedDestination},
    {"pgdsctbl", Keyword::SkippedDestination},
    {"picprop", Keyword::SkippedDestination},
    {"pict", Keyword::SkippedDestination},
    {"plain", Keyword::Plain},
    {"pn", Keyword::SkippedDestination},
    {"pnseclvl", Keyword::SkippedDestination},
    {"pntext", Keyword::SkippedDestination},
    {"pntxta", Keyword::SkippedDestination},
    {"pntxtb", Keyword::SkippedDestination},
    {"printim", Keyword::SkippedDestination},
    {"private", Keyword::SkippedDestination},
    {"propname", Keyword::SkippedDestination},
    {"protend", Keyword::SkippedDestination},
    {"protstart", Keyword::SkippedDestination},
    {"protusertbl", Keyword::SkippedDestination},
    {"pxe", Keyword::SkippedDestination},
    {"qmspace", Keyword::QuarterEmSpace},
    {"rdblquote", Keyword::RightDoubleQuote},
    {"result", Keyword::ObjectResult},
    {"revtbl", Keyword::SkippedDestination},
    {"row", Keyword::Row},
    {"rquote", Keyword::RightQuote},
    {"rsidtbl", Keyword::SkippedDestination},
    {"rtlmark", Keyword::RightToLeftMark},
    {"rxe", Keyword::SkippedDestination},
    {"sect", Keyword::Sect},
    {"shpinst", Keyword::SkippedDestination},
    {"sn", Keyword::SkippedDestination},
    {"sp", Keyword::SkippedDestination},
    {"stylesheet", Keyword::SkippedDestination},
    {"subject", Keyword::SkippedDestination},
    {"sv", Keyword::SkippedDestination},
    {"svb", Keyword::SkippedDestination},
    {"tab", Keyword::Tab},
    {"tc", Keyword::SkippedDestination},
    {"tcn", Keyword::SkippedDestination},
    {"template", Keyword::SkippedDestination},
    {"themedata", Keyword::SkippedDestination},
    {"title", Keyword::SkippedDestination},
    {"txe", Keyword::SkippedDestination},
    {"u", Keyword::Unicode},
    {"uc", Keyword::UnicodeSkip},
    {"ud", Keyword::UnicodeDestination},
    {"ul", Keyword::Underline},
    {"uld", Keyword::Underline},
    {"uldash", Keyword::Underline},
    {"uldashd", Keyword::Underline},
    {"uldashdd", Keyword::Underline},
    {"uldb", Keyword::Underline},
    {"ulhwave", Keyword::Underline},
    {"ulldash", Keyword::Underline},
    {"ulnone", Keyword::UnderlineNone},
    {"ulth", Keyword::Underline},
    {"ulthd", Keyword::Underline},
    {"ulthdash", Keyword::Underline},
    {"ulthdashd", Keyword::Underline},
    {"ulthdashdd", Keyword::Underline},
    {"ulthldash", Keyword::Underline},
    {"ululdbwave", Keyword::Underline},
    {"ulw", Keyword::Underline},
    {"ulwave", Keyword::Underline},
    {"upr", Keyword::UnicodePair},
    {"userprops", Keyword::SkippedDestination},
    {"wgrffmtfilter", Keyword::SkippedDestination},
    {"windowcaption", Keyword::SkippedDestination},
    {"writereservation", Keyword::SkippedDestination},
    {"writereservhash", Keyword::SkippedDestination},
    {"xe", Keyword::SkippedDestination},
    {"xform", Keyword::SkippedDestination},
    {"xmlattrname", Keyword::SkippedDestination},
    {"xmlattrvalue", Keyword::SkippedDestination},
    {"xmlclose", Keyword::SkippedDestination},
    {"xmlname", Keyword::SkippedDestination},
    {"xmlnstbl", Keyword::SkippedDestination},
    {"xmlopen", Keyword::SkippedDestination},
    {"zwbo", Keyword::ZeroWidthBreak},
    {"zwj", Keyword::ZeroWidthJoiner},
    {"zwnbo", Keyword::ZeroWidthNoBreak},
    {"zwnj", Keyword::ZeroWidthNonJoiner},
};

// Kept in order so that a name cannot slip in twice.
static_assert(std::adjacent_find(std::begin(kKeywords), std::end(kKeywords),
                                 [](const KeywordEntry& a, const KeywordEntry& b) { return !(a.name < b.name); }) ==
              std::end(kKeywords));

// Control words are looked up in a hash table built at compile time: documents are
// mostly control words, and this lookup is the reader's hottest step.
constexpr std::uint32_t hashOf(std::string_view name)
{
    std::uint32_t hash = 2166136261u; // FNV-1a
    for (const char c : name) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash;
}

constexpr std::size_t kSlotCount = 1024; // a power of two, well above the number of keywords
static_assert(std::size(kKeywords) < 255 && std::size(kKeywords) * 3 < kSlotCount);

// Slot -> 1 + index into kKeywords; 0: empty. Open addressing with linear probing.
constexpr auto kSlots = [] {
    std::array<std::uint8_t, kSlotCount> table{}; // not "slots": Qt defines that word
    for (std::size_t i = 0; i < std::size(kKeywords); ++i) {
        std::size_t slot = hashOf(kKeywords[i].name) & (kSlotCount - 1);
        while (table[slot] != 0)
            slot = (slot + 1) & (kSlotCount - 1);
        table[slot] = std::uint8_t(i + 1);
    }
    return table;
}();

Keyword lookUp(std::string_view name)
{
    for (std::size_t slot = hashOf(name) & (kSlotCount - 1);; slot = (slot + 1) & (kSlotCount - 1)) {
        const std::uint8_t entry = kSlots[slot];
        if (entry == 0)
            return Keyword::Unknown;
        if (kKeywords[entry - 1].name == name)
            return kKeywords[entry - 1].keyword;
    }
}

// Text characters that control words stand for.
char16_t characterOf(Keyword word)
{
    switch (word) {
    case Keyword::Tab:
        return u'\t';
    case Keyword::EmDash:
        return u'\u2014';
    case Keyword::EnDash:
        return u'\u2013';
    case Keyword::Bullet:
        return u'\u2022';
    case Keyword::LeftQuote:
        return u'\u2018';
    case Keyword::RightQuote:
        return u'\u2019';
    case Keyword::LeftDoubleQuote:
        return u'\u201C';
    case Keyword::RightDoubleQuote:
        return u'\u201D';
    case Keyword::EmSpace:
        return u'\u2003';
    case Keyword::EnSpace:
        return u'\u2002';
    case Keyword::QuarterEmSpace:
        return u'\u2005';
    case Keyword::ZeroWidthBreak:
        return u'\u200B';
    case Keyword::ZeroWidthNoBreak:
        return u'\u2060';
    case Keyword::ZeroWidthJoiner:
        return u'\u200D';
    case Keyword::ZeroWidthNonJoiner:
        return u'\u200C';
    case Keyword::LeftToRightMark:
        return u'\u200E';
    case Keyword::RightToLeftMark:
        return u'\u200F';
    default:
        return 0;
    }
}

constexpr char16_t kReplacement = u'\uFFFD';
constexpr int kMaxWordLength = 32; // longer control words are not RTF's
constexpr int kMaxFonts = 4096;

template <typename Char> inline char16_t unitOf(Char c)
{
    if constexpr (sizeof(Char) == 1)
        return static_cast<unsigned char>(c);
    else
        return char16_t(c);
}

inline bool isLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
inline bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

inline int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// What may follow a document's closing brace without anything being lost.
template <typename Char> bool onlyPadding(const Char* p, const Char* end)
{
    for (; p < end; ++p) {
        const char16_t c = unitOf(*p);
        if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n' && c != 0)
            return false;
    }
    return true;
}

} // namespace

RtfReader::RtfReader(RichTextSink& sink) : m_sink(sink)
{
    m_stack.reserve(16);
}

RichTextStatus RtfReader::read(QByteArrayView rtf)
{
    return finish(parse(rtf.data(), rtf.data() + rtf.size()));
}

RichTextStatus RtfReader::read(QStringView rtf)
{
    return finish(parse(rtf.utf16(), rtf.utf16() + rtf.size()));
}

template <typename Char> RichTextStatus RtfReader::parse(const Char* p, const Char* const end)
{
    while (p < end) {
        const char16_t c = unitOf(*p);
        switch (c) {
        case u'{':
            ++p;
            releaseHeldSpace(true);
            if (m_excessDepth > 0 || m_stack.size() >= kMaxDepth) {
                // Too deep to follow: such groups share the state of the deepest one. Inside
                // a destination that shows nothing they hide nothing; elsewhere their text
                // cannot be told from the rest, and none of it is taken from here on.
                if (m_excessDepth++ == 0 && m_group.destination != Destination::Skip) {
                    m_tooDeep = true;
                    beginLoss();
                }
                interruptMultiByte();
                m_groupOpening = false;
                break;
            }
            openGroup();
            break;
        case u'}':
            ++p;
            releaseHeldSpace(true);
            if (m_excessDepth > 0) {
                --m_excessDepth;
                interruptMultiByte();
                m_groupOpening = false;
                break;
            }
            if (m_stack.size() <= (m_afterEnd ? 1u : 0u))
                break; // a stray closing brace: nothing to close, nothing lost
            closeGroup();
            if (m_stack.empty()) {
                if (onlyPadding(p, end))
                    return RichTextStatus::Complete;
                // The rest is not part of the document. It is read on as if at the
                // document's top level only to find out whether it holds text that a
                // rewrite of the note would lose; control words, paragraph marks, groups
                // that show nothing and stray braces lose nothing.
                m_afterEnd = true;
                beginLoss();
                m_stack.push_back(m_group);
            }
            break;
        case u'\\':
            p = controlWord(p + 1, end);
            break;
        case u'\r':
        case u'\n':
            ++p;
            break;
        default:
            ++p;
            if (c == u' ' && m_groupOpening && m_stack.size() >= 2 && m_excessDepth == 0 && !m_heldSpace &&
                takesText() && !m_decoder.pending()) {
                // "{ \fonttbl ...}": a space before the group's first control word. Whether
                // it is text is known once that word is: a destination's is not.
                m_heldSpace = true;
                break;
            }
            releaseHeldSpace(true);
            m_groupOpening = false;
            if (takesText()) {
                rawCharacter<Char>(c);
            } else {
                // Nothing in this group is text: run on to the next brace or backslash.
                while (p < end && *p != Char('{') && *p != Char('}') && *p != Char('\\'))
                    ++p;
            }
            break;
        }
    }
    return m_stack.empty() || m_afterEnd ? RichTextStatus::Complete : RichTextStatus::Unterminated;
}

template <typename Char> const Char* RtfReader::controlWord(const Char* p, const Char* const end)
{
    if (p == end)
        return p;
    const char16_t first = unitOf(*p);
    if (!isLetter(first)) {
        ++p;
        if (first != u'\'') {
            // {\* ...} is a destination however it is spaced.
            releaseHeldSpace(first != u'*');
            controlSymbol(first);
            return p;
        }
        releaseHeldSpace(true);
        int value = 0;
        int digits = 0;
        for (; digits < 2 && p < end; ++digits, ++p) {
            const int h = hexValue(unitOf(*p));
            if (h < 0)
                break;
            value = value * 16 + h;
        }
        if (digits == 2)
            hexByte(static_cast<unsigned char>(value));
        return p;
    }

    char name[kMaxWordLength];
    int length = 0;
    for (; p < end && isLetter(unitOf(*p)); ++p, ++length) {
        if (length < kMaxWordLength)
            name[length] = char(unitOf(*p));
    }
    bool negative = false;
    if (p + 1 < end && unitOf(*p) == u'-' && isDigit(unitOf(p[1]))) {
        negative = true;
        ++p;
    }
    bool hasParameter = false;
    long long value = 0;
    for (; p < end && isDigit(unitOf(*p)); ++p) {
        hasParameter = true;
        if (value <= INT_MAX) // saturate: later digits are read but no longer counted
            value = value * 10 + (unitOf(*p) - u'0');
    }
    if (p < end && unitOf(*p) == u' ')
        ++p;
    if (negative)
        value = -value;
    const int parameter = int(std::clamp<long long>(value, INT_MIN, INT_MAX));
    const Keyword word =
        length <= kMaxWordLength ? lookUp(std::string_view(name, std::size_t(length))) : Keyword::Unknown;

    releaseHeldSpace(!isDestinationWord(word));
    if (word == Keyword::Bin) {
        // \binN: N bytes of binary data follow, whatever they look like.
        binary();
        const long long count = hasParameter && parameter > 0 ? parameter : 0;
        p += std::min<long long>(count, end - p);
        return p;
    }
    keyword(word, hasParameter, parameter);
    return p;
}

template <typename Char> void RtfReader::rawCharacter(char16_t c)
{
    if (skipsAsFallback())
        return;
    if constexpr (sizeof(Char) == 1) {
        // 8-bit text is in the code page of the current font.
        if (c >= 0x80 || m_decoder.pending()) {
            textByte(static_cast<unsigned char>(c));
            return;
        }
    } else {
        if (m_decoder.pending()) {
            if (c < 0x80) { // the trail byte of a double-byte character
                textByte(static_cast<unsigned char>(c));
                return;
            }
            interruptMultiByte();
        }
    }
    put(c);
}

bool RtfReader::isDestinationWord(Keyword word)
{
    switch (word) {
    case Keyword::SkippedDestination:
    case Keyword::FontTable:
    case Keyword::UnicodePair:
    case Keyword::Object:
        return true;
    default:
        return false;
    }
}

void RtfReader::releaseHeldSpace(bool asText)
{
    if (!std::exchange(m_heldSpace, false) || !asText)
        return;
    m_groupOpening = false;
    put(u' ');
}

void RtfReader::openGroup()
{
    interruptMultiByte();
    m_stack.push_back(m_group);
    // The child groups of \upr and \object are hidden unless they are the alternative
    // or result to show.
    m_group.shownBy = Keyword::Unknown;
    if (m_group.destination == Destination::Upr) {
        m_group.destination = Destination::Skip;
        m_group.shownBy = Keyword::UnicodeDestination;
    } else if (m_group.destination == Destination::Object) {
        m_group.destination = Destination::Skip;
        m_group.shownBy = Keyword::ObjectResult;
    }
    m_groupStart = true;
    m_groupOpening = true;
    m_fallbackLeft = 0;
}

void RtfReader::closeGroup()
{
    interruptMultiByte();
    m_group = m_stack.back();
    m_stack.pop_back();
    m_groupStart = false;
    m_groupOpening = false;
    m_fallbackLeft = 0;
}

// From here on text is not passed on but kept in m_lostText.
void RtfReader::beginLoss()
{
    if (m_losing)
        return;
    settle();
    flushRun();
    m_pendingTabs = 0;
    m_losing = true;
}

void RtfReader::loseText(char16_t unit)
{
    if (QChar::isSpace(unit)) {
        m_lostSpace = !m_lostText.isEmpty();
        return;
    }
    m_textLost = true;
    if (m_lostCut)
        return;
    if (QChar::isLowSurrogate(unit) && !m_lostText.isEmpty() && m_lostText.back().isHighSurrogate()) {
        m_lostText.append(QChar(unit)); // room for it was kept with its high surrogate
        return;
    }
    const qsizetype room = kLostTextLength - m_lostText.size() - (m_lostSpace ? 1 : 0);
    if (room < (QChar::isHighSurrogate(unit) ? 2 : 1)) {
        m_lostCut = true;
        return;
    }
    if (m_lostSpace) {
        m_lostText.append(u' ');
        m_lostSpace = false;
    }
    m_lostText.append(QChar(unit));
}

bool RtfReader::takesText() const
{
    return m_group.destination == Destination::Text || m_group.destination == Destination::Upr;
}

// The characters after \uN stand in for it in readers that do not know \u: skip them.
// A raw character, a \'hh and any control word or symbol count as one.
bool RtfReader::skipsAsFallback()
{
    if (m_fallbackLeft == 0)
        return false;
    --m_fallbackLeft;
    return true;
}

void RtfReader::keyword(Keyword word, bool hasParameter, int parameter)
{
    interruptMultiByte();
    const bool first = std::exchange(m_groupOpening, false);
    switch (m_group.destination) {
    case Destination::Skip:
        if (first && word != Keyword::Unknown && word == m_group.shownBy)
            m_group.destination = Destination::Text;
        return;
    case Destination::FontTable:
        fontTableKeyword(word, hasParameter, parameter);
        return;
    case Destination::Object: // \objemb, \objw and the like
        return;
    case Destination::Text:
    case Destination::Upr:
        break;
    }

    if (word == Keyword::Unicode) {
        // A \u ends the fallback of the one before it: a fallback is never a \u.
        m_fallbackLeft = 0;
        if (!hasParameter)
            return;
        const int code = parameter < 0 ? parameter + 65536 : parameter;
        put(code >= 0 && code <= 0xFFFF ? char16_t(code) : kReplacement);
        m_fallbackLeft = m_group.fallbackLength;
        return;
    }
    if (skipsAsFallback())
        return;

    // A destination is only one at the start of a group below the document's own.
    const bool startsDestination = m_groupStart && m_stack.size() >= 2;
    switch (word) {
    case Keyword::SkippedDestination:
        if (startsDestination)
            m_group.destination = Destination::Skip;
        break;
    case Keyword::FontTable:
        if (startsDestination) {
            m_group.destination = Destination::FontTable;
            m_fontBeingDefined = -1;
        }
        break;
    case Keyword::UnicodePair:
        if (startsDestination)
            m_group.destination = Destination::Upr;
        break;
    case Keyword::Object:
        if (startsDestination)
            m_group.destination = Destination::Object;
        break;
    case Keyword::Par:
        endParagraph();
        break;
    case Keyword::Line:
        lineBreak();
        break;
    case Keyword::Page:
    case Keyword::Sect:
        endParagraphIfOpen();
        break;
    case Keyword::Cell:
        cell();
        break;
    case Keyword::Row:
        m_pendingTabs = 0; // no separator after a row's last cell
        endParagraphIfOpen();
        break;
    case Keyword::UnicodeSkip:
        if (hasParameter)
            m_group.fallbackLength = std::uint8_t(std::clamp(parameter, 0, 255));
        break;
    case Keyword::Ansi:
        m_ansiCodePage = 1252;
        break;
    case Keyword::Mac:
        m_ansiCodePage = 10000;
        break;
    case Keyword::Pc:
        m_ansiCodePage = 437;
        break;
    case Keyword::Pca:
        m_ansiCodePage = 850;
        break;
    case Keyword::AnsiCodePage:
        if (parameter > 0)
            m_ansiCodePage = parameter;
        break;
    case Keyword::DefaultFont:
        if (hasParameter)
            m_defaultFont = parameter;
        break;
    case Keyword::Font:
        m_group.font = hasParameter ? parameter : 0;
        break;
    case Keyword::Plain:
        m_group.format = RichTextFormat();
        m_group.font = -1;
        break;
    case Keyword::Bold:
        m_group.format.bold = !hasParameter || parameter != 0;
        break;
    case Keyword::Italic:
        m_group.format.italic = !hasParameter || parameter != 0;
        break;
    case Keyword::Underline:
        m_group.format.underline = !hasParameter || parameter != 0;
        break;
    case Keyword::UnderlineNone:
        m_group.format.underline = false;
        break;
    default:
        if (const char16_t c = characterOf(word))
            put(c);
        break;
    }
}

void RtfReader::fontTableKeyword(Keyword word, bool hasParameter, int parameter)
{
    switch (word) {
    case Keyword::SkippedDestination: // \panose, \falt, ... inside a font's group
        if (m_groupStart && m_stack.size() >= 2)
            m_group.destination = Destination::Skip;
        break;
    case Keyword::Font:
        defineFont(hasParameter ? parameter : 0);
        break;
    case Keyword::FontCharset:
        if (Font* font = findFont(m_fontBeingDefined); font && !font->fromCpg)
            font->codePage = codePageOfCharset(parameter);
        break;
    case Keyword::FontCodePage:
        if (Font* font = findFont(m_fontBeingDefined); font && parameter > 0) {
            font->codePage = parameter;
            font->fromCpg = true;
        }
        break;
    default:
        break;
    }
}

void RtfReader::controlSymbol(char16_t c)
{
    interruptMultiByte();
    if (c == u'*') {
        // {\* ...}: a destination this reader may ignore; we show none of them. Only the
        // group's first token makes one: "{\i0\*\cs7 text}" is text.
        if (m_groupOpening && m_stack.size() >= 2 && m_group.destination != Destination::Skip)
            m_group.destination = Destination::Skip;
        return;
    }
    m_groupOpening = false;
    if (!takesText() || skipsAsFallback())
        return;
    switch (c) {
    case u'\\':
    case u'{':
    case u'}':
        put(c);
        break;
    case u'~':
        put(u'\u00A0');
        break;
    case u'_':
        put(u'\u2011');
        break;
    case u'\r':
    case u'\n': // a backslash before a raw line break is a \par
        endParagraph();
        break;
    default: // \- (optional hyphen), \: (index subentry), \| (formula), unknown symbols
        break;
    }
}

void RtfReader::hexByte(unsigned char byte)
{
    m_groupOpening = false;
    if (!takesText() || skipsAsFallback())
        return;
    textByte(byte);
}

void RtfReader::binary()
{
    interruptMultiByte();
    m_groupOpening = false;
    if (takesText())
        skipsAsFallback();
}

void RtfReader::textByte(unsigned char byte)
{
    if (byte < 0x80 && !m_decoder.pending()) {
        put(byte);
        return;
    }
    m_decoder.setCodePage(currentCodePage());
    char16_t units[CodePageDecoder::kMaxUnits];
    const int count = m_decoder.decode(byte, units);
    for (int i = 0; i < count; ++i)
        put(units[i]);
}

// Adds a character of text: pairs surrogates, drops control characters but the tab.
void RtfReader::put(char16_t unit)
{
    if (m_highSurrogate) {
        const char16_t high = m_highSurrogate;
        m_highSurrogate = 0;
        if (QChar::isLowSurrogate(unit)) {
            append(high);
            append(unit);
            return;
        }
        append(kReplacement);
    }
    if (QChar::isHighSurrogate(unit)) {
        m_highSurrogate = unit;
        return;
    }
    if (QChar::isLowSurrogate(unit))
        unit = kReplacement;
    else if (unit < 0x20 && unit != u'\t')
        return;
    append(unit);
}

void RtfReader::append(char16_t unit)
{
    if (m_losing) {
        m_pendingTabs = 0;
        loseText(unit);
        return;
    }
    if (m_pendingTabs > 0) {
        const int tabs = m_pendingTabs;
        m_pendingTabs = 0;
        for (int i = 0; i < tabs; ++i)
            append(u'\t');
    }
    openParagraph();
    if (m_runLength == kRunLength || (m_runLength > 0 && !(m_runFormat == m_group.format)))
        flushRun();
    if (m_runLength == 0)
        m_runFormat = m_group.format;
    m_run[m_runLength++] = unit;
    m_groupStart = false;
}

// Content follows: the empty paragraphs before it are lines after all.
void RtfReader::openParagraph()
{
    if (m_paragraphOpen)
        return;
    for (; m_emptyParagraphs > 0; --m_emptyParagraphs)
        m_sink.paragraphEnd();
    m_paragraphOpen = true;
}

void RtfReader::flushRun()
{
    if (m_runLength == 0)
        return;
    m_sink.text(QStringView(m_run, m_runLength), m_runFormat);
    m_runLength = 0;
}

void RtfReader::endParagraph()
{
    settle();
    if (m_losing) {
        loseText(u' ');
        return;
    }
    m_pendingTabs = 0;
    flushRun();
    m_groupStart = false;
    if (!m_paragraphOpen) {
        // Held back: the document's last paragraph mark ends the last paragraph (see finish).
        ++m_emptyParagraphs;
        return;
    }
    m_sink.paragraphEnd();
    m_paragraphOpen = false;
}

void RtfReader::endParagraphIfOpen()
{
    if (m_paragraphOpen)
        endParagraph();
}

void RtfReader::lineBreak()
{
    settle();
    if (m_losing) {
        loseText(u' ');
        return;
    }
    if (m_pendingTabs > 0) {
        const int tabs = m_pendingTabs;
        m_pendingTabs = 0;
        for (int i = 0; i < tabs; ++i)
            append(u'\t');
    }
    flushRun();
    openParagraph();
    m_sink.lineBreak();
    m_groupStart = false;
}

// Cells of a table row are separated by tabs; the tab is written when more text follows.
void RtfReader::cell()
{
    settle();
    if (m_losing) {
        loseText(u' ');
        return;
    }
    openParagraph();
    ++m_pendingTabs;
    m_groupStart = false;
}

void RtfReader::interruptMultiByte()
{
    if (!m_decoder.pending())
        return;
    m_decoder.reset();
    put(kReplacement);
}

// Ends an unfinished character before anything that is not text.
void RtfReader::settle()
{
    interruptMultiByte();
    if (m_highSurrogate) {
        m_highSurrogate = 0;
        append(kReplacement);
    }
}

// Like a rich edit control, the document ends with a paragraph mark of its own: a last
// paragraph without \par still makes a line, and the final \par of a document ends the
// last paragraph rather than opening an empty one after it. So "abc\par" and "abc" both
// give one line, and an empty document, which word processors save as a lone \par,
// gives none.
RichTextStatus RtfReader::finish(RichTextStatus status)
{
    settle(); // when losing, an unfinished character is lost text
    if (m_losing) {
        if (m_textLost || m_tooDeep)
            status = RichTextStatus::Abandoned;
        if (m_lostCut)
            m_lostText.append(u'\u2026');
        m_losing = false;
    }
    flushRun();
    if (m_paragraphOpen) {
        m_sink.paragraphEnd();
        m_paragraphOpen = false;
        return status;
    }
    for (; m_emptyParagraphs > 1; --m_emptyParagraphs)
        m_sink.paragraphEnd();
    m_emptyParagraphs = 0;
    return status;
}

RtfReader::Font* RtfReader::findFont(int number)
{
    const auto it = std::lower_bound(m_fonts.begin(), m_fonts.end(), number,
                                     [](const Font& font, int n) { return font.number < n; });
    return it != m_fonts.end() && it->number == number ? &*it : nullptr;
}

void RtfReader::defineFont(int number)
{
    m_fontBeingDefined = number;
    const auto it = std::lower_bound(m_fonts.begin(), m_fonts.end(), number,
                                     [](const Font& font, int n) { return font.number < n; });
    if (it != m_fonts.end() && it->number == number)
        return;
    if (m_fonts.size() >= kMaxFonts) {
        m_fontBeingDefined = -1;
        return;
    }
    m_fonts.insert(it, Font{number, 0, false});
}

// The code page of the current font, or the document's when the font names none.
int RtfReader::currentCodePage()
{
    const int number = m_group.font >= 0 ? m_group.font : m_defaultFont;
    if (number >= 0) {
        if (const Font* font = findFont(number); font && font->codePage > 0)
            return font->codePage;
    }
    return m_ansiCodePage;
}

} // namespace gpc
