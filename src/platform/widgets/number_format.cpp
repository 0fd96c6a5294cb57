/*
 * Formats numbers by display pattern, reads typed numbers and rounds to a fixed number of
 * decimals. Formatting works on decimal digit strings rather than on the double: the pattern is
 * split into sections, the value is turned into digits, the section for its sign sets the decimals
 * to round to, and the result decides whether the zero section takes over before the tokens are
 * written out. Parsing builds a plain ASCII number from the locale's notation and converts that,
 * so the conversion itself does not depend on the locale.
 */
#include "platform/widgets/number_format.h"

#include "platform/dataset/value.h"

#include <QList>
#include <charconv>
#include <cmath>
#include <string>

namespace gpc {

namespace {

// A magnitude in plain decimal digits: no leading zeros in the integral part (empty
// below one), the fraction as far as it goes.
struct Digits {
    std::string integral;
    std::string fraction;

    bool isZero() const
    {
        return integral.find_first_not_of('0') == std::string::npos &&
               fraction.find_first_not_of('0') == std::string::npos;
    }
};

// The magnitude taken to 15 significant digits.
Digits significantDigits(double value)
{
    DecimalDigits d = decimalDigits(value);
    // A lone "0" becomes empty, so that only a "0" in the pattern writes it: 0.5 gives ".5" with
    // "#.##" and "0.5" with "0.##".
    return {d.integral == "0" ? std::string() : std::move(d.integral), std::move(d.fraction)};
}

// Cuts the fraction to a number of decimals, half away from zero.
Digits roundDigits(Digits d, int decimals)
{
    if (int(d.fraction.size()) <= decimals) {
        d.fraction.resize(std::size_t(decimals), '0');
        return d;
    }
    // The first dropped digit alone decides, as the digits are a magnitude without sign.
    const bool up = d.fraction[std::size_t(decimals)] >= '5';
    d.fraction.resize(std::size_t(decimals));
    if (!up)
        return d;
    // The carry runs through fraction and integral part as one string. For 9.996 at 2 decimals
    // "999" turns into "000", gains a leading 1 and splits into "10" and "00". For 0.7 at 0
    // decimals the string is empty and becomes "1".
    std::string all = d.integral + d.fraction;
    std::size_t k = all.size();
    while (k > 0 && all[k - 1] == '9')
        all[--k] = '0';
    if (k == 0)
        all.insert(all.begin(), '1');
    else
        ++all[k - 1];
    d.integral = all.substr(0, all.size() - d.fraction.size());
    d.fraction = all.substr(d.integral.size());
    return d;
}

struct Token {
    enum Kind { Literal, Zero, Hash, Point, Comma } kind;
    QString text;
};

// One section of a pattern, read into tokens and the counts that decide the digits.
struct Section {
    QList<Token> tokens;
    int integralZeros = 0;
    int fractionMin = 0; // fraction digits always written (up to the last "0")
    int fractionMax = 0; // fraction placeholders
    bool grouping = false;
    bool hasPlaceholder = false;
};

Section readSection(QStringView text)
{
    Section s;
    bool afterPoint = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\'' || c == u'"') {
            // A quote without its partner takes the rest of the section as literal text. The
            // loop's increment then steps past the closing quote.
            const qsizetype end = text.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? text.size() : end;
            s.tokens.append({Token::Literal, text.sliced(i + 1, stop - i - 1).toString()});
            i = stop;
        } else if (c == u'0' || c == u'#') {
            s.hasPlaceholder = true;
            s.tokens.append({c == u'0' ? Token::Zero : Token::Hash, QString()});
            if (afterPoint) {
                ++s.fractionMax;
                // A "#" before the last "0" is thereby always written too: ".0#0" gives a minimum
                // of 3.
                if (c == u'0')
                    s.fractionMin = s.fractionMax;
            } else if (c == u'0') {
                ++s.integralZeros;
            }
        } else if (c == u'.' && !afterPoint) {
            // Later points in the section fall through to the literal branch.
            afterPoint = true;
            s.tokens.append({Token::Point, QString()});
        } else if (c == u',') {
            s.grouping = true;
            s.tokens.append({Token::Comma, QString()});
        } else {
            s.tokens.append({Token::Literal, QString(c)});
        }
    }
    return s;
}

// Splits a pattern at the semicolons that stand outside quotes.
QList<QStringView> splitSections(QStringView pattern)
{
    QList<QStringView> out;
    qsizetype start = 0;
    // Holds the quote character that is open, so the other kind inside it is plain text. The
    // result has at least one section, possibly empty.
    QChar quote;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u';') {
            out.append(pattern.sliced(start, i - start));
            start = i + 1;
        }
    }
    out.append(pattern.sliced(start));
    return out;
}

QString groupedIntegral(const std::string& digits, const QString& separator)
{
    QString out;
    const auto n = qsizetype(digits.size());
    for (qsizetype i = 0; i < n; ++i) {
        // Counted from the right: for 1234567 separators go in before indexes 1 and 4. Zeros added
        // by the pattern are grouped as well, so "0,000" writes 5 as "0,005".
        if (i > 0 && (n - i) % 3 == 0)
            out += separator;
        out += QChar(digits[std::size_t(i)]);
    }
    return out;
}

