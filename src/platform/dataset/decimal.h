#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>

namespace gpc {

// Exact fixed-point number: mantissa / 10^scale, scale 0..18. Money columns use it so
// that values survive storage, packets and comparisons without binary rounding.
class Decimal {
public:
    static constexpr int MaxScale = 18;

    Decimal() = default;
    Decimal(std::int64_t mantissa, int scale);

    std::int64_t mantissa() const { return m_mantissa; }
    int scale() const { return m_scale; }

    // Parses plain decimal notation with a point ("-12.345", "7", ".5", "+3.").
    // Keeps every written fraction digit (up to MaxScale); nullopt when it is no number
    // or does not fit 64 bits.
    static std::optional<Decimal> parse(QStringView text);
    static std::optional<Decimal> parse(const char* begin, const char* end);

    // The nearest decimal to a double's shortest form that reads back as it, rounded to scale
    // with ties to even. Throws DataSetError for NaN, infinity or overflow.
    static Decimal fromDouble(double value, int scale);
    // The same, always through the value's shortest text (fromDouble skips the text where
    // it cannot change the result); for checking that the two agree.
    static Decimal fromDoubleText(double value, int scale);

    // Same value at another scale; fraction digits dropped are rounded with ties to even.
    // Throws DataSetError when the result does not fit 64 bits.
    Decimal rescaled(int scale) const;

    double toDouble() const;
    // Plain positional notation with a point; trailing fraction zeros are dropped.
    QString toString() const;
    // The same text into out (room for kMaxChars), without a string to allocate; returns
    // its length.
    static constexpr int kMaxChars = 52;
    int toChars(char* out) const;
    // Plain notation with exactly scale() fraction digits.
    QString toFixedString() const;

    int compare(const Decimal& other) const;
    bool operator==(const Decimal& o) const { return compare(o) == 0; }
    bool operator<(const Decimal& o) const { return compare(o) < 0; }

private:
    std::int64_t m_mantissa = 0;
    int m_scale = 0;
};

} // namespace gpc
