// libFuzzer target for the rich-text reader: feeds the input to both readers, as it
// comes and as the body of an RTF document, and checks what any output must satisfy.
#include "platform/richtext/richtext.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

void fail(const char* what)
{
    std::fprintf(stderr, "richtext_fuzz: %s\n", what);
    std::abort();
}

bool isValidUtf16(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate()) {
            if (i + 1 >= text.size() || !text[i + 1].isLowSurrogate())
                return false;
            ++i;
        } else if (c.isLowSurrogate()) {
            return false;
        }
    }
    return true;
}

// Every line ends in CR LF and no CR or LF stands alone.
qsizetype checkLines(const QString& text)
{
    if (!text.isEmpty() && !text.endsWith(QStringLiteral("\r\n")))
        fail("plain text does not end with CR LF");
    qsizetype lines = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r') {
            if (i + 1 >= text.size() || text[i + 1] != u'\n')
                fail("CR without LF");
            ++lines;
            ++i;
        } else if (text[i] == u'\n') {
            fail("LF without CR");
        }
    }
    return lines;
}

// Only our own tags, properly nested, <b>/<i>/<u> only inside <p>; returns the number
// of line ends (paragraphs and <br>).
qsizetype checkHtml(const QString& html)
{
    static const QString tags[] = {QStringLiteral("<p>"),  QStringLiteral("</p>"), QStringLiteral("<b>"),
                                   QStringLiteral("</b>"), QStringLiteral("<i>"),  QStringLiteral("</i>"),
                                   QStringLiteral("<u>"),  QStringLiteral("</u>"), QStringLiteral("<br>")};
    std::vector<char16_t> open;
    qsizetype lineEnds = 0;
    for (qsizetype i = 0; i < html.size(); ++i) {
        if (html[i] == u'>')
            fail("unescaped >");
        if (html[i] != u'<')
            continue;
        const QString* tag = nullptr;
        for (const QString& t : tags) {
            if (QStringView(html).sliced(i).startsWith(t)) {
                tag = &t;
                break;
            }
        }
        if (!tag)
            fail("unknown tag or unescaped <");
        const bool closing = tag->at(1) == u'/';
        const char16_t name = tag->at(closing ? 2 : 1).unicode();
        if (*tag == QStringLiteral("<br>")) {
            if (open.empty() || open.front() != u'p')
                fail("<br> outside a paragraph");
            ++lineEnds;
        } else if (closing) {
            if (open.empty() || open.back() != name)
                fail("badly nested closing tag");
            open.pop_back();
            if (name == u'p') {
                ++lineEnds;
                if (i + 4 >= html.size() || html[i + 4] != u'\n')
                    fail("</p> not followed by a line feed");
            }
        } else {
            if ((name == u'p') != open.empty())
                fail("<p> inside a paragraph or a format outside one");
            for (const char16_t o : open) {
                if (o == name)
                    fail("format opened twice");
            }
            open.push_back(name);
        }
        i += tag->size() - 1;
    }
    if (!open.empty())
        fail("unclosed tag");
    return lineEnds;
}

void check(const QByteArray& input)
{
    gpc::RichTextStatus plainStatus;
    gpc::RichTextStatus htmlStatus;
    const QString plain = gpc::richTextToPlainText(input, &plainStatus);
    const QString html = gpc::richTextToHtml(input, &htmlStatus);
    if (plainStatus != htmlStatus)
        fail("the two readers end differently");
    if (!isValidUtf16(plain) || !isValidUtf16(html))
        fail("invalid UTF-16");
    // What an abandoned read left out is told briefly, and only then.
    gpc::RichTextStatus lostStatus;
    QString lost;
    if (gpc::richTextToPlainText(input, &lostStatus, &lost) != plain || lostStatus != plainStatus)
        fail("the reader that tells what was left out reads differently");
    if (!lost.isEmpty() && lostStatus != gpc::RichTextStatus::Abandoned)
        fail("text left out of a read that was not abandoned");
    if (!isValidUtf16(lost) || lost.size() > 41)
        fail("what was left out is not told briefly in valid UTF-16");
    if (checkLines(plain) != checkHtml(html))
        fail("plain text and HTML disagree on lines");
    // No input byte gives more than two characters (a \par of four bytes gives CR LF,
    // a LF of plain text CR LF); the last line adds at most its CR LF.
    if (plain.size() > 2 * input.size() + 2)
        fail("plain text longer than its input allows");
    // Plain text read again is itself, unless it happens to look like RTF.
    if (!gpc::isRichText(QStringView(plain)) && gpc::richTextToPlainText(plain) != plain)
        fail("plain text does not read back as itself");

    // For 7-bit input the note read as text and as bytes must agree.
    bool ascii = true;
    for (const char c : input)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) {
        const QString text = QString::fromLatin1(input);
        if (gpc::richTextToPlainText(text) != plain || gpc::richTextToHtml(text) != html)
            fail("text and bytes read differently");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    check(input);
    check(QByteArray("{\\rtf1 ") + input);
    return 0;
}