QString writeSection(const Section& s, const Digits& rounded, const QLocale& locale)
{
    std::string integral = rounded.integral;
    const std::size_t firstNonZero = integral.find_first_not_of('0');
    integral = firstNonZero == std::string::npos ? std::string() : integral.substr(firstNonZero);
    if (int(integral.size()) < s.integralZeros)
        integral.insert(0, std::size_t(s.integralZeros) - integral.size(), '0');
    const QString integralText = s.grouping ? groupedIntegral(integral, locale.groupSeparator())
                                            : QString::fromLatin1(integral.data(), qsizetype(integral.size()));
    std::string fraction = rounded.fraction;
    // Drops trailing zeros down to the required digits: 1.5 with "0.0##" arrives as "500" and
    // leaves as "5".
    while (int(fraction.size()) > s.fractionMin && fraction.back() == '0')
        fraction.pop_back();

    QString out;
    bool integralWritten = false;
    bool afterPoint = false;
    for (const Token& t : s.tokens) {
        switch (t.kind) {
        case Token::Literal:
            out += t.text;
            break;
        case Token::Zero:
        case Token::Hash:
            // The first integral placeholder writes the whole integral part and the others write
            // nothing: "00-00" turns 1234 into "1234-".
            if (!afterPoint && !integralWritten) {
                out += integralText;
                integralWritten = true;
            }
            break;
        case Token::Point:
            afterPoint = true;
            // A pattern such as ".00" has no integral placeholder, yet 12.5 must not lose its 12.
            if (!integralWritten) {
                out += integralText;
                integralWritten = true;
            }
            // The separator goes with the digits: 3 with "0.##" is written "3".
            if (!fraction.empty())
                out += locale.decimalPoint() + QString::fromLatin1(fraction.data(), qsizetype(fraction.size()));
            break;
        case Token::Comma:
            break;
        }
    }
    return out;
}

QString generalForm(double value, const QLocale& locale)
{
    const Digits d = significantDigits(value);
    QString out = value < 0 && !d.isZero() ? locale.negativeSign() : QString();
    out +=
        d.integral.empty() ? QStringLiteral("0") : QString::fromLatin1(d.integral.data(), qsizetype(d.integral.size()));
    if (!d.fraction.empty())
        out += locale.decimalPoint() + QString::fromLatin1(d.fraction.data(), qsizetype(d.fraction.size()));
    return out;
}

} // namespace

QString formatFloat(QStringView pattern, double value, const QLocale& locale)
{
    // Non-finite values have no decimal digits, so they leave before the conversion.
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (pattern.isEmpty())
        return generalForm(value, locale);

    const QList<QStringView> texts = splitSections(pattern);
    auto section = [&](int i) { return readSection(i < texts.size() && !texts[i].isEmpty() ? texts[i] : texts[0]); };
    const Digits digits = significantDigits(value);
    const bool negative = value < 0;
    const bool ownNegativeSection = texts.size() > 1 && !texts[1].isEmpty();

    Section chosen = section(negative ? 1 : 0);
    Digits rounded = roundDigits(digits, chosen.fractionMax);
    // Zero is tested after rounding, with the decimals of the section for the sign: -0.004 with
    // "0.00;(0.00)" rounds to zero and is written "0.00", without parentheses. The zero section
    // then pads to its own decimals.
    if (rounded.isZero()) {
        chosen = section(2);
        return writeSection(chosen, roundDigits(Digits(), chosen.fractionMax), locale);
    }
    const QString text = writeSection(chosen, rounded, locale);
    // The sign goes before the section's literals too: -5 with "$0" gives "-$5".
    return negative && !ownNegativeSection ? locale.negativeSign() + text : text;
}

std::optional<double> parseTypedNumber(QStringView text, int maxDecimals, const QLocale& locale)
{
    text = text.trimmed();
    std::string ascii;
    qsizetype i = 0;
    const QString minus = locale.negativeSign();
    if (text.startsWith(u'-')) {
        ascii.push_back('-');
        // The locale's own minus sign may differ from the ASCII hyphen; both are accepted and
        // stored as "-".
        i = 1;
    } else if (!minus.isEmpty() && text.startsWith(minus)) {
        ascii.push_back('-');
        i = minus.size();
    }
    const QString point = locale.decimalPoint();
    int digits = 0;
    int decimals = -1; // -1 until the separator is seen
    while (i < text.size()) {
        const QChar c = text[i];
        if (c >= u'0' && c <= u'9') {
            ascii.push_back(char(c.unicode()));
            ++digits;
            // With maxDecimals 2, "1.23" passes and the 4 of "1.234" ends the parse.
            if (decimals >= 0 && ++decimals > maxDecimals)
                return std::nullopt;
            ++i;
        } else if (decimals < 0 && text.sliced(i).startsWith(point)) {
            ascii.push_back('.');
            decimals = 0;
            i += point.size();
        } else {
            return std::nullopt;
        }
    }
    // Rejects a lone sign or separator, while "5." and ".5" are accepted.
    if (digits == 0)
        return std::nullopt;
    double value = 0;
    const auto res = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (res.ec != std::errc() || !std::isfinite(value))
        return std::nullopt;
    // Negative zero compares equal to 0, so "-0" comes back as plain 0.0.
    return value == 0 ? 0.0 : value;
}

double roundToDecimals(double value, int decimals)
{
    if (!std::isfinite(value))
        return value;
    // The fixed conversion rounds the exact binary value once, ties to even.
    char buf[512];
    // Unlike formatFloat(), this sees the binary value: 2.675 is stored slightly below that and
    // gives 2.67 at 2 decimals, where formatFloat() writes 2.68. A result too long for the buffer
    // leaves the value unchanged.
    const auto written = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (written.ec != std::errc())
        return value;
    double rounded = value;
    std::from_chars(buf, written.ptr, rounded);
    return rounded == 0 ? 0.0 : rounded;
}

} // namespace gpc
