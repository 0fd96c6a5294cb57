#include "platform/richtext/codepages.h"

#include <QByteArrayView>
#include <algorithm>
#include <array>
#include <cstdio>

namespace gpc {

namespace {

struct SingleBytePage {
    int number;
    std::array<char16_t, 128> upper; // bytes 0x80..0xFF
};

constexpr SingleBytePage kPages[] = {
#include "platform/richtext/codepages_table.inc"
};

static_assert(std::is_sorted(std::begin(kPages), std::end(kPages),
                             [](const SingleBytePage& a, const SingleBytePage& b) { return a.number < b.number; }));

const char16_t* singleByteTable(int codePage)
{
    const auto it = std::lower_bound(std::begin(kPages), std::end(kPages), codePage,
                                     [](const SingleBytePage& page, int n) { return page.number < n; });
    return it != std::end(kPages) && it->number == codePage ? it->upper.data() : nullptr;
}

const char16_t* table1252()
{
    static const char16_t* const table = singleByteTable(1252);
    return table;
}

// Pages handed to Qt's converters. Kept to a known list so that a document naming odd
// code pages cannot make us look up converters by the thousand.
bool hasConverter(int codePage)
{
    switch (codePage) {
    case 932:
    case 936:
    case 949:
    case 950:
    case 20866: // KOI8-R
    case 21866: // KOI8-U
    case 65001:
        return true;
    default:
        return codePage >= 28591 && codePage <= 28606; // ISO 8859
    }
}

QStringDecoder makeConverter(int codePage)
{
    // A byte-order mark inside a document is text like any other.
    constexpr auto flags = QStringConverter::Flag::ConvertInitialBom;
    if (codePage == 65001)
        return QStringDecoder(QStringDecoder::Utf8, flags);
    char name[24];
    std::snprintf(name, sizeof name, "windows-%d", codePage);
    return QStringDecoder(name, flags);
}

} // namespace

int codePageOfCharset(int charset)
{
    switch (charset) {
    case 0:
        return 1252; // ANSI
    case 77:
        return 10000; // Mac Roman
    case 128:
        return 932; // Shift-JIS
    case 129:
        return 949; // Hangul
    case 134:
        return 936; // GB2312 / GBK
    case 136:
        return 950; // Big5
    case 161:
        return 1253; // Greek
    case 162:
        return 1254; // Turkish
    case 163:
        return 1258; // Vietnamese
    case 177:
        return 1255; // Hebrew
    case 178:
        return 1256; // Arabic
    case 186:
        return 1257; // Baltic
    case 204:
        return 1251; // Cyrillic
    case 222:
        return 874; // Thai
    case 238:
        return 1250; // Central European
    case 254:
        return 437; // PC 437
    case 255:
        return 850; // OEM
    default:
        return 0;
    }
}

void CodePageDecoder::setCodePage(int codePage)
{
    if (codePage == m_codePage)
        return;
    reset();
    m_codePage = codePage;
    m_table = singleByteTable(codePage);
    if (m_table)
        return;
    if (hasConverter(codePage)) {
        if (m_converterPage != codePage) {
            m_converterPage = codePage;
            m_converter = makeConverter(codePage);
        }
        if (m_converter.isValid())
            return;
    }
    m_table = table1252();
}

int CodePageDecoder::decode(unsigned char byte, char16_t* out)
{
    if (m_codePage == 0)
        setCodePage(1252);
    if (m_table) {
        out[0] = byte < 0x80 ? char16_t(byte) : m_table[byte - 0x80];
        return 1;
    }
    if (m_converter.requiredSpace(1) > kMaxUnits) { // never for the pages we hand over
        reset();
        out[0] = u'\uFFFD';
        return 1;
    }
    const char c = char(byte);
    QChar* const begin = reinterpret_cast<QChar*>(out);
    const QChar* const end = m_converter.appendToBuffer(begin, QByteArrayView(&c, 1));
    const int written = int(end - begin);
    m_pending = written == 0;
    return written;
}

void CodePageDecoder::reset()
{
    if (m_converter.isValid())
        m_converter.resetState();
    m_pending = false;
}

} // namespace gpc
