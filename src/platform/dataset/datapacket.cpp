/*
 * Turns a data set's field definitions and rows into an XML or binary packet and back. A RowFeeder
 * hands the writers one row after another, each an array of values in field order. Both readers
 * build a complete DataSet::Table, its cells stored row after row; loadFromPacket picks the reader
 * by the leading bytes and gives the table to the data set once parsing has succeeded. Malformed
 * input ends in fail(), which throws PacketError. The writer and reader of a format must change
 * together, as they share the null convention and the layout.
 */
#include "platform/dataset/datapacket.h"

#include "platform/dataset/errors.h"

#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <QtEndian>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <pugixml.hpp>

namespace gpc {

namespace {

// ----------------------------------------------------------------------------------------
// Shared helpers

constexpr char kBinaryMagic[8] = {'G', 'P', 'C', 'P', 'A', 'C', 'K', '\x1a'};
// The reader accepts exactly this number, so raising it makes packets written earlier unreadable
// unless readBinary learns to handle both layouts.
constexpr quint16 kBinaryVersion = 1;

// CRC-32 (the zip polynomial), eight bytes a step: the check must not cost more than
// reading the packet.
using CrcTables = std::array<std::array<quint32, 256>, 8>;

// Built on first use; C++ makes the initialisation of a function-local static thread-safe. t[0] is
// the usual table for one byte, and t[k][i] is the effect of byte i followed by k zero bytes,
// which lets crc32 look up eight bytes independently and combine the results with XOR.
const CrcTables& crcTables()
{
    static const CrcTables tables = [] {
        CrcTables t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            // For i = 128, seven shifts bring the set bit down to 1 and the eighth step turns that
            // into 0xEDB88320, so t[0][128] is the polynomial itself.
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][i] = c;
        }
        // An entry of table k is made from the entry for the same i in table k - 1 and from an
        // arbitrary entry of t[0], so t[0] has to be complete before this loop starts.
        for (quint32 i = 0; i < 256; ++i) {
            for (std::size_t k = 1; k < 8; ++k)
                t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
        }
        return t;
    }();
    return tables;
}

