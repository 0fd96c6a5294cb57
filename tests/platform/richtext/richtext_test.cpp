/*
 * Tests the reduction of notes, RTF or plain, to plain text and to HTML. Most tests are tables:
 * each row holds an input and the text expected from it, and bytes() and lines() bring these into
 * the form the converters take and return. The tables go from control words and hidden groups
 * through double-byte code pages and plain notes to malformed input, where the status and the
 * start of any lost text are checked too. The HTML rows come last.
 */
#include "platform/richtext/richtext.h"

#include "qstring_printer.h"

#include <QStringDecoder>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace gpc {
// Readable names for failure messages.
void PrintTo(RichTextStatus status, std::ostream* os)
{
    // There is no default, so a compiler can warn when a new status has no name here. The function
    // sits in the enum's own namespace because GoogleTest looks it up through the argument's type.
    switch (status) {
    case RichTextStatus::Complete:
        *os << "Complete";
        break;
    case RichTextStatus::Unterminated:
        *os << "Unterminated";
        break;
    case RichTextStatus::Abandoned:
        *os << "Abandoned";
        break;
    }
}
} // namespace gpc

namespace {

using gpc::RichTextStatus;
using gpc::richTextToHtml;
using gpc::richTextToPlainText;

// Expected texts are written with '\n' for each CR LF.
QString lines(const char* utf8)
{
    return QString::fromUtf8(utf8).replace(u'\n', QStringLiteral("\r\n"));
}

// The length comes from the view and not from a terminating zero, so inputs with NUL bytes inside
// arrive whole.
QByteArray bytes(std::string_view s)
{
    return QByteArray(s.data(), qsizetype(s.size()));
}

struct Case {
    // Becomes part of the test's name where the table feeds a parameterised suite, so it must be
    // unique there and made of letters, digits or underscores.
    const char* name;
    std::string_view input; // bytes
    const char* expected;   // UTF-8, '\n' for CR LF
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

// --- control words -------------------------------------------------------------------

class ControlWords : public testing::TestWithParam<Case> {};

TEST_P(ControlWords, GiveTheirText)
{
    const Case& c = GetParam();
    // Starts as a value the test does not expect, so the check fails if the call leaves it alone.
    RichTextStatus status = RichTextStatus::Abandoned;
    EXPECT_EQ(richTextToPlainText(bytes(c.input), &status), lines(c.expected));
    EXPECT_EQ(status, RichTextStatus::Complete);
}

const Case kControlWords[] = {
    {"ParAndLine", R"({\rtf1 a\par b\line c\par})", "a\nb\nc\n"},
    {"LastParagraphWithoutPar", R"({\rtf1 abc})", "abc\n"},
    {"FinalParEndsTheLastParagraph", R"({\rtf1 abc\par})", "abc\n"},
    {"EmptyParagraphsInside", R"({\rtf1 a\par\par\par b})", "a\n\n\nb\n"},
    {"FinalParOfAnEmptyLastParagraph", R"({\rtf1 a\par\par})", "a\n"},
    {"TwoEmptyParagraphsAtTheEnd", R"({\rtf1 a\par\par\par})", "a\n\n"},
    {"EmptyDocument", R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}\pard\plain\f0\fs20 })", ""},
    {"EmptyDocumentWithItsPar", R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}\pard\f0\par})", ""},
    {"FirstParagraphEmpty", R"({\rtf1\par b})", "\nb\n"},
    {"LineBreakAtTheEnd", R"({\rtf1 a\line})", "a\n\n"},
    {"Tab", R"({\rtf1 a\tab b})", "a\tb\n"},
    {"RawTab", "{\\rtf1 a\tb}", "a\tb\n"},
    {"SpaceAfterControlWordIsItsDelimiter", R"({\rtf1\b  two\b0 x})", " twox\n"},
    {"RawLineBreaksAreNotText", "{\\rtf1 a\r\nb\nc\rd}", "abcd\n"},
    {"BackslashBeforeLineBreakIsPar", "{\\rtf1 a\\\r\nb\\\nc}", "a\nb\nc\n"},
    {"EscapedSymbols", R"({\rtf1 \{a\}\\})", "{a}\\\n"},
    {"NonBreakingSpaceAndHyphens", R"({\rtf1 a\~b opt\-ional non\_breaking})", "a\u00A0b optional non\u2011breaking\n"},
    {"NamedCharacters", R"({\rtf1 \emdash\endash\bullet\lquote\rquote\ldblquote\rdblquote})",
     "\u2014\u2013\u2022\u2018\u2019\u201C\u201D\n"},
    {"PageAndSectEndAnOpenParagraphOnly", R"({\rtf1 a\page b\par\sect c\sect})", "a\nb\nc\n"},
    {"TableCellsAreTabSeparated", R"({\rtf1\trowd\cellx1\cellx2\intbl A\cell B\cell\row\pard C\par})", "A\tB\nC\n"},
    {"EmptyTableCells", R"({\rtf1\intbl\cell B\cell\cell\row})", "\tB\n"},
    {"Hex1252ByDefault", R"({\rtf1 caf\'e9 \'80\'96\'E9})", "café €–é\n"},
    {"HexInAnsiCodePage", R"({\rtf1\ansi\ansicpg1250 \'9e\'e8\'ef})", "žčď\n"},
    {"HexInGreekCodePage", R"({\rtf1\ansi\ansicpg1253 \'e1\'e2\'e3})", "αβγ\n"},
    {"HexInCyrillicCodePage", R"({\rtf1\ansi\ansicpg1251 \'c4\'e0})", "Да\n"},
    {"UnknownCodePageReadsAs1252", R"({\rtf1\ansi\ansicpg4711 \'e9})", "é\n"},
    {"MacCharacterSet", R"({\rtf1\mac \'8e})", "é\n"},
    {"PcCharacterSet", R"({\rtf1\pc \'82})", "é\n"},
    {"FontCharsetSelectsCodePage",
     R"({\rtf1\ansi\ansicpg1252{\fonttbl{\f0\fnil\fcharset0 Arial;}{\f1\fnil\fcharset161 Arial Greek;}}\f0 \'e9 {\f1 \'e1}\'e9})",
     "é αé\n"},
    // A destination after white space at the start of its group is still one (as some
    // generators write the font table); elsewhere such a space is text.
    {"FontTableAfterASpace",
     R"({\rtf1\ansi\deff0{ \fonttbl {\f0\froman Times New Roman;}{\f1\fcharset222 Tahoma (Thai);}}\f0 \'fc\par})",
     "\u00fc\n"},
    {"StarDestinationAfterASpace", R"({\rtf1 a{ \*\generator Writer;}b})", "ab\n"},
    {"SpaceAtAGroupsStartIsText", R"({\rtf1 a{ b}{ \b c}{ }d})", "a b c d\n"},
    {"DefaultFontCharset", R"({\rtf1\ansi\deff1{\fonttbl{\f0 A;}{\f1\fcharset204 B;}}\'e0{\f0 \'e0}\plain\'e0})",
     "аàа\n"},
    {"FontCodePageOverridesCharset", R"({\rtf1{\fonttbl{\f0\fcharset0\cpg1251 A;}}\f0 \'e0})", "а\n"},
    {"AnsiFontIsWesternInACyrillicDocument",
     R"({\rtf1\ansi\ansicpg1251\deff0{\fonttbl{\f0\fnil\fcharset204 Calibri;}{\f1\fnil\fcharset0 Calibri;}})"
     R"(\pard\f0\'d1\'f7\'e5\'f2 \f1 Nestl\'e9 \'80 12,50\f0\par})",
     "Счет Nestlé € 12,50\n"},
    {"AnsiDefaultFontIsWestern", R"({\rtf1\ansi\ansicpg1250\deff0{\fonttbl{\f0\fcharset0 Arial;}}\'9e\'e8})", "žè\n"},
    {"DefaultCharsetFollowsTheDocument", R"({\rtf1\ansi\ansicpg1251{\fonttbl{\f0\fcharset1 A;}}\f0 \'e0})", "а\n"},
    {"Unicode", R"({\rtf1 \u8364?x})", "€x\n"},
    {"UnicodeNegativeAndSurrogatePair", R"({\rtf1 \u-10179?\u-8704?!})", "😀!\n"},
    {"UnicodeFallbackHexCountsAsOne", R"({\rtf1\u233\'e9x})", "éx\n"},
    {"UnicodeFallbackLength", R"({\rtf1\uc2\u8364\'80\'80x})", "€x\n"},
    {"UnicodeWithoutFallback", R"({\rtf1\uc0\u8364 x})", "€x\n"},
    {"UnicodeFallbackLengthBelongsToTheGroup", R"({\rtf1{\uc2\u8364 ab}\u8364 cd})", "€€d\n"},
    {"UnicodeFallbackEndsWithTheGroup", R"({\rtf1{\uc3\u8364 a}bcd})", "€bcd\n"},
    {"UnicodeEndsTheFallbackBeforeIt", R"({\rtf1\u8364\u8364 x})", "€€\n"},
    {"UnicodePairShowsItsUnicodeAlternative", R"({\rtf1 {\upr{ansi}{\*\ud{\u8364 x}}}})", "€\n"},
    {"FieldShowsItsResult", R"({\rtf1 see {\field{\*\fldinst HYPERLINK "x"}{\fldrslt link}}.})", "see link.\n"},
    {"FieldInstructionWithoutStar", R"({\rtf1 {\field{\fldinst PAGE}{\fldrslt 1}}})", "1\n"},
    {"UnknownDestinationKeepsItsText", R"({\rtf1 a{\foo b}c})", "abc\n"},
    {"UnknownControlWordIsIgnored", R"({\rtf1 a\foo42 b})", "ab\n"},
    {"DestinationWordAfterTextIsNotADestination", R"({\rtf1 {a\pict b}})", "ab\n"},
    {"StarOnTheDocumentGroupIsIgnored", R"({\rtf1\*\generator x;})", "x;\n"},
    {"StarAfterAControlWordIsNoDestination", R"({\rtf1\ansi{\fonttbl{\f0 Times;}}{\i0\*\cs7 The quick brown fox}\par})",
     "The quick brown fox\n"},
    {"StarAfterTextIsNoDestination", R"({\rtf1 {a\*\foo b}})", "ab\n"},
    {"ObjectShowsItsResult",
     R"({\rtf1\pard Before {\object\objemb{\*\objclass Equation.3}{\*\objdata 0102})"
     R"({\result {\pard Result text}}} After\par})",
     "Before Result text After\n"},
    {"ObjectResultMarkedWithStar", R"({\rtf1 a{\object{\*\objdata 01}{\*\result b}}c})", "abc\n"},
    {"ObjectShowsOnlyItsResult", R"({\rtf1 a{\object\objemb hidden{\objalias x}{\result b}}c})", "abc\n"},
    {"BinarySkipsItsBytes", "{\\rtf1 a{\\*\\blob\\bin3 }{\\}b}", "ab\n"},
    {"BinaryInText", R"({\rtf1 a\bin2 xyb})", "ab\n"},
    {"UnicodeFallbackCountsBinaryAsOne", R"({\rtf1\u8364\bin2 xyb})", "€b\n"},
    {"ControlCharactersAreDropped", "{\\rtf1 a\x01\x1f\x7f\\'00\\'07b}",
     "a\x7f"
     "b\n"},
    {"NulBytesAreDropped", std::string_view("{\\rtf1 a\0b}", 11), "ab\n"},
    {"RawHighBytesUseTheCodePage", "{\\rtf1\\ansicpg1251 \xe0\xff}", "ая\n"},
    {"LeadingWhiteSpaceAndByteOrderMark", "\xEF\xBB\xBF \r\n{\\rtf1 x}", "x\n"},
    {"PaddingAfterTheDocument", std::string_view("{\\rtf1 x}\r\n\0\0", 13), "x\n"},
};

