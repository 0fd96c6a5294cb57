/*
 * Translates a number in a locale's notation into plain ASCII text that can be read without
 * knowing the locale. The scanner moves one position forward through the text, so canonicalNumber
 * must ask for the parts in their written order, from sign to exponent, and then check that
 * nothing is left. readDouble builds on that text.
 */
#include "pricecalc/rules/number_text.h"

#include <charconv>
#include <cmath>

namespace gpc {

namespace {

// Walks a number in one locale's notation. Each accept* call consumes what it
// recognises at the current position.
class NumberScanner {
public:
    NumberScanner(QStringView text, const QLocale& locale)
        : m_text(text), m_decimalPoint(locale.decimalPoint()), m_negative(locale.negativeSign()),
          m_positive(locale.positiveSign()), m_exponential(locale.exponential())
    {
        const QString zero = locale.zeroDigit();
        // m_localZero stays 0 if the locale uses ASCII digits or its zero takes more than one
        // UTF-16 unit; acceptDigits then knows ASCII digits only.
        if (zero.size() == 1 && zero != QLatin1String("0"))
            m_localZero = zero.at(0).unicode();
    }

    bool atEnd() const { return m_pos >= m_text.size(); }

    bool accept(const QString& token)
    {
        // An empty token would match everywhere. A failed match leaves the position alone, so
        // callers can try alternatives in turn.
        if (token.isEmpty() || !m_text.mid(m_pos).startsWith(token))
            return false;
        m_pos += token.size();
        return true;
    }

    // '+' or '-' in ASCII or in the locale's own signs; returns -1, +1 or 0 for none.
    int acceptSign()
    {
        // Some locales write minus as U+2212, so the ASCII hyphen is accepted beside the locale's
        // own sign.
        if (accept(QStringLiteral("-")) || accept(m_negative))
            return -1;
        if (accept(QStringLiteral("+")) || accept(m_positive))
            return +1;
        return 0;
    }

    bool acceptDecimalPoint() { return accept(m_decimalPoint); }

    bool acceptExponent()
    {
        return accept(QStringLiteral("e")) || accept(QStringLiteral("E")) || accept(m_exponential) ||
               accept(m_exponential.toLower());
    }

    // Appends the ASCII digits of a run of digits; returns how many there were.
    int acceptDigits(std::string& out)
    {
        int count = 0;
        while (!atEnd()) {
            // Local digits follow their zero in code order, so the distance from it is the digit:
            // U+0663 - U+0660 = 3.
            const char16_t c = m_text.at(m_pos).unicode();
            if (c >= u'0' && c <= u'9')
                out.push_back(char(c));
            else if (m_localZero && c >= m_localZero && c <= m_localZero + 9)
                out.push_back(char('0' + (c - m_localZero)));
            else
                break;
            ++m_pos;
            ++count;
        }
        return count;
    }

private:
    // Only a view: the caller's text must outlive the scanner.
    QStringView m_text;
    qsizetype m_pos = 0;
    QString m_decimalPoint;
    QString m_negative;
    QString m_positive;
    QString m_exponential;
    char16_t m_localZero = 0;
};

} // namespace

std::optional<std::string> canonicalNumber(QStringView text, const QLocale& locale)
{
    NumberScanner scan(text, locale);
    std::string out;
    // A plus is consumed but not written, since std::from_chars rejects a leading one.
    if (scan.acceptSign() < 0)
        out.push_back('-');
    std::string integral;
    std::string fraction;
    int digits = scan.acceptDigits(integral);
    if (scan.acceptDecimalPoint())
        digits += scan.acceptDigits(fraction);
    if (digits == 0)
        return std::nullopt;
    // With a decimal comma, ",5" becomes "0.5" and "5," becomes "5".
    out += integral.empty() ? std::string("0") : integral;
    if (!fraction.empty())
        out += '.' + fraction;
    if (scan.acceptExponent()) {
        out.push_back('e');
        if (scan.acceptSign() < 0)
            out.push_back('-');
        if (scan.acceptDigits(out) == 0)
            return std::nullopt;
    }
    if (!scan.atEnd())
        return std::nullopt;
    return out;
}

std::optional<double> readDouble(QStringView text, const QLocale& locale)
{
    const std::optional<std::string> canonical = canonicalNumber(text, locale);
    if (!canonical)
        return std::nullopt;
    double value = 0;
    const char* const end = canonical->data() + canonical->size();
    const auto res = std::from_chars(canonical->data(), end, value);
    // std::from_chars reports values too large for a double, such as "1e999", through ec.
    if (res.ec != std::errc() || res.ptr != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace gpc
