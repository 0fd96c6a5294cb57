#pragma once

#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>
#include <map>
#include <sqlite3.h>
#include <vector>

namespace gpc::test {

// Every row of every table of a company file, read straight from the file, each cell
// with its storage type, so that a blank and empty text, 2 and 2.0 differ. The item's
// save counter is left out: it counts saves, which a revert is.
using Snapshot = std::map<QString, std::vector<QStringList>>;

inline Snapshot snapshot(const QString& path)
{
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    Snapshot tables;
    sqlite3_stmt* names = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", -1, &names, nullptr);
    while (sqlite3_step(names) == SQLITE_ROW) {
        const QString table = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(names, 0)));
        sqlite3_stmt* rows = nullptr;
        const QByteArray sql = "SELECT * FROM \"" + table.toUtf8() + "\" ORDER BY rowid";
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &rows, nullptr) != SQLITE_OK) {
            sqlite3_finalize(rows);
            const QByteArray plain = "SELECT * FROM \"" + table.toUtf8() + "\" ORDER BY 1, 2";
            sqlite3_prepare_v2(db, plain.constData(), -1, &rows, nullptr);
        }
        std::vector<QStringList>& out = tables[table];
        while (sqlite3_step(rows) == SQLITE_ROW) {
            QStringList row;
            for (int c = 0; c < sqlite3_column_count(rows); ++c) {
                if (table == QLatin1String("ST_ITEM") && qstrcmp(sqlite3_column_name(rows, c), "UpdateCount") == 0)
                    continue;
                const char* text = reinterpret_cast<const char*>(sqlite3_column_text(rows, c));
                row.append(QString::number(sqlite3_column_type(rows, c)) + QLatin1Char(':') +
                           QString::fromUtf8(text ? text : ""));
            }
            out.push_back(row);
        }
        sqlite3_finalize(rows);
    }
    sqlite3_finalize(names);
    sqlite3_close(db);
    return tables;
}

} // namespace gpc::test
