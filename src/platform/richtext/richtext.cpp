/*
 * Turns a note, given as bytes or as text, into plain text or HTML. convert() places a sink over
 * the result string and calls read(), which looks for the RTF opening. An RTF document goes to
 * RtfReader from its opening brace on; anything else is cut into paragraphs by readPlainText().
 * Both paths feed the same RichTextSink calls, so the output form depends only on the sink type.
 * The sinks keep a reference to the result string and must not outlive it.
 */
#include "platform/richtext/richtext.h"

#include "platform/richtext/codepages.h"
#include "platform/richtext/rtfreader.h"

#include <QStringDecoder>
#include <algorithm>

namespace gpc {

namespace {

// One line per paragraph, each ended by CR LF.
class PlainTextSink final : public RichTextSink {
public:
    explicit PlainTextSink(QString& out) : m_out(out) {}

    void text(QStringView run, RichTextFormat) override { m_out.append(run); }
    // A line break inside a paragraph looks the same as a paragraph's end here; only HtmlSink
    // tells them apart.
    void lineBreak() override { m_out.append(u"\r\n"); }
    void paragraphEnd() override { m_out.append(u"\r\n"); }

private:
    QString& m_out;
};

// <p> paragraphs with <b>, <i> and <u> kept properly nested.
class HtmlSink final : public RichTextSink {
public:
    explicit HtmlSink(QString& out) : m_out(out) {}

    void text(QStringView run, RichTextFormat format) override
    {
        // The paragraph and its tags are opened at the first character that is written, not at the
        // start of the run. A run of control characters alone thus opens nothing, and
        // paragraphEnd() still sees an empty paragraph.
        bool started = false;
        for (const QChar ch : run) {
            const char16_t c = ch.unicode();
            if (c < 0x20 && c != u'\t')
                continue; // control characters of a plain-text note
            if (!started) {
                openParagraph();
                setFormat(format);
                started = true;
            }
            switch (c) {
            case u'&':
                m_out.append(u"&amp;");
                break;
            case u'<':
                m_out.append(u"&lt;");
                break;
            case u'>':
                m_out.append(u"&gt;");
                break;
            case u'"':
                m_out.append(u"&quot;");
                break;
            case u' ':
                // HTML folds runs of spaces; keep them as the document has them.
                m_out.append(m_afterSpace ? u"&nbsp;" : u" ");
                m_afterSpace = true;
                // Skips the reset below the switch, which would make the next space a plain one
                // again: "a", two spaces, "b" must give "a &nbsp;b".
                continue;
            case u'\t':
                m_out.append(u"&nbsp;&nbsp;&nbsp;&nbsp;");
                break;
            case u'\u00A0':
                m_out.append(u"&nbsp;");
                break;
            default:
                m_out.append(ch);
                break;
            }
            m_afterSpace = false;
        }
    }

    void lineBreak() override
    {
        openParagraph();
        m_out.append(u"<br>");
        m_afterSpace = true;
    }

    void paragraphEnd() override
    {
        // No text or line break came since the last paragraph ended. The non-breaking space gives
        // the paragraph content, as browsers collapse an empty one.
        if (!m_paragraphOpen) {
            m_out.append(u"<p>&nbsp;</p>\n");
            return;
        }
        // Inline tags may not span paragraphs, so they close here; the next run's setFormat()
        // finds none open and writes again those it needs.
        closeTagsDownTo(0);
        m_out.append(u"</p>\n");
        m_paragraphOpen = false;
    }

private:
    static constexpr char16_t kTags[] = {u'b', u'i', u'u'};

    static bool wanted(char16_t tag, RichTextFormat format)
    {
        switch (tag) {
        case u'b':
            return format.bold;
        case u'i':
            return format.italic;
        default:
            return format.underline;
        }
    }

    void openParagraph()
    {
        if (m_paragraphOpen)
            return;
        m_out.append(u"<p>");
        m_paragraphOpen = true;
        m_afterSpace = true;
    }

    void setFormat(RichTextFormat format)
    {
        // Keeps the outermost open tags that are still wanted and closes everything inside the
        // first unwanted one, wanted or not, since tags can only close from the innermost
        // outwards. With b, i, u open and a bold underlined run next, keep is 1: </u></i> is
        // written, then <u> again.
        int keep = 0;
        while (keep < m_openCount && wanted(m_open[keep], format))
            ++keep;
        closeTagsDownTo(keep);
        for (const char16_t tag : kTags) {
            if (!wanted(tag, format) || std::find(m_open, m_open + m_openCount, tag) != m_open + m_openCount)
                continue;
            m_open[m_openCount++] = tag;
            m_out.append(u'<').append(QChar(tag)).append(u'>');
        }
    }

    void closeTagsDownTo(int count)
    {
        while (m_openCount > count)
            m_out.append(u"</").append(QChar(m_open[--m_openCount])).append(u'>');
    }