// The value starts as all ones and is inverted at the end, as zip does it. The text "123456789"
// takes one step of eight bytes and one single byte and gives 0xCBF43926; empty input gives 0.
quint32 crc32(const char* data, std::size_t size)
{
    const CrcTables& t = crcTables();
    quint32 c = 0xFFFFFFFFu;
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    while (size >= 8) {
        // Putting the bytes together with shifts gives the same number on either byte order and
        // needs no alignment. The running value is mixed into the first four bytes. The first byte
        // has seven more behind it in the step and so uses t[7], the last has none and uses t[0].
        const quint32 lo = c ^ (quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24);
        c = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^ t[3][p[4]] ^
            t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
        p += 8;
        size -= 8;
    }
    while (size-- > 0)
        c = t[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

struct TypeName {
    FieldType type;
    const char* name;
    const char* subtype;
};

// One table serves both directions. Blob and Memo share the name "bin.hex", so the subtype has to
// be written for them, and parseTypeName decides between them by it.
constexpr TypeName kTypeNames[] = {
    {FieldType::String, "string", nullptr},     {FieldType::WideString, "string.uni", nullptr},
    {FieldType::Integer, "i4", nullptr},        {FieldType::LargeInt, "i8", nullptr},
    {FieldType::Float, "r8", nullptr},          {FieldType::Fixed, "fixedFMT", nullptr},
    {FieldType::Boolean, "boolean", nullptr},   {FieldType::Date, "date", nullptr},
    {FieldType::DateTime, "dateTime", nullptr}, {FieldType::Blob, "bin.hex", "Binary"},
    {FieldType::Memo, "bin.hex", "Text"},
};

// A type without an entry falls back to the first one and would be written as "string", so a new
// FieldType needs its own entry in kTypeNames.
const TypeName& typeName(FieldType t)
{
    for (const TypeName& n : kTypeNames) {
        if (n.type == t)
            return n;
    }
    return kTypeNames[0];
}

// Accepts an ASCII subset of what XML allows: "A-1" passes, "1A" fails because a digit may not
// come first, and a name with a space or an accented letter fails too. Names beginning with "xml"
// are reserved by the standard. A refused name is no error; attributeNames makes an alias for it.
bool isXmlName(const QString& name)
{
    if (name.isEmpty())
        return false;
    for (int i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        const bool other = (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (!(letter || (i > 0 && other)))
            return false;
    }
    return !name.startsWith(QLatin1String("xml"), Qt::CaseInsensitive);
}

// Attribute names of the fields: the field name where it is a valid XML name, else a
// made-up name (the real one then goes into "fieldname").
std::vector<QByteArray> attributeNames(const std::vector<FieldDef>& defs)
{
    std::vector<QByteArray> names;
    QSet<QString> used;
    // The usable names are collected first, so that an alias cannot take the name of a field
    // further on. A second field named "Unit price" becomes _F2, or _F2_ if another field is
    // called _f2. The comparison is in lower case because readXml finds its columns that way.
    for (const FieldDef& d : defs) {
        if (isXmlName(d.name))
            used.insert(d.name.toLower());
    }
    for (std::size_t i = 0; i < defs.size(); ++i) {
        if (isXmlName(defs[i].name)) {
            names.push_back(defs[i].name.toUtf8());
            continue;
        }
        QString alias = QStringLiteral("_F%1").arg(i + 1);
        while (used.contains(alias.toLower()))
            alias += QLatin1Char('_');
        used.insert(alias.toLower());
        names.push_back(alias.toUtf8());
    }
    return names;
}

// ----------------------------------------------------------------------------------------
// XML writer

void appendEscaped(QByteArray& out, const char* s, qsizetype n)
{
    // Marks the first byte not copied yet, so that plain stretches go out in one piece. For a<b
    // the '<' makes the loop append "a" and "&lt;" and move start to 2; the append after the loop
    // adds "b".
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        // With a signed char the bytes of non-ASCII UTF-8 characters would be negative, pass the c
        // < 0x20 test and be torn apart into character references.
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const char* rep = nullptr;
        char num[8];
        switch (c) {
        case '&':
            rep = "&amp;";
            break;
        case '<':
            rep = "&lt;";
            break;
        case '>':
            rep = "&gt;";
            break;
        case '"':
            rep = "&quot;";
            break;
        default:
            if (c < 0x20) { // keeps CR, LF, tab and control characters byte for byte
                std::snprintf(num, sizeof num, "&#%d;", int(c));
                rep = num;
            }
            break;
        }
        if (rep) {
            out.append(s + start, i - start);
            out.append(rep);
            start = i + 1;
        }
    }
    out.append(s + start, n - start);
}

void appendEscaped(QByteArray& out, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    appendEscaped(out, utf8.constData(), utf8.size());
}

void appendNumber(QByteArray& out, std::int64_t v)
{
    // The longest 64-bit number, with its sign, has 20 characters, so the buffer cannot be too
    // small. to_chars ignores the locale and therefore adds no group separators.
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr - buf);
}

// Expects 0 to 99: 7 gives "07", while a larger number would give a first character that is no
// digit.
void appendTwo(QByteArray& out, int v)
{
    out.append(char('0' + v / 10));
    out.append(char('0' + v % 10));
}

void appendDate(QByteArray& out, const QDate& d)
{
    const int y = d.year();
    if (y < 0 || y > 9999) {
        out.append(d.toString(QStringLiteral("yyyyMMdd")).toLatin1());
        return;
    }
    // The year goes out in two halves because appendTwo writes two digits: 5 March 2024 becomes
    // 20, 24, 03, 05, that is "20240305".
    appendTwo(out, y / 100);
    appendTwo(out, y % 100);
    appendTwo(out, d.month());
    appendTwo(out, d.day());
}

void appendXmlValue(QByteArray& out, FieldType type, const Value& v)
{
    switch (type) {
    case FieldType::String:
    case FieldType::WideString:
    case FieldType::Memo:
        appendEscaped(out, v.kind() == Value::Kind::Text ? v.textValue() : v.toString());
        return;
    case FieldType::Integer:
    case FieldType::LargeInt:
        appendNumber(out, v.toInt64());
        return;
    // Without a precision, to_chars writes the shortest text that reads back as the same double:
    // 0.1 stays "0.1", and nothing is lost between saving and loading.
    case FieldType::Float: {
        char buf[64];
        const auto r = std::to_chars(buf, buf + sizeof buf, v.toDouble());
        out.append(buf, r.ptr - buf);
        return;
    }
    case FieldType::Fixed:
        out.append(v.kind() == Value::Kind::Decimal ? v.decimalValue().toString().toLatin1() : v.toString().toLatin1());
        return;
    case FieldType::Boolean:
        out.append(v.toBool() ? "TRUE" : "FALSE");
        return;
    case FieldType::Date:
        appendDate(out, v.toDate());
        return;
    case FieldType::DateTime: {
        const QDateTime dt = v.toDateTime();
        appendDate(out, dt.date());
        const QTime t = dt.time();
        out.append('T');
        appendTwo(out, t.hour());
        out.append(':');
        appendTwo(out, t.minute());
        out.append(':');
        appendTwo(out, t.second());
        // The milliseconds follow the seconds without a separator: 14:07:09 and 45 ms ends in
        // "T14:07:09045". They need all three digits, since parseDateTimeText reads exactly three.
        const int ms = t.msec();
        out.append(char('0' + ms / 100));
        appendTwo(out, ms % 100);
        return;
    }
    // The field type is called bin.hex, yet the content is Base64; parseXmlValue decodes it as
    // such.
    case FieldType::Blob:
        out.append(v.toBytes().toBase64());
        return;
    }
}

// The indented flag changes white space between the elements and nothing else. readXml drops that
// white space while parsing, so both forms load alike.
QByteArray writeXml(const std::vector<FieldDef>& defs, const RowFeeder& rows, bool indented)
{
    const std::vector<QByteArray> attrs = attributeNames(defs);
    QByteArray out;
    out.reserve(4096);
    const char* nl = indented ? "\n" : "";
    auto indent = [&](int depth) {
        if (indented)
            out.append(QByteArray(depth * 2, ' '));
    };
    out.append("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n");
    out.append("<DATAPACKET Version=\"2.0\">");
    out.append(nl);
    indent(1);
    out.append("<METADATA>");
    out.append(nl);
    indent(2);
    out.append("<FIELDS>");
    out.append(nl);
    for (std::size_t i = 0; i < defs.size(); ++i) {
        const FieldDef& d = defs[i];
        const TypeName& tn = typeName(d.type);
        indent(3);
        out.append("<FIELD attrname=\"");
        appendEscaped(out, attrs[i].constData(), attrs[i].size());
        out.append('"');
        // The real name is written just where an alias stands in for it; without a fieldname the
        // reader takes the attrname as the field's name.
        if (attrs[i] != d.name.toUtf8()) {
            out.append(" fieldname=\"");
            appendEscaped(out, d.name);
            out.append('"');
        }
        out.append(" fieldtype=\"");
        out.append(tn.name);
        out.append('"');
        if (tn.subtype) {
            out.append(" SUBTYPE=\"");
            out.append(tn.subtype);
            out.append('"');
        }
        // Size 0 means a text without a length limit. It is left out here, and the reader takes a
        // missing WIDTH as 0 again.
        if ((d.type == FieldType::String || d.type == FieldType::WideString) && d.size > 0) {
            out.append(" WIDTH=\"");
            appendNumber(out, d.size);
            out.append('"');
        }
        if (d.type == FieldType::Fixed) {
            out.append(" DECIMALS=\"");
            appendNumber(out, d.size);
            out.append('"');
        }
        if (d.required)
            out.append(" required=\"true\"");
        out.append("/>");
        out.append(nl);
    }
    indent(2);
    out.append("</FIELDS>");
    out.append(nl);
    indent(2);
    out.append("<PARAMS/>");
    out.append(nl);
    indent(1);
    out.append("</METADATA>");
    out.append(nl);

    // The rows gather in a buffer of their own because the feeder does not say beforehand how many
    // will come, and the form of the ROWDATA element depends on whether there are any.
    QByteArray body;
    std::size_t rowCount = 0;
    rows([&](const Value* row) {
        ++rowCount;
        if (indented)
            body.append("    ");
        body.append("<ROW");
        for (std::size_t i = 0; i < defs.size(); ++i) {
            // A null is expressed by the missing attribute, whereas an empty text is written as an
            // attribute with an empty value, so the packet keeps the two apart.
            if (row[i].isNull())
                continue;
            body.append(' ');
            body.append(attrs[i]);
            body.append("=\"");
            appendXmlValue(body, defs[i].type, row[i]);
            body.append('"');
        }
        body.append("/>");
        body.append(nl);
    });
    indent(1);
    if (rowCount == 0) {
        out.append("<ROWDATA/>");
    } else {
        out.append("<ROWDATA>");
        out.append(nl);
        out.append(body);
        indent(1);
        out.append("</ROWDATA>");
    }
    out.append(nl);
    out.append("</DATAPACKET>");
    out.append(indented ? "\n" : "");
    return out;
}

// ----------------------------------------------------------------------------------------
// XML reader

[[noreturn]] void fail(const QString& what)
{
    throw PacketError(QStringLiteral("Invalid data packet: %1").arg(what));
}

// The subtype counts for bin.hex alone. pugixml returns an empty string for a missing attribute,
// so a bin.hex field without a SUBTYPE becomes a Memo, and one without a fieldtype ends in the
// error below.
FieldType parseTypeName(const char* type, const char* subtype, const QString& field)
{
    for (const TypeName& n : kTypeNames) {
        if (std::strcmp(n.name, type) != 0)
            continue;
        if (!n.subtype)
            return n.type;
        // bin.hex: text unless told it is binary
        return std::strcmp(subtype, "Binary") == 0 ? FieldType::Blob : FieldType::Memo;
    }
    fail(QStringLiteral("field '%1' has the unknown type '%2'").arg(field, QString::fromUtf8(type)));
}

// from_chars knows the minus sign but not the plus, hence the skip. Comparing r.ptr with end
// refuses leftovers such as the x in "12x"; a number too large for 64 bits is reported through
// r.ec, and so is an empty text.
bool parseInt(const char* p, const char* end, std::int64_t& out)
{
    if (p != end && *p == '+')
        ++p;
    const auto r = std::from_chars(p, end, out);
    return r.ec == std::errc() && r.ptr == end && p != end;
}

// Reads exactly n digits and moves the caller's p past them. On failure p may stand partway
// through, so callers give up on false instead of trying another form from there.
bool parseDigitsN(const char*& p, const char* end, int n, int& out)
{
    out = 0;
    for (int i = 0; i < n; ++i, ++p) {
        if (p == end || *p < '0' || *p > '9')
            return false;
        out = out * 10 + (*p - '0');
    }
    return true;
}

// Takes "20240305" and "2024-03-05". The first dash decides the form, so "2024-0305" fails for
// want of the second one. p ends up behind the day, and the caller decides whether more text may
// follow.
bool parseDateText(const char*& p, const char* end, QDate& out)
{
    int y = 0, m = 0, d = 0;
    if (!parseDigitsN(p, end, 4, y))
        return false;
    const bool dashed = p != end && *p == '-';
    if (dashed)
        ++p;
    if (!parseDigitsN(p, end, 2, m))
        return false;
    if (dashed) {
        if (p == end || *p != '-')
            return false;
        ++p;
    }
    if (!parseDigitsN(p, end, 2, d))
        return false;
    out = QDate(y, m, d);
    // The digits alone do not make a date: for 2023-02-30 QDate is invalid and the text is
    // refused.
    return out.isValid();
}

bool parseDateTimeText(const char* p, const char* end, QDateTime& out)
{
    QDate date;
    if (!parseDateText(p, end, date))
        return false;
    // A date without a time stands for midnight.
    QTime time(0, 0);
    if (p != end) {
        if (*p != 'T' && *p != ' ')
            return false;
        ++p;
        int h = 0, mi = 0, s = 0, ms = 0;
        // The order of the tests matters: p == end is checked before *p++ reads the colon, so a
        // text that breaks off early fails without a read past its end.
        if (!parseDigitsN(p, end, 2, h) || p == end || *p++ != ':' || !parseDigitsN(p, end, 2, mi) || p == end ||
            *p++ != ':' || !parseDigitsN(p, end, 2, s))
            return false;
        // The milliseconds may follow a dot or come directly, so "09.045" and "09045" mean the
        // same. If they are missing, ms stays 0; one or two digits are refused.
        if (p != end && *p == '.')
            ++p;
        if (p != end && !parseDigitsN(p, end, 3, ms))
            return false;
        if (p != end)
            return false;
        time = QTime(h, mi, s, ms);
        if (!time.isValid())
            return false;
    }
    out = QDateTime(date, time, Qt::UTC);
    return true;
}

Value parseXmlValue(const FieldDef& def, const char* text, std::size_t len, std::size_t rowNo)
{
    const char* end = text + len;
    // fail() throws, so this returns nothing. The return type Value is there to let the branches
    // below write return bad(). The quoted text is cut to 60 bytes to keep the message readable
    // when a large blob is at fault.
    auto bad = [&]() -> Value {
        fail(QStringLiteral("row %1, field '%2': '%3' is not a valid %4 value")
                 .arg(rowNo)
                 .arg(def.name, QString::fromUtf8(text, qsizetype(std::min<std::size_t>(len, 60))),
                      QLatin1String(typeName(def.type).name)));
    };
    switch (def.type) {
    case FieldType::String:
    case FieldType::WideString: {
        QString s = QString::fromUtf8(text, qsizetype(len));
        // The width counts UTF-16 units, as QString does, so a character outside the basic plane
        // takes two of them. A text that is too long is refused, not shortened.
        if (def.size > 0 && s.size() > def.size)
            fail(QStringLiteral("row %1, field '%2': a text of %3 characters does not fit the width %4")
                     .arg(rowNo)
                     .arg(def.name)
                     .arg(s.size())
                     .arg(def.size));
        return Value(std::move(s));
    }
    case FieldType::Memo:
        return Value(QString::fromUtf8(text, qsizetype(len)));
    case FieldType::Integer:
    case FieldType::LargeInt: {
        std::int64_t v = 0;
        if (!parseInt(text, end, v))
            return bad();
        // Both integer types are parsed as 64 bits, so the narrower range has to be checked here:
        // 2147483648 is fine for a LargeInt and refused for an Integer.
        if (def.type == FieldType::Integer &&
            (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()))
            return bad();
        return Value(v);
    }
    case FieldType::Float: {
        double v = 0;
        const char* b = text != end && *text == '+' ? text + 1 : text;
        const auto r = std::from_chars(b, end, v);
        // from_chars also understands "inf" and "nan", which is why the result has to be tested
        // for being finite.
        if (r.ec != std::errc() || r.ptr != end || b == end || !std::isfinite(v))
            return bad();
        return Value(v);
    }
    case FieldType::Fixed: {
        const auto d = Decimal::parse(text, end);
        if (!d)
            return bad();
        try {
            // Brings the number to the field's scale and checks that it is still the same. With
            // two decimals 1.5 becomes 1.50 and compares equal; 1.255 cannot keep its third
            // decimal, differs and is refused instead of being rounded unnoticed.
            const Decimal scaled = d->rescaled(def.size);
            if (scaled.compare(*d) != 0)
                return bad(); // more decimals than the field keeps
            return Value(scaled);
        } catch (const DataSetError&) {
            return bad();
        }
    }
    case FieldType::Boolean: {
        // These comparisons look for a terminating NUL and do not use len, so the text handed in
        // must have one, as the attribute values of pugixml do.
        if (qstricmp(text, "TRUE") == 0 || std::strcmp(text, "1") == 0 || qstricmp(text, "T") == 0)
            return Value(true);
        if (qstricmp(text, "FALSE") == 0 || std::strcmp(text, "0") == 0 || qstricmp(text, "F") == 0)
            return Value(false);
        return bad();
    }
    case FieldType::Date: {
        QDate d;
        const char* p = text;
        if (!parseDateText(p, end, d) || p != end)
            return bad();
        return Value(d);
    }
    case FieldType::DateTime: {
        QDateTime dt;
        if (!parseDateTimeText(text, end, dt))
            return bad();
        return Value(dt);
    }
    case FieldType::Blob: {
        // fromRawData wraps the text without copying it, which works because the decoding ends
        // before the text goes away. The abort option makes foreign characters an error; by
        // default Qt would skip them.
        auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromRawData(text, qsizetype(len)),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return bad();
        return Value(*decoded);
    }
    }
    return bad();
}

DataSet::Table readXml(const char* data, std::size_t size)
{
    // Owns the names and values that the pointers below refer to. What goes into the table is
    // converted to Qt values first, so nothing in it depends on the document once this function
    // returns.
    pugi::xml_document doc;
    // Only entity decoding: attribute values keep their CR, LF and tabs as written.
    const pugi::xml_parse_result res = doc.load_buffer(data, size, pugi::parse_escapes, pugi::encoding_utf8);
    if (!res)
        fail(QStringLiteral("%1 at byte %2").arg(QString::fromUtf8(res.description())).arg(res.offset));
    const pugi::xml_node root = doc.document_element();
    if (std::strcmp(root.name(), "DATAPACKET") != 0)
        fail(QStringLiteral("the root element is '%1', not DATAPACKET").arg(QString::fromUtf8(root.name())));
    // child() on an empty node gives an empty node again, so one test covers a missing METADATA as
    // well as a missing FIELDS.
    const pugi::xml_node fieldsNode = root.child("METADATA").child("FIELDS");
    if (!fieldsNode)
        fail(QStringLiteral("METADATA/FIELDS is missing"));

    DataSet::Table table;
    std::vector<std::string> attrNames;
    QHash<QString, int> byName; // lower-case attribute name -> column
    for (pugi::xml_node f = fieldsNode.first_child(); f; f = f.next_sibling()) {
        if (std::strcmp(f.name(), "FIELD") != 0)
            fail(QStringLiteral("unexpected element '%1' in FIELDS").arg(QString::fromUtf8(f.name())));
        const char* attr = f.attribute("attrname").value();
        if (!*attr)
            fail(QStringLiteral("FIELD %1 has no attrname").arg(table.defs.size() + 1));
        FieldDef def;
        const pugi::xml_attribute realName = f.attribute("fieldname");
        def.name = QString::fromUtf8(realName ? realName.value() : attr);
        def.type = parseTypeName(f.attribute("fieldtype").value(), f.attribute("SUBTYPE").value(), def.name);
        if (def.type == FieldType::String || def.type == FieldType::WideString)
            def.size = f.attribute("WIDTH").as_int(0);
        if (def.type == FieldType::Fixed) {
            def.size = f.attribute("DECIMALS").as_int(0);
            if (def.size < 0 || def.size > Decimal::MaxScale)
                fail(QStringLiteral("field '%1' has %2 decimals").arg(def.name).arg(def.size));
        }
        def.required = qstricmp(f.attribute("required").value(), "true") == 0;
        // Rows refer to a field by its attrname, not by the real name from fieldname, so the
        // lookup is keyed by the former. Two attribute names that differ in case alone count as
        // the same field.
        const QString key = QString::fromUtf8(attr).toLower();
        if (byName.contains(key))
            fail(QStringLiteral("the field '%1' is defined twice").arg(def.name));
        byName.insert(key, int(table.defs.size()));
        attrNames.emplace_back(attr);
        table.defs.push_back(def);
    }
    if (table.defs.empty())
        fail(QStringLiteral("no fields are defined"));

    const pugi::xml_node rowData = root.child("ROWDATA");
    if (!rowData)
        fail(QStringLiteral("ROWDATA is missing"));
    const std::size_t width = table.defs.size();
    // The rows are counted first, so that the table is allocated once at its size: grown
    // row by row it would move every value several times and keep up to twice its room.
    std::size_t rowCount = 0;
    for (pugi::xml_node r = rowData.first_child(); r; r = r.next_sibling())
        rowCount += r.type() == pugi::node_element ? 1 : 0;
    table.cells.reserve(rowCount * width);
    std::size_t rowNo = 0;
    std::vector<int> lastColumns; // attribute position -> column of the previous row
    for (pugi::xml_node r = rowData.first_child(); r; r = r.next_sibling()) {
        if (r.type() != pugi::node_element)
            continue;
        ++rowNo;
        if (std::strcmp(r.name(), "ROW") != 0)
            fail(QStringLiteral("unexpected element '%1' in ROWDATA").arg(QString::fromUtf8(r.name())));
        // The cells of row r, counted from 0, start at r * width. The new ones are null, and a
        // field without an attribute in this row simply stays so.
        const std::size_t base = table.cells.size();
        table.cells.resize(base + width);
        std::size_t position = 0;
        // lastColumns spares the lookup by name. With fields A, B, C, a first row giving A and C
        // stores the columns 0 and 2, and a second row of that shape matches by plain comparison.
        // A row giving all three finds B at position 1, looks it up, corrects that entry to 1 and
        // adds 2 for C.
        for (pugi::xml_attribute a = r.first_attribute(); a; a = a.next_attribute(), ++position) {
            const char* name = a.name();
            int column = -1;
            // Rows usually repeat the attribute order of the row before.
            if (position < lastColumns.size() && lastColumns[position] >= 0 &&
                std::strcmp(attrNames[std::size_t(lastColumns[position])].c_str(), name) == 0) {
                column = lastColumns[position];
            } else {
                column = byName.value(QString::fromUtf8(name).toLower(), -1);
                if (column < 0)
                    fail(QStringLiteral("row %1 has a value for the unknown field '%2'")
                             .arg(rowNo)
                             .arg(QString::fromUtf8(name)));
                if (position >= lastColumns.size())
                    lastColumns.resize(position + 1, -1);
                lastColumns[position] = column;
            }
            // A cell already filled means a second attribute for the same column, either a
            // repeated name or the same one in another case, such as ID and id.
            Value& cell = table.cells[base + std::size_t(column)];
            if (!cell.isNull())
                fail(QStringLiteral("row %1 gives the field '%2' twice").arg(rowNo).arg(table.defs[column].name));
            const char* v = a.value();
            cell = parseXmlValue(table.defs[std::size_t(column)], v, std::strlen(v), rowNo);
        }
    }
    return table;
}

// ----------------------------------------------------------------------------------------
// Binary writer and reader

class BinaryWriter {
public:
    // A packet takes millions of small writes: they go into room made ahead, each a copy,
    // and the bytes beyond the last written are cut off when the packet is taken.
    void append(const char* p, qsizetype n)
    {
        // Doubling keeps the number of moves small, and the extra 4096 bytes serve the start: the
        // first write, of 8 bytes, makes room for 4104. p must not point into this buffer, since
        // resizing may move it.
        if (m_used + n > m_out.size())
            m_out.resize(std::max<qsizetype>(2 * m_out.size(), m_used + n + 4096));
        std::memcpy(m_out.data() + m_used, p, std::size_t(n));
        m_used += n;
    }
    qsizetype size() const { return m_used; }
    char* data() { return m_out.data(); }
    // The last call on a writer: the buffer is moved out while m_used keeps its value, so further
    // writes would not start a fresh packet.
    QByteArray take()
    {
        m_out.truncate(m_used);
        return std::move(m_out);
    }

    // T alone decides how many bytes are written, so the callers name it explicitly and the reader
    // must ask for the same type. put<quint16>(1) writes the bytes 01 00 on either byte order.
    template <typename T> void put(T v)
    {
        T le = qToLittleEndian(v);
        append(reinterpret_cast<const char*>(&le), sizeof le);
    }
    void putDouble(double d)
    {
        quint64 bits;
        std::memcpy(&bits, &d, sizeof bits);
        put<quint64>(bits);
    }
    void putBytes(const char* p, qsizetype n)
    {
        put<quint32>(quint32(n));
        append(p, n);
    }
    // The count in front is in UTF-16 units, not bytes: "Hi" is stored as the number 2 and four
    // bytes of text.
    void putText(const QString& s)
    {
        put<quint32>(quint32(s.size()));
        // UTF-16 little-endian: loading is a plain copy.
        if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
            append(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
        } else {
            for (QChar c : s)
                put<quint16>(c.unicode());
        }
    }

private:
    QByteArray m_out;
    qsizetype m_used = 0;
};

// The layout is magic, version, field count, the fields, row count, the rows and a checksum. A row
// is a bitmap of its nulls followed by the values of the other fields, without names or types, so
// readBinary must walk the fields in the same order and with the same sizes.
QByteArray writeBinary(const std::vector<FieldDef>& defs, const RowFeeder& rows)
{
    BinaryWriter w;
    w.append(kBinaryMagic, sizeof kBinaryMagic);
    w.put<quint16>(kBinaryVersion);
    w.put<quint32>(quint32(defs.size()));
    for (const FieldDef& d : defs) {
        const QByteArray name = d.name.toUtf8();
        w.putBytes(name.constData(), name.size());
        // The numeric value of the enumerator becomes part of the format, so reordering FieldType
        // would change the meaning of packets already stored.
        w.put<quint8>(quint8(d.type));
        w.put<qint32>(d.size);
        w.put<quint8>(d.required ? 1 : 0);
    }
    // The number of rows is known after the last one, so a zero holds its place. The place is kept
    // as an offset because the buffer may move while it grows.
    const qsizetype countAt = w.size();
    w.put<quint64>(0);
    const std::size_t bitmapBytes = (defs.size() + 7) / 8;
    quint64 count = 0;
    QByteArray bitmap(qsizetype(bitmapBytes), '\0');
    rows([&](const Value* row) {
        ++count;
        // The bitmap is reused, so the bits of the row before must go. With ten fields it has two
        // bytes, and a null in the field with index 9 sets bit 1 of byte 1.
        bitmap.fill('\0');
        for (std::size_t i = 0; i < defs.size(); ++i) {
            if (row[i].isNull())
                bitmap[qsizetype(i / 8)] = char(bitmap[qsizetype(i / 8)] | (1 << (i % 8)));
        }
        w.append(bitmap.constData(), bitmap.size());
        for (std::size_t i = 0; i < defs.size(); ++i) {
            const Value& v = row[i];
            if (v.isNull())
                continue;
            switch (defs[i].type) {
            case FieldType::String:
            case FieldType::WideString:
            case FieldType::Memo:
                w.putText(v.kind() == Value::Kind::Text ? v.textValue() : v.toString());
                break;
            case FieldType::Integer:
            case FieldType::LargeInt:
                w.put<qint64>(v.toInt64());
                break;
            case FieldType::Float:
                w.putDouble(v.toDouble());
                break;
            case FieldType::Fixed:
                // The scale is not stored with the value; the reader takes it from the field's
                // size. With two decimals, 12.5 is stored as 1250.
                w.put<qint64>(v.toDecimal(defs[i].size).mantissa());
                break;
            case FieldType::Boolean:
                w.put<quint8>(v.toBool() ? 1 : 0);
                break;
            case FieldType::Date:
                w.put<qint64>(v.toDate().toJulianDay());
                break;
            case FieldType::DateTime:
                w.put<qint64>(v.toDateTime().toMSecsSinceEpoch());
                break;
            case FieldType::Blob: {
                const QByteArray b = v.toBytes();
                w.putBytes(b.constData(), b.size());
                break;
            }
            }
        }
    });
    // The count has to be in place before the checksum is taken, because that covers all bytes in
    // front of it, the magic and this number included.
    const quint64 le = qToLittleEndian(count);
    std::memcpy(w.data() + countAt, &le, sizeof le);
    w.put<quint32>(crc32(w.data(), std::size_t(w.size())));
    return w.take();
}

// A cursor over the packet's bytes that owns nothing, so they must outlive it. Each read passes
// need() before it touches a byte, and a short packet therefore ends in PacketError. Values are
// copied out with memcpy because they may lie at odd addresses.
class BinaryReader {
public:
    BinaryReader(const char* p, std::size_t n) : m_p(p), m_end(p + n) {}

    std::size_t remaining() const { return std::size_t(m_end - m_p); }

    void need(std::size_t n) const
    {
        // Compares against the bytes left instead of forming m_p + n, which for a huge n would be
        // no valid pointer.
        if (remaining() < n)
            fail(QStringLiteral("the binary packet is truncated"));
    }
    template <typename T> T get()
    {
        need(sizeof(T));
        T v;
        std::memcpy(&v, m_p, sizeof v);
        m_p += sizeof v;
        return qFromLittleEndian(v);
    }
    double getDouble()
    {
        const quint64 bits = get<quint64>();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    const char* take(std::size_t n)
    {
        need(n);
        const char* p = m_p;
        m_p += n;
        return p;
    }
    QString getText()
    {
        const quint32 n = get<quint32>();
        // Checked before the string is allocated, so that a wrong length is reported as a
        // truncated packet and does not first ask for gigabytes.
        need(std::size_t(n) * 2);
        QString s(qsizetype(n), Qt::Uninitialized);
        std::memcpy(s.data(), m_p, std::size_t(n) * 2);
        if constexpr (QSysInfo::ByteOrder != QSysInfo::LittleEndian) {
            for (QChar& c : s)
                c = QChar(qFromLittleEndian(c.unicode()));
        }
        m_p += std::size_t(n) * 2;
        return s;
    }

private:
    const char* m_p;
    const char* m_end;
};

DataSet::Table readBinary(const char* data, std::size_t size)
{
    // Twelve bytes, magic and checksum, are needed before the subtractions below make sense; with
    // fewer, the unsigned size - 4 could wrap around.
    if (size < sizeof kBinaryMagic + 4)
        fail(QStringLiteral("the binary packet is truncated"));
    quint32 storedCrc;
    std::memcpy(&storedCrc, data + size - 4, 4);
    // Checking the sum first reports a damaged packet as damaged, instead of as whatever odd field
    // type or length the damage would produce further on.
    if (qFromLittleEndian(storedCrc) != crc32(data, size - 4))
        fail(QStringLiteral("the binary packet is truncated or corrupted (checksum mismatch)"));
    // The range leaves out the magic and the checksum, so remaining() is exactly 0 once the last
    // row has been read.
    BinaryReader r(data + sizeof kBinaryMagic, size - sizeof kBinaryMagic - 4);
    const quint16 version = r.get<quint16>();
    if (version != kBinaryVersion)
        fail(QStringLiteral("binary packet version %1 is not supported").arg(version));
    const quint32 fieldCount = r.get<quint32>();
    // A field takes at least ten bytes, so a count above the bytes left cannot be right. Refusing
    // 0 also keeps bitmapBytes at 1 or more, which the division below needs.
    if (fieldCount == 0 || fieldCount > r.remaining())
        fail(QStringLiteral("the binary packet declares %1 fields").arg(fieldCount));
    DataSet::Table table;
    for (quint32 i = 0; i < fieldCount; ++i) {
        const quint32 len = r.get<quint32>();
        FieldDef def;
        def.name = QString::fromUtf8(r.take(len), qsizetype(len));
        const quint8 type = r.get<quint8>();
        // Relies on Memo having the highest value in FieldType; a type added behind it would be
        // refused here until the limit moves.
        if (type > quint8(FieldType::Memo))
            fail(QStringLiteral("field '%1' has the unknown type code %2").arg(def.name).arg(type));
        def.type = FieldType(type);
        def.size = r.get<qint32>();
        def.required = r.get<quint8>() != 0;
        if (def.type == FieldType::Fixed && (def.size < 0 || def.size > Decimal::MaxScale))
            fail(QStringLiteral("field '%1' has %2 decimals").arg(def.name).arg(def.size));
        table.defs.push_back(def);
    }
    const quint64 rows = r.get<quint64>();
    const std::size_t bitmapBytes = (fieldCount + 7) / 8;
    // A row takes at least its bitmap, even if all its values are null. With ten fields and 100
    // bytes left, 50 rows are the most there can be. The test comes before the resize, so a wrong
    // count cannot demand memory out of proportion to the packet.
    if (rows > r.remaining() / bitmapBytes)
        fail(QStringLiteral("the binary packet declares %1 rows").arg(rows));
    table.cells.resize(std::size_t(rows) * fieldCount);
    // Runs through the whole table without an index. It stays valid because the vector is not
    // resized again.
    Value* cell = table.cells.data();
    for (quint64 row = 0; row < rows; ++row) {
        const char* bitmap = r.take(bitmapBytes);
        for (quint32 i = 0; i < fieldCount; ++i, ++cell) {
            // The loop header still advances cell here, so a null uses up its place in the table
            // although it has no bytes after the bitmap.
            if (bitmap[i / 8] & (1 << (i % 8)))
                continue;
            const FieldDef& def = table.defs[i];
            switch (def.type) {
            case FieldType::String:
            case FieldType::WideString: {
                QString s = r.getText();
                if (def.size > 0 && s.size() > def.size)
                    fail(QStringLiteral("row %1, field '%2': a text of %3 characters does not fit the width %4")
                             .arg(row + 1)
                             .arg(def.name)
                             .arg(s.size())
                             .arg(def.size));
                *cell = Value(std::move(s));
                break;
            }
            case FieldType::Memo:
                *cell = Value(r.getText());
                break;
            case FieldType::Integer: {
                const qint64 v = r.get<qint64>();
                // Both integer types take 64 bits in the packet, so the range of the narrower one
                // has to be checked on reading.
                if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
                    fail(QStringLiteral("row %1, field '%2': %3 does not fit a 32-bit integer")
                             .arg(row + 1)
                             .arg(def.name)
                             .arg(v));
                *cell = Value(std::int64_t(v));
                break;
            }
            case FieldType::LargeInt:
                *cell = Value(std::int64_t(r.get<qint64>()));
                break;
            case FieldType::Float:
                *cell = Value(r.getDouble());
                break;
            case FieldType::Fixed:
                *cell = Value(Decimal(r.get<qint64>(), def.size));
                break;
            case FieldType::Boolean:
                *cell = Value(r.get<quint8>() != 0);
                break;
            case FieldType::Date: {
                const QDate d = QDate::fromJulianDay(r.get<qint64>());
                if (!d.isValid())
                    fail(QStringLiteral("row %1, field '%2': invalid date").arg(row + 1).arg(def.name));
                *cell = Value(d);
                break;
            }
            case FieldType::DateTime:
                *cell = Value(QDateTime::fromMSecsSinceEpoch(r.get<qint64>(), Qt::UTC));
                break;
            case FieldType::Blob: {
                // This constructor of QByteArray copies the bytes, so the value does not depend on
                // the packet afterwards.
                const quint32 n = r.get<quint32>();
                *cell = Value(QByteArray(r.take(n), qsizetype(n)));
                break;
            }
            }
        }
    }
    // Bytes left over mean that the rows were read differently from how they were written, so the
    // table is not handed out.
    if (r.remaining() != 0)
        fail(QStringLiteral("%1 unexpected bytes after the last row").arg(r.remaining()));
    return table;
}

RowFeeder allRows(const DataSet& dataSet)
{
    // The feeder keeps a reference to the data set, which must outlive it. saveToPacket uses it up
    // within a single call.
    return [&dataSet](const std::function<void(const Value*)>& visit) { dataSet.visitRows(visit); };
}

// Refuses a closed data set with an error, so that none is saved as if it were merely empty. The
// result refers to the data set and is not a copy.
const std::vector<FieldDef>& definedFields(const DataSet& dataSet)
{
    if (!dataSet.active())
        throw DataSetError(QStringLiteral("Cannot perform this operation on a closed dataset"));
    return dataSet.fieldDefs();
}

} // namespace

QByteArray writePacket(const std::vector<FieldDef>& defs, const RowFeeder& rows, PacketFormat format)
{
    if (format == PacketFormat::Binary)
        return writeBinary(defs, rows);
    return writeXml(defs, rows, format == PacketFormat::XmlIndented);
}

QByteArray saveToPacket(const DataSet& dataSet, PacketFormat format)
{
    return writePacket(definedFields(dataSet), allRows(dataSet), format);
}

QString saveToXmlText(const DataSet& dataSet, bool indented)
{
    return QString::fromUtf8(saveToPacket(dataSet, indented ? PacketFormat::XmlIndented : PacketFormat::Xml));
}

void saveToFile(const DataSet& dataSet, const QString& path, PacketFormat format)
{
    // The packet is complete before the file is opened: a closed data set or a failing conversion
    // throws while the old file is still untouched.
    const QByteArray bytes = saveToPacket(dataSet, format);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw DataSetError(QStringLiteral("Cannot create file \"%1\": %2").arg(path, file.errorString()));
    // QFile buffers what it is given, so a full disk may show up no earlier than flush(). The
    // destructor would close the file without reporting it.
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw DataSetError(QStringLiteral("Cannot write file \"%1\": %2").arg(path, file.errorString()));
}

bool isBinaryPacket(const QByteArray& packet)
{
    return packet.size() >= qsizetype(sizeof kBinaryMagic) &&
           std::memcmp(packet.constData(), kBinaryMagic, sizeof kBinaryMagic) == 0;
}

void loadFromPacket(DataSet& dataSet, const QByteArray& packet)
{
    // White space alone counts as empty too, which gives a clearer message than the XML parser's.
    if (packet.trimmed().isEmpty())
        fail(QStringLiteral("the packet is empty"));
    DataSet::Table table = isBinaryPacket(packet) ? readBinary(packet.constData(), std::size_t(packet.size()))
                                                  : readXml(packet.constData(), std::size_t(packet.size()));
    // Reached when the whole packet has been parsed; a malformed one throws above and the data set
    // keeps what it had.
    dataSet.loadTable(std::move(table));
}

void loadFromXmlText(DataSet& dataSet, const QString& xml)
{
    // The text becomes UTF-8 because readXml expects that encoding.
    loadFromPacket(dataSet, xml.toUtf8());
}

void loadFromFile(DataSet& dataSet, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DataSetError(QStringLiteral("Cannot open file \"%1\": %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    // readAll() returns what it got and has no way to signal a failure, so the file's error state
    // has to be asked.
    if (file.error() != QFileDevice::NoError)
        throw DataSetError(QStringLiteral("Cannot read file \"%1\": %2").arg(path, file.errorString()));
    // The parser does not know where its bytes come from, so the path is added to the message here
    // and the error keeps its type for callers that catch PacketError.
    try {
        loadFromPacket(dataSet, bytes);
    } catch (const PacketError& e) {
        throw PacketError(QStringLiteral("%1 (file \"%2\")").arg(e.message(), path));
    }
}

} // namespace gpc
