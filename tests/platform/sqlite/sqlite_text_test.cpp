#include "platform/sqlite_setup.h"
#include "support/sqlite_select.h"

#include <gtest/gtest.h>

using namespace gpc;

namespace {

// Binds text into a statement of an in-memory database and reads back what SQLite stored,
// with its encoding.
struct Stored {
    QString text;
    QByteArray bytes;
};

Stored roundTrip(const QString& text)
{
    test::SqliteSelect select;
    sqlite3_stmt* st = select.fresh();
    EXPECT_EQ(bindSqliteText(st, 1, text), SQLITE_OK);
    select.step();
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    const QByteArray bytes(p, sqlite3_column_bytes(st, 0));
    return {QString::fromUtf8(bytes), bytes};
}

} // namespace

// ASCII goes in sixteen characters a step and the rest one by one: every length around
// those steps, and a character beyond ASCII at every place of it, in each of the ranges
// that narrowing by bytes would mangle (Latin-1 above 0x7f, a byte's worth of high bits,
// a surrogate pair).
TEST(SqliteText, TextOfEveryLengthAndAnyCharacterIsStoredAsWritten)
{
    const QString beyond[] = {QStringLiteral("\u0080"), QStringLiteral("\u00e9"), QStringLiteral("\u00ff"),
                              QStringLiteral("\u0100"), QStringLiteral("\u20ac"), QStringLiteral("\U0001F600")};
    for (int length = 0; length <= 49; ++length) {
        QString ascii;
        for (int i = 0; i < length; ++i)
            ascii += QChar(u'!' + (i * 7) % 94);
        const Stored plain = roundTrip(ascii);
        EXPECT_EQ(plain.text, ascii) << length;
        EXPECT_EQ(plain.bytes, ascii.toLatin1()) << length;
        for (const QString& other : beyond) {
            for (int at = 0; at <= length; ++at) {
                const QString text = ascii.left(at) + other + ascii.mid(at);
                const Stored stored = roundTrip(text);
                EXPECT_EQ(stored.text, text) << length << " at " << at;
                EXPECT_EQ(stored.bytes, text.toUtf8()) << length << " at " << at;
            }
        }
    }
    // A note with its history: kilobytes of ASCII with one accent near the end.
    const QString note = QString(5000, QLatin1Char('x')) + QStringLiteral("caf\u00e9");
    EXPECT_EQ(roundTrip(note).text, note);
}
