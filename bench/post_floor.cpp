// What SQLite itself needs to post a change run: every item in its own transaction that
// reads the item's note and rewrites its unit rows, price rows and note with prepared
// statements, on the company file with the server's journal mode and synchronous setting
// (CORLEX_SQLITE_SYNCHRONOUS, FULL by default). Posting through the server cannot be
// faster than this; the rest of its time is our own.
// Usage: bench_post_floor COMPANY.db   (the file is changed: run it on a copy)
#include "platform/heap/huge_pages.h"
#include "platform/sqlite_setup.h"

#include <sqlite3.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(sqlite3* db, const char* what)
{
    std::fprintf(stderr, "bench_post_floor: %s: %s\n", what, sqlite3_errmsg(db));
    std::exit(1);
}

void exec(sqlite3* db, const char* sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(db, sql);
}

sqlite3_stmt* prepare(sqlite3* db, const char* sql)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK)
        fail(db, sql);
    return st;
}

void run(sqlite3* db, sqlite3_stmt* st)
{
    if (sqlite3_step(st) != SQLITE_DONE)
        fail(db, sqlite3_sql(st));
    sqlite3_reset(st);
}

// Money is kept in units of 1e-8; the change run's formula is "10%" with 2 decimals.
std::int64_t raised(std::int64_t amount)
{
    return std::int64_t(std::llround(amount * 1.1 / 1e6)) * 1000000;
}

struct Unit {
    std::int64_t key;
    std::int64_t values[6];
};

struct Price {
    std::int64_t key;
    std::int64_t value;
};

struct Item {
    std::int64_t key;
    std::vector<Unit> units;
    std::vector<Price> prices;
};

// A history line as long as the ones a change run writes.
const char kLine[] = "15/12/2026 10:00:00 Old Ref. Price: 1234.56 New Ref. Price: 1358.02 UOM: CTN\r\n";

double processorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    // Started as the programs it is held against start.
    gpc::startWithHugePages(argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_post_floor COMPANY.db\n");
        return 2;
    }
    const char* env = std::getenv("CORLEX_SQLITE_SYNCHRONOUS");
    const std::string synchronous = env && *env ? env : "FULL";
    sqlite3* db = nullptr;
    // SQLite set up as the server sets it up: the floor takes no lock the server does not.
    gpc::setUpSqlite();
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
        fail(db, argv[1]);
    exec(db, "PRAGMA foreign_keys = ON");
    exec(db, "PRAGMA journal_mode = WAL");
    exec(db, ("PRAGMA synchronous = " + synchronous).c_str());
    exec(db, "PRAGMA cache_size = -16384");

    // The rows to write, read before the clock starts: the floor is the writing.
    std::vector<Item> items;
    {
        sqlite3_stmt* st = prepare(db, "SELECT DocKey FROM ST_ITEM ORDER BY Code");
        while (sqlite3_step(st) == SQLITE_ROW)
            items.push_back({sqlite3_column_int64(st, 0), {}, {}});
        sqlite3_finalize(st);
        std::vector<std::size_t> at;
        for (std::size_t i = 0; i < items.size(); ++i) {
            const auto key = std::size_t(items[i].key);
            if (at.size() <= key)
                at.resize(key + 1, 0);
            at[key] = i;
        }
        st = prepare(db, "SELECT DocKey, DtlKey, RefCost, RefPrice, MinCost, MaxCost, MinPrice, MaxPrice "
                         "FROM ST_ITEM_UOM");
        while (sqlite3_step(st) == SQLITE_ROW) {
            Unit u{sqlite3_column_int64(st, 1), {}};
            for (int c = 0; c < 6; ++c)
                u.values[c] = raised(sqlite3_column_int64(st, 2 + c));
            items[at[std::size_t(sqlite3_column_int64(st, 0))]].units.push_back(u);
        }
        sqlite3_finalize(st);
        st = prepare(db, "SELECT DocKey, DtlKey, StockValue FROM ST_ITEM_PRICE ORDER BY PriceType DESC, Seq");
        while (sqlite3_step(st) == SQLITE_ROW)
            items[at[std::size_t(sqlite3_column_int64(st, 0))]].prices.push_back(
                {sqlite3_column_int64(st, 1), raised(sqlite3_column_int64(st, 2))});
        sqlite3_finalize(st);
    }

    sqlite3_stmt* readNote = prepare(db, "SELECT Note FROM ST_ITEM WHERE DocKey = ?1");
    sqlite3_stmt* writeUnit = prepare(db, "UPDATE ST_ITEM_UOM SET RefCost = ?1, RefPrice = ?2, MinCost = ?3, "
                                          "MaxCost = ?4, MinPrice = ?5, MaxPrice = ?6 WHERE DtlKey = ?7");
    sqlite3_stmt* writePrice = prepare(db, "UPDATE ST_ITEM_PRICE SET StockValue = ?1, Discount = '5%', "
                                           "DateFrom = '2025-01-01', DateTo = '2025-12-31' WHERE DtlKey = ?2");
    sqlite3_stmt* writeNote =
        prepare(db, "UPDATE ST_ITEM SET Note = ?1, UpdateCount = UpdateCount + 1 WHERE DocKey = ?2");
    sqlite3_stmt* begin = prepare(db, "BEGIN IMMEDIATE");
    sqlite3_stmt* commit = prepare(db, "COMMIT");

    const auto started = std::chrono::steady_clock::now();
    const double processorBefore = processorSeconds();
    std::string note;
    std::size_t rows = 0;
    for (const Item& item : items) {
        run(db, begin);
        sqlite3_bind_int64(readNote, 1, item.key);
        note.clear();
        if (sqlite3_step(readNote) == SQLITE_ROW) {
            if (const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(readNote, 0)))
                note.assign(text, std::size_t(sqlite3_column_bytes(readNote, 0)));
        }
        sqlite3_reset(readNote);
        for (const Unit& u : item.units) {
            for (int c = 0; c < 6; ++c)
                sqlite3_bind_int64(writeUnit, c + 1, u.values[c]);
            sqlite3_bind_int64(writeUnit, 7, u.key);
            run(db, writeUnit);
            for (int c = 0; c < 6; ++c)
                note += kLine;
        }
        for (const Price& p : item.prices) {
            sqlite3_bind_int64(writePrice, 1, p.value);
            sqlite3_bind_int64(writePrice, 2, p.key);
            run(db, writePrice);
            for (int c = 0; c < 4; ++c)
                note += kLine;
        }
        sqlite3_bind_text(writeNote, 1, note.data(), int(note.size()), SQLITE_STATIC);
        sqlite3_bind_int64(writeNote, 2, item.key);
        run(db, writeNote);
        run(db, commit);
        rows += item.units.size() + item.prices.size() + 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double processor = processorSeconds() - processorBefore;
    std::printf("floor %.3f s   (processor %.3f s)   %zu items   %zu rows   %.1f us per item   synchronous %s\n",
                seconds, processor, items.size(), rows, items.empty() ? 0.0 : seconds * 1e6 / double(items.size()),
                synchronous.c_str());
    for (sqlite3_stmt* st : {readNote, writeUnit, writePrice, writeNote, begin, commit})
        sqlite3_finalize(st);
    sqlite3_close(db);
    return 0;
}
