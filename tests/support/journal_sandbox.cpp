// Keeps the postings of tests out of the user's posting journal: a test program that
// links this object points CORLEX_JOURNAL at a file in a temporary folder of its own
// before any test runs (a test may still point it elsewhere for a while).
#include "support/temporary_journal.h"

namespace {

const gpc::test::TemporaryJournal sandbox;

} // namespace
