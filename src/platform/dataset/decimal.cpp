#include "platform/dataset/decimal.h"

#include "platform/dataset/errors.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace gpc {

namespace {

using i128 = __int128;

constexpr std::array<std::int64_t, 19> kPow10 = {
    1LL,
    10LL,
    100LL,
    1000LL,
    10000LL,
    100000LL,
    1000000LL,
    10000000LL,
    100000000LL,
    1000000000LL,
    10000000000LL,
    100000000000LL,
    1000000000000LL,
    10000000000000LL,
    100000000000000LL,
    1000000000000000LL,
    10000000000000000LL,
    100000000000000000LL,
    1000000000000000000LL,
};

bool fitsInt64(i128 v)
{
    return v >= std::numeric_limits<std::int64_t>::min() && v <= std::numeric_limits<std::int64_t>::max();
}

// Parses [sign] digits [. digits] and rounds to targetScale (ties to even). When
// targetScale < 0 the written number of fraction digits is kept (at most MaxScale).
bool parseDigits(const char* p, const char* end, int targetScale, Decimal& out)
{
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    i128 mantissa = 0;
    int scale = 0;
    bool anyDigit = false;
    bool inFraction = false;
    int dropped = -1;         // first dropped digit, -1 when none
    bool droppedRest = false; // any nonzero digit after the first dropped one
    const i128 limit = i128(1) << 100;
    for (; p != end; ++p) {
        const char c = *p;
        if (c == '.') {
            if (inFraction)
                return false;
            inFraction = true;
            continue;
        }
        if (c < '0' || c > '9')
            return false;
        anyDigit = true;
        const int digit = c - '0';
        if (!inFraction) {
            mantissa = mantissa * 10 + digit;
            if (mantissa > limit)
                return false;
            continue;
        }
        const int maxScale = targetScale < 0 ? Decimal::MaxScale : targetScale;
        if (scale < maxScale) {
            mantissa = mantissa * 10 + digit;
            if (mantissa > limit)
                return false;
            ++scale;
        } else if (dropped < 0) {
            dropped = digit;
        } else if (digit != 0) {
            droppedRest = true;
        }
    }
    if (!anyDigit)
        return false;
    if (dropped > 5 || (dropped == 5 && (droppedRest || (mantissa % 2) != 0)))
        ++mantissa;
    if (targetScale > scale) {
        for (; scale < targetScale; ++scale) {
            mantissa *= 10;
            if (mantissa > limit)
                return false;
        }
    }
    if (negative)
        mantissa = -mantissa;
    if (!fitsInt64(mantissa))
        return false;
    out = Decimal(static_cast<std::int64_t>(mantissa), scale);
    return true;
}

int digitsToChars(std::int64_t mantissa, int scale, bool trimZeros, char* out)
{
    const bool negative = mantissa < 0;
    // Work on the magnitude as unsigned so that INT64_MIN prints correctly.
    std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(mantissa) : static_cast<std::uint64_t>(mantissa);
    // Fraction zeros to trim go before any digit is made, four at a time first: amounts
    // kept at eight places mostly carry six of them.
    if (trimZeros) {
        while (scale >= 4 && magnitude % 10000 == 0) {
            magnitude /= 10000;
            scale -= 4;
        }
        while (scale > 0 && magnitude % 10 == 0) {
            magnitude /= 10;
            --scale;
        }
    }
    // The digits, most significant first, made two at a time from the back.
    static constexpr char kPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                     "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                     "8081828384858687888990919293949596979899";
    char digits[24];
    char* const digitsEnd = digits + sizeof digits;
    char* first = digitsEnd;
    while (magnitude >= 100) {
        const std::size_t pair = std::size_t(magnitude % 100) * 2;
        magnitude /= 100;
        first -= 2;
        first[0] = kPairs[pair];
        first[1] = kPairs[pair + 1];
    }
    if (magnitude >= 10) {
        first -= 2;
        first[0] = kPairs[magnitude * 2];
        first[1] = kPairs[magnitude * 2 + 1];
    } else {
        *--first = char('0' + magnitude);
    }
    const int len = int(digitsEnd - first);
    int n = 0;
    if (negative)
        out[n++] = '-';
    if (len <= scale) {
        // Below one: a zero, the point and the fraction's leading zeros.
        out[n++] = '0';
        out[n++] = '.';
        std::memset(out + n, '0', std::size_t(scale - len));
        n += scale - len;
        std::memcpy(out + n, first, std::size_t(len));
        return n + len;
    }
    const int whole = len - scale;
    std::memcpy(out + n, first, std::size_t(whole));
    n += whole;
    if (scale > 0) {
        out[n++] = '.';
        std::memcpy(out + n, first + whole, std::size_t(scale));
        n += scale;
    }
    return n;
}

QString digitsToString(std::int64_t mantissa, int scale, bool trimZeros)
{
    char out[Decimal::kMaxChars];
    return QString::fromLatin1(out, digitsToChars(mantissa, scale, trimZeros, out));
}

} // namespace