    QString& m_out;
    // The open tags as a stack, outermost first. Three slots are enough because setFormat() never
    // opens a tag that is already in it.
    char16_t m_open[3] = {};
    int m_openCount = 0;
    bool m_paragraphOpen = false;
    // True where HTML would drop or fold a plain space: after another space, at a paragraph's
    // start and after <br>.
    bool m_afterSpace = true;
};

// Where the "{\rtf" of an RTF document starts, or -1.
template <typename Char> qsizetype rtfStart(const Char* data, qsizetype size, char16_t byteOrderMark)
{
    qsizetype i = 0;
    if constexpr (sizeof(Char) == 1) {
        // The byte-order mark is three bytes in UTF-8 but a single unit in text, hence the two
        // branches.
        if (size >= 3 && data[0] == '\xEF' && data[1] == '\xBB' && data[2] == '\xBF')
            i = 3;
        Q_UNUSED(byteOrderMark);
    } else {
        if (size >= 1 && data[0] == byteOrderMark)
            i = 1;
    }
    while (i < size && (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n'))
        ++i;
    constexpr char prefix[] = "{\\rtf";
    constexpr qsizetype prefixLength = sizeof prefix - 1;
    // Guards the comparison below against reading past the end; the length leaves out the
    // literal's closing NUL.
    if (size - i < prefixLength)
        return -1;
    for (qsizetype k = 0; k < prefixLength; ++k) {
        if (data[i + k] != Char(prefix[k]))
            return -1;
    }
    return i;
}

qsizetype rtfStart(QByteArrayView content)
{
    return rtfStart(content.data(), content.size(), 0);
}
qsizetype rtfStart(QStringView content)
{
    return rtfStart(content.utf16(), content.size(), u'\uFEFF');
}

template <typename Content>
RichTextStatus readRtf(Content content, qsizetype start, RichTextSink& sink, QString* lostText)
{
    // The reader gets the content from the brace on, without the byte-order mark and white space
    // that rtfStart() stepped over.
    RtfReader reader(sink);
    const RichTextStatus status = reader.read(content.sliced(start));
    if (lostText)
        *lostText = reader.lostText();
    return status;
}

RichTextStatus read(QByteArrayView content, RichTextSink& sink, QString* lostText)
{
    if (const qsizetype start = rtfStart(content); start >= 0)
        return readRtf(content, start, sink, lostText);
    readPlainText(decodePlainBytes(content), sink);
    return RichTextStatus::Complete;
}

RichTextStatus read(QStringView content, RichTextSink& sink, QString* lostText)
{
    if (const qsizetype start = rtfStart(content); start >= 0)
        return readRtf(content, start, sink, lostText);
    readPlainText(content, sink);
    return RichTextStatus::Complete;
}

template <typename Sink, typename Content>
QString convert(const Content& content, RichTextStatus* status, QString* lostText = nullptr)
{
    QString out;
    Sink sink(out);
    // Cleared up front because read() does not touch it for plain text, and the caller's string
    // may hold something from an earlier call.
    if (lostText)
        lostText->clear();
    const RichTextStatus result = read(content, sink, lostText);
    if (status)
        *status = result;
    return out;
}

} // namespace

QString decodePlainBytes(QByteArrayView bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    // One invalid sequence sends the whole input through 1252, so a result never mixes both
    // encodings. The byte E9 before a space, for instance, is no valid UTF-8 and becomes "é".
    if (!utf8.hasError())
        return text;
    text.clear();
    text.reserve(bytes.size());
    CodePageDecoder decoder;
    decoder.setCodePage(1252);
    char16_t units[CodePageDecoder::kMaxUnits];
    for (const char c : bytes) {
        const int count = decoder.decode(static_cast<unsigned char>(c), units);
        text.append(reinterpret_cast<const QChar*>(units), count);
    }
    return text;
}

void readPlainText(QStringView text, RichTextSink& sink)
{
    const qsizetype size = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        if (i > start)
            sink.text(text.sliced(start, i - start), RichTextFormat());
        // Sent for an empty line too, with no text before it: "a", CR LF, LF, "b" gives the
        // paragraphs "a", "" and "b".
        sink.paragraphEnd();
        // CR LF counts as one break; without this step the LF would add an empty paragraph.
        if (c == u'\r' && i + 1 < size && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    // Text after the last break still forms a paragraph. When the input ends in a break nothing is
    // left, so "a" and "a" LF both give one paragraph.
    if (start < size) {
        sink.text(text.sliced(start), RichTextFormat());
        sink.paragraphEnd();
    }
}

bool isRichText(QByteArrayView content)
{
    return rtfStart(content) >= 0;
}
bool isRichText(QStringView content)
{
    return rtfStart(content) >= 0;
}

QString richTextToPlainText(const QByteArray& content, RichTextStatus* status)
{
    // The view picks the read() overload: bytes that are not RTF are decoded first, while the
    // QString form is passed on as it is.
    return convert<PlainTextSink>(QByteArrayView(content), status);
}

QString richTextToPlainText(const QString& content, RichTextStatus* status)
{
    return convert<PlainTextSink>(QStringView(content), status);
}

QString richTextToPlainText(const QByteArray& content, RichTextStatus* status, QString* lostText)
{
    return convert<PlainTextSink>(QByteArrayView(content), status, lostText);
}

QString richTextToPlainText(const QString& content, RichTextStatus* status, QString* lostText)
{
    return convert<PlainTextSink>(QStringView(content), status, lostText);
}

QString richTextToHtml(const QByteArray& content, RichTextStatus* status)
{
    // Takes the same path as the plain text, so status means the same for both.
    return convert<HtmlSink>(QByteArrayView(content), status);
}

QString richTextToHtml(const QString& content, RichTextStatus* status)
{
    return convert<HtmlSink>(QStringView(content), status);
}

} // namespace gpc
