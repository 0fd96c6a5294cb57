#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <cstdint>

namespace gpc {

// How far a rich-text document could be read. The readers never fail: they return the
// text they could read, and the status says whether that is all of it.
enum class RichTextStatus : std::uint8_t {
    Complete,     // plain text, or an RTF document whose outer group closed
    Unterminated, // the input ended inside the document (missing closing braces, cut off);
                  // all of the text it holds was read
    Abandoned,    // some of the text is not in the result: text after the document's
                  // closing brace, or groups nested deeper than the reader can follow where
                  // text is shown (the text from there on is left out). What follows the
                  // closing brace without text (stray braces, paragraph marks, groups that
                  // show nothing) leaves a document Complete.
};

// True when the content is an RTF document: "{\rtf" after an optional UTF-8 byte-order
// mark (U+FEFF for text) and white space.
bool isRichText(QByteArrayView content);

// Text in bytes that are not RTF: UTF-8 when they are valid UTF-8, else Windows-1252 (as
// an older Windows program writes its text).
QString decodePlainBytes(QByteArrayView bytes);
bool isRichText(QStringView content);

// The plain text of a note: an RTF document reduced to its text, anything else taken as
// plain text. One paragraph a line, no word wrapping, every line ending in CR LF, the
// last one too. As in a rich edit control, the final \par of an RTF document ends its
// last paragraph instead of opening an empty one, and a last paragraph without \par is
// a line all the same: "abc\par" and "abc" both give "abc" CR LF, and an empty document
// (saved by word processors as a lone \par) gives the empty text.
//
// Of an RTF document only the body text counts. Left out are the font, colour and style
// tables, document information, pictures, objects (an object shows its result), headers,
// footers, footnotes, annotations, field instructions (a field shows its result), list
// numbers and bullets, and every {\* ...} group; a group that starts with a control word
// this reader does not know keeps its text. Table cells are separated by a tab and each
// row is a line. 8-bit characters are decoded in the code page of the current font's
// character set (1252 for ANSI), else of \ansicpg (1252 when there is none or it is
// unknown). An RTF note held as text reads like its bytes, except that characters above
// U+007F outside escapes are taken as they are.
//
// Bytes that are not RTF are read as UTF-8, or as code page 1252 when they are not valid
// UTF-8. Text that is not RTF keeps every character; only its line breaks (CR LF, LF, CR)
// become CR LF.
QString richTextToPlainText(const QByteArray& content, RichTextStatus* status = nullptr);
QString richTextToPlainText(const QString& content, RichTextStatus* status = nullptr);
// The same, and when the status is Abandoned, lostText tells what the result lacks: the
// start of the text left out, its white space and line breaks folded to single spaces,
// at most 40 characters and an ellipsis when more follows; empty when there is no text to
// show (groups nested too deep to be followed). Empty for any other status.
QString richTextToPlainText(const QByteArray& content, RichTextStatus* status, QString* lostText);
QString richTextToPlainText(const QString& content, RichTextStatus* status, QString* lostText);

// The same document as simple HTML for display: one <p> per paragraph, <br> for a line
// break inside a paragraph, <b>, <i> and <u> for bold, italic and underlined text, and
// the text HTML-escaped. Runs of spaces and tabs are kept with &nbsp;; an empty
// paragraph is <p>&nbsp;</p>. Each </p> is followed by a line feed.
QString richTextToHtml(const QByteArray& content, RichTextStatus* status = nullptr);
QString richTextToHtml(const QString& content, RichTextStatus* status = nullptr);

} // namespace gpc
