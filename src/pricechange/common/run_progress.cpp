#include "pricechange/common/run_progress.h"

#include "util/text_fit.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace gpc {

namespace {

// Rows a listing appends between two words to the progress window: often enough for its
// pace, without a caption for every row.
constexpr int kRowsPerReport = 256;

} // namespace

QString progressCaption(const QString& code)
{
    return ShortenMiddle(QStringLiteral("Updating ItemCode : %1").arg(code), 50);
}

void releaseFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

void announce(ProgressSink& sink, const QString& stage)
{
    sink.step(stage, 1, 0);
}

ListingStage::ListingStage(ProgressSink& sink, const QString& name, int rows) : m_sink(sink), m_name(name), m_rows(rows)
{
    report(0);
}

void ListingStage::reached(int done)
{
    if (done % kRowsPerReport == 0 || done == m_rows)
        report(done);
}

void ListingStage::report(int done)
{
    m_sink.step(QStringLiteral("%1 : %2 of %3").arg(m_name).arg(done).arg(m_rows), m_rows, done);
}

} // namespace gpc
