// Keeps the postings of tests out of the user's posting journal: a test program that
// links this object points CORLEX_JOURNAL at a file in a temporary folder of its own
// before any test runs (a test may still point it elsewhere for a while).
#include <QTemporaryDir>

namespace {

struct JournalSandbox {
    QTemporaryDir dir;
    JournalSandbox() { qputenv("CORLEX_JOURNAL", dir.filePath(QStringLiteral("journal.db")).toUtf8()); }
};

const JournalSandbox sandbox;

} // namespace
