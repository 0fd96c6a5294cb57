/*
 * Puts a thin layer over SQLite's default file system that can make reads fail on demand. The
 * constructor registers a changed copy of the default sqlite3_vfs; its open() opens the real file
 * behind a File of its own and installs a method table that forwards to it, with xRead checking
 * the switch first. The state is static because SQLite calls plain functions, so only one object
 * may exist at a time: a second would take the first as the real file system, and open() would
 * call itself.
 */
#pragma once

#include <atomic>
#include <cstring>
#include <sqlite3.h>

namespace gpc::test {

// SQLite's default file system with a switch: while it is on, every read of a file fails
// with an I/O error, as a disk that went away would (SQLite then rolls an open transaction
// back by itself). Made the default for the life of the object, for connections opened
// meanwhile.
class FaultyReads {
public:
    FaultyReads()
    {
        sqlite3_initialize();
        s_real = sqlite3_vfs_find(nullptr);
        // The copy keeps the other entries, such as deleting and checking files, working as in the
        // real file system.
        m_vfs = *s_real;
        m_vfs.zName = "faulty-reads";
        // SQLite allocates this many bytes for each file. If File took 200 and the real file 120,
        // open() would get 320, enough for both.
        m_vfs.szOsFile = int(sizeof(File)) + s_real->szOsFile;
        m_vfs.xOpen = &open;
        sqlite3_vfs_register(&m_vfs, 1);
    }
    // Connections opened meanwhile still point to m_vfs, so they must be closed before this runs.
    ~FaultyReads()
    {
        sqlite3_vfs_unregister(&m_vfs);
        sqlite3_vfs_register(s_real, 1);
    }
    FaultyReads(const FaultyReads&) = delete;
    FaultyReads& operator=(const FaultyReads&) = delete;

    // Acts at once on files already open through this layer, and stays as set until the next call.
    void fail(bool on) { s_failing = on; }

private:
    struct File {
        // Must come first: SQLite passes a sqlite3_file pointer, which is cast to File.
        sqlite3_file base;
        sqlite3_file* real;
        sqlite3_io_methods methods;
    };
    static sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

    static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
    {
        File* f = reinterpret_cast<File*>(file);
        // The real file's structure starts right behind this File, in the same allocation.
        f->real = reinterpret_cast<sqlite3_file*>(f + 1);
        const int rc = s_real->xOpen(s_real, name, f->real, flags, outFlags);
        if (rc != SQLITE_OK || !f->real->pMethods) {
            // A null method table tells SQLite that there is nothing to close.
            f->base.pMethods = nullptr;
            return rc;
        }
        // The real file's methods, each passed on, reads failing while the switch is on.
        f->methods = *f->real->pMethods;
        f->methods.xClose = [](sqlite3_file* x) { return real(x)->pMethods->xClose(real(x)); };
        // Only reads fail; writes, locks and size queries still reach the real file.
        f->methods.xRead = [](sqlite3_file* x, void* buffer, int n, sqlite3_int64 at) {
            if (s_failing)
                return SQLITE_IOERR_READ;
            return real(x)->pMethods->xRead(real(x), buffer, n, at);
        };
        f->methods.xWrite = [](sqlite3_file* x, const void* b, int n, sqlite3_int64 at) {
            return real(x)->pMethods->xWrite(real(x), b, n, at);
        };
        f->methods.xTruncate = [](sqlite3_file* x, sqlite3_int64 size) {
            return real(x)->pMethods->xTruncate(real(x), size);
        };
        f->methods.xSync = [](sqlite3_file* x, int flags) { return real(x)->pMethods->xSync(real(x), flags); };
        f->methods.xFileSize = [](sqlite3_file* x, sqlite3_int64* size) {
            return real(x)->pMethods->xFileSize(real(x), size);
        };
        f->methods.xLock = [](sqlite3_file* x, int l) { return real(x)->pMethods->xLock(real(x), l); };
        f->methods.xUnlock = [](sqlite3_file* x, int l) { return real(x)->pMethods->xUnlock(real(x), l); };
        f->methods.xCheckReservedLock = [](sqlite3_file* x, int* out) {
            return real(x)->pMethods->xCheckReservedLock(real(x), out);
        };
        f->methods.xFileControl = [](sqlite3_file* x, int op, void* arg) {
            return real(x)->pMethods->xFileControl(real(x), op, arg);
        };
        f->methods.xSectorSize = [](sqlite3_file* x) { return real(x)->pMethods->xSectorSize(real(x)); };
        f->methods.xDeviceCharacteristics = [](sqlite3_file* x) {
            return real(x)->pMethods->xDeviceCharacteristics(real(x));
        };
        f->methods.xShmMap = [](sqlite3_file* x, int page, int size, int extend, void volatile** p) {
            return real(x)->pMethods->xShmMap(real(x), page, size, extend, p);
        };
        f->methods.xShmLock = [](sqlite3_file* x, int offset, int n, int flags) {
            return real(x)->pMethods->xShmLock(real(x), offset, n, flags);
        };
        f->methods.xShmBarrier = [](sqlite3_file* x) { real(x)->pMethods->xShmBarrier(real(x)); };
        f->methods.xShmUnmap = [](sqlite3_file* x, int del) { return real(x)->pMethods->xShmUnmap(real(x), del); };
        // Memory-mapped pages would bypass the reads.
        f->methods.iVersion = 2;
        f->base.pMethods = &f->methods;
        return rc;
    }

    sqlite3_vfs m_vfs;
    static inline sqlite3_vfs* s_real = nullptr;
    // Atomic, as connections may read on other threads than the one that turns the switch.
    static inline std::atomic<bool> s_failing = false;
};

} // namespace gpc::test
