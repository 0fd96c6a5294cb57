#pragma once

#include "platform/apperror.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QStringView>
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

// How the journal keeps a note a run wrote. Notes run to kilobytes and grow with each
// run's history lines, so the text written is kept as its length and digest; where it
// is the note before with lines appended, only what was appended (and the length and
// digest of the note before) is kept, enough to tell the note as written or as before
// and to cut those lines off again.
enum class NoteForm {
    Text,     // old and new in full (journals of earlier versions, and every value but notes)
    Digest,   // old in full; new as length and digest
    Appended, // neither in full: the note before and the text appended, each as length and digest
};

struct NoteRecord {
    NoteForm form = NoteForm::Text;
    qint64 oldLength = 0; // Appended: of the note before
    QByteArray oldDigest;
    qint64 newLength = 0; // Digest: of the note written; Appended: of the text appended
    QByteArray newDigest;
};

// The digest the journal keeps of a text (16 bytes).
QByteArray journalDigest(QStringView text);

// How the journal keeps a note written over `before`: appended when it starts with it.
NoteRecord noteRecord(const JournalText& before, const QString& written);
// Whether the server's note is the one a value of the journal wrote (an appended note:
// while it still ends with the text appended), or the one it replaced (an appended note:
// the length and digest of the note before).
bool noteAsWritten(const QString& server, const JournalText& newValue, const NoteRecord& record);
bool noteAsBefore(const QString& server, const JournalText& oldValue, const NoteRecord& record);
// The note to write back over the server's note, which is as written: the old text, or the
// server's note without the text appended.
QString noteBefore(const QString& server, const JournalText& oldValue, const NoteRecord& record);

// One value as an item's row keeps it.
struct StoredValue {
    std::optional<qint64> dtlKey;
    QString row; // what the row is to a reader: its unit, company or price tag
    QString field;
    JournalText oldValue;
    JournalText newValue; // for a note kept by its digest: nothing (see note)
    NoteRecord note;
};

// An item's values as one row of the journal holds them; raises JournalError for bytes
// that are no such values.
QByteArray packJournalValues(const std::vector<StoredValue>& values);
std::vector<StoredValue> unpackJournalValues(const QByteArray& bytes);

struct JournalValue : StoredValue {
    int item = 0; // the item's position in the run, from 1
    QString code;
    qint64 docKey = 0;
    // "saving" (recorded, its save not yet known), "saved", "failed", "skipped", or
    // "changed" (the run ended before its outcome was recorded, and the server holds
    // neither what it wrote nor what it replaced)
    QString itemState;

    // old and new as a reader sees them: a note kept by its digest as its length.
    JournalText oldText() const;
    JournalText newText() const;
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

    // The format version this build writes (PRAGMA user_version); journals of version 1 are
    // brought to it when opened.
    static constexpr int kVersion = 2;

    std::vector<JournalRun> runs() const; // newest first
    // Raises JournalError, naming the file and what to do, when the journal cannot be
    // trusted: a check of its run table and the reads `journal list` makes, which stay
    // small however many values the journal holds. A posting checks before it begins.
    void checkUsable() const;
    JournalRun run(qint64 id) const; // raises JournalError for an unknown run
    std::vector<JournalValue> values(qint64 runId) const;
    std::vector<JournalConflict> conflicts(qint64 runId) const;

    // Runs whose program ended before the outcome of some of their items was recorded
    // ("saving" items of a run no longer running): each such item is to be settled
    // against the server (settle()).
    std::vector<qint64> unsettledRuns() const;
    std::vector<JournalValue> unsettledValues(qint64 runId) const;
    enum class Outcome { Saved, NotSaved, Changed };
    // Settles the unsettled items of a run, each with its outcome (by item place). Items
    // not saved after the run's last saved item are what the run never came to: the first
    // reads as the one it stopped on, the rest are taken out, as a run that stops itself
    // leaves them. The run then reads as stopped.
    void settle(qint64 runId, const std::vector<std::pair<int, Outcome>>& outcomes);

    sqlite3* handle() const { return m_db; }

private:
    std::vector<JournalRun> readRuns(const char* where, qint64 id) const;
    std::vector<JournalValue> readValues(const char* where, qint64 runId) const;
    void createOrUpgrade();
    void refuseForeignFile();

    QString m_path;
    sqlite3* m_db = nullptr;
};

} // namespace gpc