INSTANTIATE_TEST_SUITE_P(RichText, ControlWords, testing::ValuesIn(kControlWords),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Groups whose text is not part of the note.
class SkippedDestination : public testing::TestWithParam<const char*> {};

TEST_P(SkippedDestination, HidesItsText)
{
    // The nested group and the \par are there to leak: hiding must last until the brace that
    // matches the destination's own, after which b is ordinary text on the same line as a.
    const QByteArray rtf = QByteArray("{\\rtf1 a{") + GetParam() + " hidden {\\b nested} text\\par}b}";
    EXPECT_EQ(richTextToPlainText(rtf), lines("ab\n"));
}

// An unknown word hides its group only when \* stands before it; the same kind of group without
// the star keeps its text, as a row of the table above shows. \object is listed because this one
// has no \result, the part that would be shown.
INSTANTIATE_TEST_SUITE_P(RichText, SkippedDestination,
                         testing::Values("\\fonttbl", "\\colortbl", "\\stylesheet", "\\info", "\\pict", "\\object",
                                         "\\*\\unknown", "\\*\\generator", "\\header", "\\headerl", "\\footerf",
                                         "\\footnote", "\\annotation", "\\listtable", "\\listoverridetable",
                                         "\\rsidtbl", "\\generator", "\\xmlnstbl", "\\themedata",
                                         "\\colorschememapping", "\\datastore", "\\latentstyles", "\\pgdsctbl",
                                         "\\pntext", "\\listtext", "\\fldinst", "\\nonshppict", "\\*\\shpinst"));

// --- double-byte code pages ------------------------------------------------------------

class DoubleByteCodePages : public testing::Test {
protected:
    void SetUp() override
    {
        // Which converters QStringDecoder offers depends on how Qt was built, and the rows below
        // need both of these code pages.
        if (!QStringDecoder("windows-936").isValid() || !QStringDecoder("windows-932").isValid())
            GTEST_SKIP() << "this Qt has no converters for double-byte code pages";
    }
};

TEST_F(DoubleByteCodePages, DecodeCharacterPairs)
{
    // The two bytes of a character may be an escape and a raw letter: in code page 932 \'83e is
    // the bytes 83 and 65, one katakana letter. A charset 0 font in the same document is read as
    // Western, so \'fc there is ü and does not swallow the letter after it. A lead byte whose
    // group ends before its partner gives U+FFFD, and the x that follows is kept.
    const Case cases[] = {
        {"Chinese", R"({\rtf1\ansi\ansicpg936{\fonttbl{\f0\fnil\fcharset134 SimSun;}}\f0 \'d6\'d0\'ce\'c4 abc})",
         "中文 abc\n"},
        {"FontCharsetInA1252Document",
         R"({\rtf1\ansi\ansicpg1252{\fonttbl{\f1\fcharset134 SimSun;}}{\f1 \'d6\'d0}\'e9})", "中é\n"},
        {"RawTrailBytes", R"({\rtf1\ansi\ansicpg932 \'83e\'83X\'83g})", "テスト\n"},
        {"AnsiFontInAJapaneseDocument",
         R"({\rtf1\ansi\ansicpg932\deff0{\fonttbl{\f0\fnil\fcharset128 MS Mincho;}{\f1\froman\fcharset0 Times New Roman;}})"
         R"(\f1 M\'fcnchen espa\'f1ola Caf\'e9 \'d6sterreich\par})",
         "München española Café Österreich\n"},
        {"AnsiFontBesideJapaneseText",
         R"({\rtf1\ansi\ansicpg932\deff0{\fonttbl{\f0\fnil\fcharset128 MS Mincho;}{\f1\fcharset0 Arial;}})"
         R"(\'83e\'83X\'83g {\f1 \'e9t\'e9} \'83g})",
         "テスト été ト\n"},
        {"UnicodeFallbackOfTwoBytes", R"({\rtf1\ansicpg936\uc2\u20013\'d6\'d0!})", "中!\n"},
        {"LeadByteWithoutTrail", R"({\rtf1\ansicpg936 {\'d6}x})", "\uFFFDx\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(richTextToPlainText(bytes(c.input)), lines(c.expected)) << c.name;
}

// --- plain text ------------------------------------------------------------------------

TEST(PlainText, LineBreaksBecomeCrLf)
{
    // The last line gets its CR LF whether or not the input had one, so "abc" and "abc\n" come out
    // alike, but empty input stays empty. CR LF is one break and a lone CR is another, so CR CR LF
    // makes two.
    const Case cases[] = {
        {"Empty", "", ""},
        {"OneLine", "abc", "abc\n"},
        {"EndsWithLineBreak", "abc\n", "abc\n"},
        {"EveryKindOfBreak", "a\r\nb\nc\rd", "a\nb\nc\nd\n"},
        {"EmptyLines", "a\n\n\r\n\rb", "a\n\n\n\nb\n"},
        {"OnlyALineBreak", "\r\n", "\n"},
        {"CrBeforeCrLf", "a\r\r\nb", "a\n\nb\n"},
        {"RtfMustStartTheContent", "note: {\\rtf1 x}", "note: {\\rtf1 x}\n"},
        {"RtfIsCaseSensitive", "{\\RTF1 x}", "{\\RTF1 x}\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(richTextToPlainText(bytes(c.input)), lines(c.expected)) << c.name;
        // The same content held as a QString goes through the other overload and must give the
        // same text.
        EXPECT_EQ(richTextToPlainText(QString::fromUtf8(bytes(c.input))), lines(c.expected)) << c.name;
    }
}

TEST(PlainText, BytesAreUtf8Or1252)
{
    // C3 A9 is valid UTF-8 for é. A lone E9 is not, so that note is read as Windows-1252, where 80
    // is the euro sign. A byte order mark is not part of the text.
    EXPECT_EQ(richTextToPlainText(QByteArray("caf\xc3\xa9 \xe2\x82\xac")), lines("café €\n"));
    EXPECT_EQ(richTextToPlainText(QByteArray("caf\xe9 \x80")), lines("café €\n"));
    EXPECT_EQ(richTextToPlainText(QByteArray("\xEF\xBB\xBFhi")), lines("hi\n"));
}

TEST(PlainText, TextKeepsEveryCharacter)
{
    // The control character at the end must survive here, whereas RTF input drops it. Only the
    // line break changes, from LF to CR LF.
    const QString note = QStringLiteral("Цена 5 € 😀\tok\x01");
    EXPECT_EQ(richTextToPlainText(note + QStringLiteral("\n")), note + QStringLiteral("\r\n"));
}

TEST(RichText, TextRtfTakesCharactersAboveAsciiAsThey)
{
    // Only the escapes of an RTF note held as text are bytes of its code page.
    EXPECT_EQ(richTextToPlainText(QStringLiteral("{\\rtf1\\ansicpg1251 Цена € \\'e0}")), lines("Цена € а\n"));
}

TEST(RichText, RecognisesDocuments)
{
    // The signature {\rtf may follow a byte order mark and white space but nothing else, and a
    // shortened {\rt does not count.
    EXPECT_TRUE(gpc::isRichText(QByteArrayView("{\\rtf1}")));
    EXPECT_TRUE(gpc::isRichText(QByteArrayView("\xEF\xBB\xBF\r\n {\\rtf1}")));
    EXPECT_TRUE(gpc::isRichText(QStringView(u"\uFEFF\t{\\rtf1}")));
    EXPECT_FALSE(gpc::isRichText(QByteArrayView("{\\rt")));
    EXPECT_FALSE(gpc::isRichText(QByteArrayView("x{\\rtf1}")));
    EXPECT_FALSE(gpc::isRichText(QStringView(u"")));
}

// --- malformed input -------------------------------------------------------------------

struct MalformedCase {
    const char* name;
    // Held by the case itself, because several inputs are joined or repeated while the table is
    // being built; a view would be left pointing at a temporary.
    QByteArray input;
    const char* expected;
    RichTextStatus status;
    const char* lost = ""; // the start of the text left out, for an Abandoned read
};

void PrintTo(const MalformedCase& c, std::ostream* os)
{
    *os << c.name;
}

class Malformed : public testing::TestWithParam<MalformedCase> {};

TEST_P(Malformed, GivesTheTextReadSoFar)
{
    const MalformedCase& c = GetParam();
    RichTextStatus status = RichTextStatus::Complete;
    // Filled beforehand, so a read that loses nothing must clear it to match the empty text in the
    // row.
    QString lost = QStringLiteral("not set");
    EXPECT_EQ(richTextToPlainText(c.input, &status, &lost), lines(c.expected));
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(lost, QString::fromUtf8(c.lost));
    // Reset, so that a status other than Complete has to come from the HTML conversion and not
    // from the call before.
    status = RichTextStatus::Complete;
    richTextToHtml(c.input, &status);
    EXPECT_EQ(status, c.status);
}

// Wraps text in depth groups inside the document's own: nested(2, "x") gives {\rtf1 a{{x}}b}.
QByteArray nested(int depth, const char* text)
{
    return "{\\rtf1 a" + QByteArray(depth, '{') + text + QByteArray(depth, '}') + "b}";
}

// Unterminated means the input ended inside the document; Abandoned means text was left out,
// either after the document's closing brace or because groups were nested too deep. Marks and
// hidden groups after the end lose no text, so those rows stay Complete. 500 levels are read and
// 100000 are not, though a hidden group may go 2000 deep since nothing in it is kept. Long lost
// text is cut with an ellipsis at a word, or before a surrogate pair that would be split: 39
// letters remain and the emoji goes whole.
const MalformedCase kMalformed[] = {
    {"MissingClosingBrace", "{\\rtf1 abc\\par def", "abc\ndef\n", RichTextStatus::Unterminated},
    {"MissingInnerClosingBrace", "{\\rtf1 a{\\b b", "ab\n", RichTextStatus::Unterminated},
    {"EndsInsideSkippedGroup", "{\\rtf1 a{\\pict 0102", "a\n", RichTextStatus::Unterminated},
    {"EndsAfterBackslash", "{\\rtf1 abc\\", "abc\n", RichTextStatus::Unterminated},
    {"EndsInsideControlWord", "{\\rtf1 abc\\pa", "abc\n", RichTextStatus::Unterminated},
    {"EndsInsideHexEscape", "{\\rtf1 abc\\'e", "abc\n", RichTextStatus::Unterminated},
    {"BadHexEscape", "{\\rtf1 a\\'zzb}", "azzb\n", RichTextStatus::Complete},
    {"JustTheSignature", "{\\rtf", "", RichTextStatus::Unterminated},
    {"TextAfterTheDocument", "{\\rtf1 kept\\par} and this tail", "kept\n", RichTextStatus::Abandoned, "and this tail"},
    {"StrayBraceAfterTheDocument", "{\\rtf1 a}b}", "a\n", RichTextStatus::Abandoned, "b"},
    {"StrayClosingBrace", "{\\rtf1 a\\par}}\r\n", "a\n", RichTextStatus::Complete},
    {"ParagraphMarksAfterTheDocument", "{\\rtf1 a\\par}\\line \\par}", "a\n", RichTextStatus::Complete},
    {"HiddenGroupsAfterTheDocument", "{\\rtf1 a}{\\*\\foo x}{\\info{\\title t}}\\pard\\plain{\\b  }\\~", "a\n",
     RichTextStatus::Complete},
    {"TextInAGroupLeftOpenAfterTheDocument", "{\\rtf1 a}{\\b bold", "a\n", RichTextStatus::Abandoned, "bold"},
    {"EscapedTextAfterTheDocument", "{\\rtf1 a}\\'e9\\u8364?\\{", "a\n", RichTextStatus::Abandoned, "é€{"},
    {"SecondDocument", "{\\rtf1 a}{\\rtf1 b\\par c}", "a\n", RichTextStatus::Abandoned, "b c"},
    {"LongTextAfterTheDocument",
     "{\\rtf1 a}\r\nThe quick brown fox\\par\r\n   jumps over\\tab the lazy dog and runs away.", "a\n",
     RichTextStatus::Abandoned, "The quick brown fox jumps over the lazy\u2026"},
    {"LostTextKeepsSurrogatePairsWhole", "{\\rtf1 a}" + QByteArray(39, 'x') + "\\u-10179?\\u-8704?", "a\n",
     RichTextStatus::Abandoned, "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\u2026"},
    {"HugeUnicodeNumber", "{\\rtf1 \\u99999999999999 xy}", "\uFFFDy\n", RichTextStatus::Complete},
    {"HugeNegativeUnicodeNumber", "{\\rtf1 \\u-99999999999999 xy}", "\uFFFDy\n", RichTextStatus::Complete},
    {"HugeFallbackLength", "{\\rtf1 {\\uc99999999999 \\u233 abc}d}", "éd\n", RichTextStatus::Complete},
    {"HugeCodePage", "{\\rtf1\\ansicpg99999999999 \\'e9}", "é\n", RichTextStatus::Complete},
    {"HugeFontNumber", "{\\rtf1{\\fonttbl{\\f99999999999\\fcharset204 A;}}\\f99999999999 \\'e0}", "а\n",
     RichTextStatus::Complete},
    {"HugeBinaryLength", "{\\rtf1 a\\bin99999999999 bc}", "a\n", RichTextStatus::Unterminated},
    {"NegativeBinaryLength", "{\\rtf1 a\\bin-5 bc}", "abc\n", RichTextStatus::Complete},
    {"OverlongControlWord", "{\\rtf1 a\\" + QByteArray(100, 'x') + " b}", "ab\n", RichTextStatus::Complete},
    {"LoneHighSurrogate", "{\\rtf1\\uc0 \\u-10179 y\\u-10179\\par z}", "\uFFFDy\uFFFD\nz\n", RichTextStatus::Complete},
    {"LoneLowSurrogate", "{\\rtf1\\uc0 \\u-8704 z}", "\uFFFDz\n", RichTextStatus::Complete},
    {"BinaryJunk", QByteArray("{\\rtf1 \x01\x02\xff\x00\x80\\\x00}x}", 16), "ÿ€\n", RichTextStatus::Abandoned, "x"},
    {"DeepButAllowedNesting", nested(500, "x"), "axb\n", RichTextStatus::Complete},
    {"NestingBeyondTheLimit", nested(100000, "x"), "a\n", RichTextStatus::Abandoned, "xb"},
    {"HiddenGroupNestedBeyondTheLimit",
     "{\\rtf1 a{\\*\\foo" + QByteArray(2000, '{') + "x\\bin1 }" + QByteArray(2000, '}') + "}b}", "ab\n",
     RichTextStatus::Complete},
    {"HiddenGroupLeftOpenBeyondTheLimit", "{\\rtf1 a{\\pict" + QByteArray(2000, '{') + "0102", "a\n",
     RichTextStatus::Unterminated},
    {"UnclosedDeepNesting", "{\\rtf1 a" + QByteArray(100000, '{'), "a\n", RichTextStatus::Abandoned},
};

INSTANTIATE_TEST_SUITE_P(RichText, Malformed, testing::ValuesIn(kMalformed),
                         [](const testing::TestParamInfo<MalformedCase>& info) {
                             return std::string(info.param.name);
                         });

// --- HTML ------------------------------------------------------------------------------

TEST(Html, FormatsParagraphsAndEscapesText)
{
    const Case cases[] = {
        {"Formats", R"({\rtf1 \b bold\b0  \i it\i0  \ul u\ul0  x})", "<p><b>bold</b> <i>it</i> <u>u</u> x</p>\n"},
        {"NestedFormats", R"({\rtf1 \b a\i b\b0 c\i0 d})", "<p><b>a<i>b</i></b><i>c</i>d</p>\n"},
        {"GroupRestoresFormat", R"({\rtf1 {\b a}b})", "<p><b>a</b>b</p>\n"},
        {"PlainResetsFormat", R"({\rtf1 \b\i\ul a\plain b})", "<p><b><i><u>a</u></i></b>b</p>\n"},
        {"FormatCarriesIntoTheNextParagraph", R"({\rtf1 \b a\par b})", "<p><b>a</b></p>\n<p><b>b</b></p>\n"},
        {"UnderlineKinds", R"({\rtf1 \uldb a\ulnone b\ulwave c\ulnone d\ulc1 e})", "<p><u>a</u>b<u>c</u>de</p>\n"},
        {"Escaping", R"({\rtf1 a<b>&"c"})", "<p>a&lt;b&gt;&amp;&quot;c&quot;</p>\n"},
        {"LineBreakAndEmptyParagraph", R"({\rtf1 a\line b\par\par c})", "<p>a<br>b</p>\n<p>&nbsp;</p>\n<p>c</p>\n"},
        {"SpacesAndTabsKept", R"({\rtf1  a  b\tab c\~d})", "<p>&nbsp;a &nbsp;b&nbsp;&nbsp;&nbsp;&nbsp;c&nbsp;d</p>\n"},
        {"NothingForFormattingOnly", R"({\rtf1 a{\b}})", "<p>a</p>\n"},
        {"EmptyDocument", R"({\rtf1\pard\par})", ""},
        {"PlainText", "a<b\n\nc & d", "<p>a&lt;b</p>\n<p>&nbsp;</p>\n<p>c &amp; d</p>\n"},
        {"EmptyPlainText", "", ""},
        {"PlainLineOfControlCharactersIsEmpty", "\x01\x02\nb", "<p>&nbsp;</p>\n<p>b</p>\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(richTextToHtml(bytes(c.input)), QString::fromUtf8(c.expected)) << c.name;
}

TEST(Html, TextNoteKeepsItsCharacters)
{
    // Letters beyond ASCII stay as characters and only the markup sign is escaped; the closing CR
    // LF ends the one paragraph without opening a second.
    EXPECT_EQ(richTextToHtml(QStringLiteral("Цена < 5 €\r\n")), QStringLiteral("<p>Цена &lt; 5 €</p>\n"));
}

} // namespace
