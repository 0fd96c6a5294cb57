#pragma once

#include <QString>
#include <sqlite3.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace gpc {

// SQLite as this program uses it: set up before the first database is opened (each place
// that opens one calls this first; once SQLite is in use, it changes nothing). No memory
// statistics: nothing reads them, and keeping them takes a process-wide lock on every
// allocation SQLite makes, 5% of the instructions of a posting.
inline void setUpSqlite()
{
    static const bool done = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return true;
    }();
    (void)done;
}

// Narrows text to bytes while it is ASCII: writes n bytes to out and returns true, or
// returns false at the first character beyond ASCII (out then holds a part). Sixteen
// characters a step where SSE2 is there: notes with their history run to kilobytes.
inline bool narrowAscii(const QChar* from, qsizetype n, char* out)
{
    qsizetype i = 0;
#ifdef __SSE2__
    const __m128i high = _mm_set1_epi16(short(0xff80));
    for (; i + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 8));
        const __m128i beyond = _mm_and_si128(_mm_or_si128(a, b), high);
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(beyond, _mm_setzero_si128())) != 0xffff)
            return false;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(a, b));
    }
#endif
    char16_t all = 0;
    for (; i < n; ++i) {
        all |= from[i].unicode();
        out[i] = char(from[i].unicode());
    }
    return all < 0x80;
}

// Binds text to a statement's parameter. Text in ASCII (nearly all of it) goes in as the
// UTF-8 it already is, copied once, with no conversion inside SQLite; any other as UTF-16,
// which SQLite converts. Returns SQLite's result code.
inline int bindSqliteText(sqlite3_stmt* stmt, int index, const QString& text)
{
    const qsizetype n = text.size();
    if (auto* bytes = static_cast<char*>(sqlite3_malloc64(sqlite3_uint64(n) + 1))) {
        if (narrowAscii(text.constData(), n, bytes))
            return sqlite3_bind_text64(stmt, index, bytes, sqlite3_uint64(n), sqlite3_free, SQLITE_UTF8);
        sqlite3_free(bytes);
    }
    return sqlite3_bind_text16(stmt, index, text.utf16(), int(n * 2), SQLITE_TRANSIENT);
}

} // namespace gpc
