#pragma once

#include "pricechange/common/posting_messages.h"
#include "pricechange/common/preview_rows.h"
#include "server/variant.h"

#include <QDate>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <functional>

namespace gpc {

// What the price-change commands share: reading codes and dates from options, and the
// rows of old and new values they print.

// Comma-separated codes, each once; raises UsageError when there is none.
QStringList splitCodes(const QString& text, const QString& option);
// A date written YYYY-MM-DD; empty text is the empty editor (an invalid date).
QDate parseDateOption(const QString& text, const QString& option);

// One changed (or listed) value, as both commands print it.
using OutputRow = PreviewRow;

class PostingJournal;

// The application object of a command: the company database given with --company (in
// this process), or the configured "Corlex.BizApp".
Variant openBizApp(const QString& companyPath);

// Runs the steps of a command; with --timing each step's seconds go to standard error
// ("listing 1.234").
class StepTimer {
public:
    StepTimer(bool on, QTextStream& err) : m_on(on), m_err(err) {}
    void run(const char* step, const std::function<void()>& body);

private:
    bool m_on;
    QTextStream& m_err;
    QElapsedTimer m_timer;
};

// --post of a command: the run is journaled before anything is written (without a
// journal, no posting); the journal's run id and the counts written and skipped go to
// standard error, also when the posting stops. `command` is "items" or "companies",
// `kind` the journal's "item" or "company"; the posting is the timer's step "posting".
QStringList postJournaled(const QString& command, const QString& kind, const Variant& app, const QString& companyPath,
                          StepTimer& timer, QTextStream& err, const std::function<const PostingCounts&()>& counts,
                          const std::function<QStringList(PostingJournal& journal)>& post);

// Names the items a posting left unsaved because they changed on the server since the
// listing; the command's exit status.
int unsavedItemsStatus(const QString& command, const QStringList& unsaved, QTextStream& err);

} // namespace gpc
