// How the server reads what the company file holds.

#include "refserver/schema.h"
#include "support/sqlite_select.h"

#include <QDate>
#include <gtest/gtest.h>

namespace gpc::test {
namespace {

// Dates are read as Qt reads an ISO date, whatever the text: every day of a few years in
// the form the company holds them, and texts that are dates only nearly or not at all.
TEST(CompanyColumns, DatesAreReadAsQtReadsIsoDates)
{
    SqliteSelect select;
    auto read = [&](const QByteArray& text) {
        sqlite3_stmt* st = select.fresh();
        sqlite3_bind_text(st, 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        select.step();
        return refserver::readIsoDate(st, 0);
    };

    QList<QByteArray> texts = {"2025-02-29",  "2024-02-29",      "2025-13-01",       "2025-00-10", "2025-01-00",
                               "2025-01-32",  "0000-01-01",      "0001-01-01",       "9999-12-31", "2025-1-01",
                               "2025/01/01",  "2025-01-01x",     "20250101",         "2025-01-0a", "-025-01-01",
                               "+2025-01-0",  " 2025-01-01",     "2025-01-01T10:00", "",           "a",
                               "2025-01-01 ", "2025-\xd9\xa1-01"};
    for (const int year : {1, 4, 100, 400, 1900, 1999, 2000, 2024, 9999}) {
        for (QDate d(year, 1, 1); d.isValid() && d.year() == year; d = d.addDays(1))
            texts.append(d.toString(Qt::ISODate).toLatin1());
    }
    for (const QByteArray& text : texts) {
        SCOPED_TRACE(text.toStdString());
        const QDate expected = QDate::fromString(QString::fromUtf8(text), Qt::ISODate);
        const QDate got = read(text);
        EXPECT_EQ(got.isValid(), expected.isValid());
        if (expected.isValid())
            EXPECT_EQ(got, expected);
    }
}

} // namespace
} // namespace gpc::test
