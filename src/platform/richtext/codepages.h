#pragma once

#include <QStringDecoder>

namespace gpc {

// The code page a font's \fcharset selects, or 0 when the font follows the document's
// code page (the default and symbol character sets, and any we do not know). ANSI (0) is
// Windows-1252 whatever the document's \ansicpg: a Western font in a Cyrillic or Japanese
// document holds Western text.
int codePageOfCharset(int charset);

// Decodes the 8-bit text of an RTF document one byte at a time in a Windows code page.
// Single-byte code pages come from our own tables; double-byte Asian code pages (932,
// 936, 949, 950), ISO 8859 pages, KOI8 and UTF-8 (65001) go through Qt's converters.
// Any other code page, or one the converters lack, is read as 1252.
class CodePageDecoder {
public:
    // Selects the code page for the bytes that follow; cheap when it does not change.
    void setCodePage(int codePage);
    int codePage() const { return m_codePage; }

    // Decodes one byte into out (room for kMaxUnits code units) and returns the number
    // written: 0 while a multi-byte character waits for its next byte.
    static constexpr int kMaxUnits = 16;
    int decode(unsigned char byte, char16_t* out);

    // True while the bytes decoded so far end inside a multi-byte character.
    bool pending() const { return m_pending; }
    // Forgets an unfinished multi-byte character.
    void reset();

private:
    int m_codePage = 0;
    const char16_t* m_table = nullptr; // upper half of a single-byte page; null: m_converter
    int m_converterPage = 0;           // the page m_converter was made for
    QStringDecoder m_converter;
    bool m_pending = false;
};

} // namespace gpc
