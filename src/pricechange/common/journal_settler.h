#pragma once

#include "journal/journal_store.h"
#include "server/variant.h"

#include <functional>

namespace gpc {

// The application object of the company a run was posted to (its company identity, as
// companyIdentity gives it).
Variant openRunCompany(const QString& companyId);

// Settles the runs whose program ended before it recorded the outcome of some items (a
// run's outcomes ride on its next commit): each such item is read back from its company
// and reads as saved when the server holds every value it wrote, as not saved when it
// holds every value it replaced, and as changed otherwise. A company that cannot be
// reached leaves its runs as they are, to be settled on a later read. Returns the number
// of runs settled.
int settleJournal(JournalStore& store,
                  const std::function<Variant(const QString& companyId)>& connect = openRunCompany);

} // namespace gpc
