#pragma once

#include "journal/journal_store.h"
#include "pricechange/common/operation_host.h"
#include "server/variant.h"

namespace gpc {

// A run cannot be reverted: unknown, still running, a revert itself, or of another company.
class RevertError : public AppError {
public:
    using AppError::AppError;
};

struct RevertResult {
    qint64 revertRun = 0; // the revert's own journal entry
    int itemsWritten = 0;
    int valuesWritten = 0;
    std::vector<JournalConflict> conflicts; // values left alone
};

// "Revert Run": writes back the values a posting run replaced, through the stock item
// business object, one document per item, and journals that as a run of its own
// (window "revert"). A value is written back only while the server still holds what the
// run wrote; one that someone changed since is left alone and reported as a conflict,
// with both values. A value already back as it was before the run needs nothing, so a
// second revert of the same run writes nothing. Items the run did not save (skipped, or
// the one it failed on) are not touched; items whose outcome is not known (a run that died
// and could not be settled, or one settled as changed) are treated value by value like
// the others. Goes through the posting driver as a posting does.
class RunReverter {
public:
    // bizApp: the caller's own application object; companyId: the company it works on
    // (companyIdentity), which must be the run's.
    RunReverter(Variant bizApp, QString companyId, JournalStore& store);

    // Raises RevertError when the run cannot be reverted, and the server's errors (the
    // revert then stops, and its journal entry says on which item).
    RevertResult revert(qint64 runId, OperationHost& host);

    static QString resultMessage(qint64 runId, const RevertResult& result);

private:
    Variant m_bizApp;
    QString m_companyId;
    JournalStore& m_store;
};

} // namespace gpc
