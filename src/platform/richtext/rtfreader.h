#pragma once

#include "platform/richtext/codepages.h"
#include "platform/richtext/richtext.h"

#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <vector>

namespace gpc {

// Character formatting reported with each run of text.
struct RichTextFormat {
    bool bold = false;
    bool italic = false;
    bool underline = false;

    friend bool operator==(const RichTextFormat&, const RichTextFormat&) = default;
};

// Receives the content of a document in reading order.
class RichTextSink {
public:
    virtual ~RichTextSink() = default;
    // A run of characters in one format. From the RTF reader it holds no control
    // characters but '\t'; plain text is passed on as it is.
    virtual void text(QStringView run, RichTextFormat format) = 0;
    // A line break inside a paragraph.
    virtual void lineBreak() = 0;
    // Ends the current paragraph, which may be empty.
    virtual void paragraphEnd() = 0;
};

// Feeds plain text to a sink: every line, ended by CR LF, LF or CR, is a paragraph; so
// is a last line without a line break, unless it is empty.
void readPlainText(QStringView text, RichTextSink& sink);

// Reads one RTF document, given from its opening brace, into a sink; a paragraph left
// open at the end is ended. One reader reads one document.
//
// The reader keeps its own stack of groups, so nesting costs no recursion; it follows
// kMaxDepth open groups. Groups nested deeper are skipped inside a destination that shows
// nothing; elsewhere the text from there on is left out. What follows the document's
// closing brace is read only to find out whether it holds text. The reader never throws:
// malformed input gives the text read so far and a status other than Complete.
class RtfReader {
public:
    static constexpr int kMaxDepth = 1000;
    // How much of the text left out lostText() gives.
    static constexpr int kLostTextLength = 40;

    explicit RtfReader(RichTextSink& sink);

    RichTextStatus read(QByteArrayView rtf);
    // Characters above U+007F in the text of the document are taken as they are.
    RichTextStatus read(QStringView rtf);

    // After a read that returned Abandoned: the start of the text that is not in the
    // result, with its runs of white space and line breaks as one space, at most
    // kLostTextLength characters and an ellipsis when more follows. Empty when there is
    // nothing to show, as for groups nested too deep to be followed.
    const QString& lostText() const { return m_lostText; }

    enum class Keyword : std::uint8_t;

private:
    enum class Destination : std::uint8_t {
        Text,      // body text
        Skip,      // a destination that holds nothing to show
        FontTable, // read for the fonts' code pages only
        Upr,       // \upr: shows its \ud alternative, skips the other
        Object,    // \object: shows its \result, skips its data
    };
    struct Group {
        RichTextFormat format;
        Destination destination = Destination::Text;
        // In a child group of \upr or \object: the control word (\ud, \result) that shows
        // the group when it comes first in it; Unknown elsewhere.
        Keyword shownBy{};
        std::uint8_t fallbackLength = 1; // \uc: characters after \u that stand in for it
        int font = -1;                   // \f; -1: the document's default font
    };
    struct Font {
        int number;
        int codePage; // 0: the document's code page
        bool fromCpg; // set by \cpg, which \fcharset does not override
    };

    template <typename Char> RichTextStatus parse(const Char* p, const Char* end);
    template <typename Char> const Char* controlWord(const Char* p, const Char* end);
    template <typename Char> void rawCharacter(char16_t c);

    void openGroup();
    // The space held after an opening brace: put as text, or dropped (a destination).
    void releaseHeldSpace(bool asText);
    static bool isDestinationWord(Keyword word);
    void closeGroup();
    void beginLoss();
    void loseText(char16_t unit);
    void keyword(Keyword word, bool hasParameter, int parameter);
    void fontTableKeyword(Keyword word, bool hasParameter, int parameter);
    void controlSymbol(char16_t c);
    void hexByte(unsigned char byte);
    void binary();

    bool takesText() const;
    bool skipsAsFallback();
    void textByte(unsigned char byte);
    void put(char16_t unit);
    void append(char16_t unit);
    void flushRun();
    void endParagraph();
    void endParagraphIfOpen();
    void openParagraph();
    void lineBreak();
    void cell();
    void interruptMultiByte();
    void settle();
    RichTextStatus finish(RichTextStatus status);

    Font* findFont(int number);
    void defineFont(int number);
    int currentCodePage();

    RichTextSink& m_sink;
    Group m_group;              // the innermost open group
    std::vector<Group> m_stack; // the groups around it
    std::vector<Font> m_fonts;  // sorted by number
    int m_fontBeingDefined = -1;
    int m_defaultFont = -1;
    int m_ansiCodePage = 1252;
    CodePageDecoder m_decoder;

    int m_fallbackLeft = 0; // characters still to skip after \u
    int m_pendingTabs = 0;  // cell ends not yet followed by text
    char16_t m_highSurrogate = 0;
    bool m_groupStart = false;       // no text since the innermost group opened
    bool m_groupOpening = false;     // nothing but \* since the innermost group opened
    bool m_heldSpace = false;        // a space after the group's opening brace, not yet told text
    int m_excessDepth = 0;           // groups open beyond kMaxDepth, which share its state
    bool m_afterEnd = false;         // past the document's closing brace
    bool m_losing = false;           // text goes to m_lostText instead of the sink
    bool m_tooDeep = false;          // groups beyond kMaxDepth left text unread
    bool m_textLost = false;         // text other than white space went to m_lostText
    bool m_lostSpace = false;        // white space to put before the next lost character
    bool m_lostCut = false;          // more text was lost than m_lostText holds
    bool m_paragraphOpen = false;    // the current paragraph has content
    long long m_emptyParagraphs = 0; // ended empty paragraphs not yet passed on
    QString m_lostText;              // the start of the text left out

    static constexpr int kRunLength = 256;
    RichTextFormat m_runFormat;
    int m_runLength = 0;
    char16_t m_run[kRunLength];
};

} // namespace gpc
