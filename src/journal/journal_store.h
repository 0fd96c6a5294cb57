#pragma once

#include "platform/apperror.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

struct sqlite3;

namespace gpc {

// The journal cannot be opened, read or written.
class JournalError : public AppError {
public:
    using AppError::AppError;
};

// One value as the journal keeps it: its text, or nothing for a blank (NULL) value.
using JournalText = std::optional<QString>;

// What a run is about, given when it starts.
struct JournalRunInfo {
    QString window; // "item", "company", or "revert"
    QString companyId;
    QString companyName;
    QString user;
    qint64 reverts = 0; // a revert run: the run it reverts
};

// One run as the Posting History lists it.
struct JournalRun {
    qint64 id = 0;
    QDateTime started;
    QDateTime finished; // invalid while running or after a stop without a word
    QString user;
    QString companyId;
    QString companyName;
    QString window;
    QStringList fields; // the fields written, in the order first written
    qint64 reverts = 0;
    QString stored;      // "running", "complete" or "stopped"
    QString stoppedItem; // the item a stopped run stopped on
    QString error;       // why it stopped, when known
    bool alive = false;  // its process still runs
    int itemsWritten = 0;
    int valuesWritten = 0;
    int itemsSkipped = 0;
    int valuesSkipped = 0;
    int conflicts = 0;        // a revert run: values it left alone
    qint64 revertedBy = 0;    // the latest revert run of this run
    bool revertClean = false; // ... completed without a conflict

    // "complete", "running", "stopped at item X", "reverted" or "partly reverted".
    QString stateText() const;
};

struct JournalValue {
    int item = 0; // the item's position in the run, from 1
    QString code;
    qint64 docKey = 0;
    QString itemState; // "saving", "saved", "failed" or "skipped"
    std::optional<qint64> dtlKey;
    QString row; // what the row is to a reader: its unit, company or price tag
    QString field;
    JournalText oldValue;
    JournalText newValue;
};

// A value a revert left alone.
struct JournalConflict {
    QString code;
    std::optional<qint64> dtlKey;
    QString row;
    QString field;
    JournalText written; // what the reverted run wrote
    JournalText server;  // what the server holds instead
    QString reason;
};

// The posting journal: a SQLite database of every posting run, what it wrote, old and
// new, item by item. Opening creates the file and its folder when missing.
class JournalStore {
public:
    // The journal of this user: the setting CORLEX_JOURNAL (environment, or the line
    // CORLEX_JOURNAL=... in corlex.conf), else corlex-price-change/journal.db in the
    // user's data folder.
    static QString defaultPath();

    explicit JournalStore(const QString& path = defaultPath());
    ~JournalStore();
    JournalStore(const JournalStore&) = delete;
    JournalStore& operator=(const JournalStore&) = delete;

    const QString& path() const { return m_path; }

    std::vector<JournalRun> runs() const; // newest first
    JournalRun run(qint64 id) const;      // raises JournalError for an unknown run
    std::vector<JournalValue> values(qint64 runId) const;
    std::vector<JournalConflict> conflicts(qint64 runId) const;

    sqlite3* handle() const { return m_db; }

private:
    std::vector<JournalRun> readRuns(const char* where, qint64 id) const;

    QString m_path;
    sqlite3* m_db = nullptr;
};

// Text forms shared by the window and the command line.
QString journalDisplay(const JournalText& text); // a blank as "(blank)"

} // namespace gpc