Decimal::Decimal(std::int64_t mantissa, int scale) : m_mantissa(mantissa), m_scale(scale)
{
    if (scale < 0 || scale > MaxScale)
        throw DataSetError(QStringLiteral("Decimal scale %1 is out of range 0..%2").arg(scale).arg(MaxScale));
}

std::optional<Decimal> Decimal::parse(const char* begin, const char* end)
{
    Decimal d;
    if (!parseDigits(begin, end, -1, d))
        return std::nullopt;
    return d;
}

std::optional<Decimal> Decimal::parse(QStringView text)
{
    QByteArray latin;
    latin.reserve(text.size());
    for (QChar c : text) {
        if (c.unicode() > 0x7f)
            return std::nullopt;
        latin.append(char(c.unicode()));
    }
    return parse(latin.constData(), latin.constData() + latin.size());
}

Decimal Decimal::fromDouble(double value, int scale)
{
    if (scale < 0 || scale > MaxScale)
        throw DataSetError(QStringLiteral("Decimal scale %1 is out of range 0..%2").arg(scale).arg(MaxScale));
    if (!std::isfinite(value))
        throw DataSetError(QStringLiteral("%1 is not a valid decimal value").arg(value));
    // Most values are n / 10^scale read as a double, with n of at most 15 digits. Then n is
    // what the shortest text gives: two different numbers of at most 15 significant digits
    // never read as the same double, so the shortest text that reads back as the value is
    // n / 10^scale itself. n / 10^scale with both exact (n below 2^53, 10^scale up to
    // 10^18) is the nearest double to it, which tells whether the value is one.
    const double power = double(kPow10[std::size_t(scale)]);
    const double n = std::nearbyint(value * power);
    if (std::fabs(n) < 1e15 && n / power == value)
        return Decimal(std::int64_t(n), scale);
    return fromDoubleText(value, scale);
}

Decimal Decimal::fromDoubleText(double value, int scale)
{
    if (scale < 0 || scale > MaxScale)
        throw DataSetError(QStringLiteral("Decimal scale %1 is out of range 0..%2").arg(scale).arg(MaxScale));
    if (!std::isfinite(value))
        throw DataSetError(QStringLiteral("%1 is not a valid decimal value").arg(value));
    // The shortest text that reads back as the same double: 0.1 stays 0.1, not 0.1000000000000000055.
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    Decimal d;
    if (res.ec != std::errc() || !parseDigits(buf, res.ptr, scale, d))
        throw DataSetError(QStringLiteral("%1 does not fit a decimal with %2 places").arg(value).arg(scale));
    return d;
}

Decimal Decimal::rescaled(int scale) const
{
    if (scale < 0 || scale > MaxScale)
        throw DataSetError(QStringLiteral("Decimal scale %1 is out of range 0..%2").arg(scale).arg(MaxScale));
    if (scale == m_scale)
        return *this;
    if (scale > m_scale) {
        const i128 v = i128(m_mantissa) * kPow10[scale - m_scale];
        if (!fitsInt64(v))
            throw DataSetError(QStringLiteral("%1 does not fit a decimal with %2 places").arg(toString()).arg(scale));
        return Decimal(static_cast<std::int64_t>(v), scale);
    }
    const std::int64_t div = kPow10[m_scale - scale];
    std::int64_t q = m_mantissa / div;
    const std::int64_t r = m_mantissa % div;
    const std::int64_t twice = (r < 0 ? -r : r) * 2; // div <= 1e18, so this fits
    if (twice > div || (twice == div && (q % 2) != 0))
        q += m_mantissa < 0 ? -1 : 1;
    return Decimal(q, scale);
}

double Decimal::toDouble() const
{
    // Both operands are exact doubles when |mantissa| < 2^53, so the quotient is
    // correctly rounded; larger mantissas go through the text form.
    constexpr std::int64_t exact = std::int64_t(1) << 53;
    if (m_mantissa > -exact && m_mantissa < exact)
        return double(m_mantissa) / double(kPow10[m_scale]);
    const QByteArray text = toFixedString().toLatin1();
    double v = 0;
    std::from_chars(text.constData(), text.constData() + text.size(), v);
    return v;
}

QString Decimal::toString() const
{
    return digitsToString(m_mantissa, m_scale, true);
}

int Decimal::toChars(char* out) const
{
    return digitsToChars(m_mantissa, m_scale, true, out);
}

QString Decimal::toFixedString() const
{
    return digitsToString(m_mantissa, m_scale, false);
}

int Decimal::compare(const Decimal& other) const
{
    const int scale = std::max(m_scale, other.m_scale);
    const i128 a = i128(m_mantissa) * kPow10[scale - m_scale];
    const i128 b = i128(other.m_mantissa) * kPow10[scale - other.m_scale];
    return a < b ? -1 : (a > b ? 1 : 0);
}

} // namespace gpc
