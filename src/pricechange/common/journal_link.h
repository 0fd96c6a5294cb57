#pragma once

#include "journal/journal_store.h"
#include "platform/dataset/value.h"
#include "server/variant.h"

#include <vector>

namespace gpc {

// What the posting runs and the revert share to journal what they write.

// A value read from or written to a document, as the journal keeps it: a blank as
// nothing, amounts in full (a decimal as it is, a double in its shortest exact form),
// dates as yyyy-MM-dd.
JournalText journalText(const Value& value);

// The value to write back for a journal text of a field (a price field's command-line
// name, or "note"), in the form the document's Value property takes.
Variant journalVariant(const QString& field, const JournalText& text);

// Whether the server's value of a field is the journal's: amounts at the server's decimal
// places, dates by their day, text as it is (a blank is not empty text).
bool sameAsJournal(const QString& field, const Value& server, const JournalText& text);

// The company the application object works on, as runs are matched to it: the configured
// backend ("sqlite:/path/company.db"), with a file path made canonical.
QString companyIdentity(const QString& backend);
// The company's name from its profile, empty when it cannot be read.
QString companyName(const Variant& bizApp);
// The user the run is recorded for: the login name of this session.
QString journalUser();

// The start of a posting run's journal entry: window "item" or "company".
JournalRunInfo postingRunInfo(const QString& window, const Variant& bizApp, const QString& companyId);

} // namespace gpc
