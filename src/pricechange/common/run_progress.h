#pragma once

#include "pricechange/common/operation_host.h"

#include <QString>

namespace gpc {

// What both engines show and do while a run goes.

// The progress caption of a change run or posting at an item: "Updating ItemCode : %s".
QString progressCaption(const QString& code);

// A listing frees large transient tables and packets in many small pieces; this hands the
// freed memory back so that the next run starts from a lean process.
void releaseFreedMemory();

// A stage of a listing that waits for the server or reads a whole packet: its name alone.
void announce(ProgressSink& sink, const QString& stage);

// One stage of a listing in the progress window: its name, then how many of its rows are
// in. A stage that starts shows at once (position 0), with an empty bar.
class ListingStage {
public:
    ListingStage(ProgressSink& sink, const QString& name, int rows);
    // After each row: a word every few hundred rows and after the last.
    void reached(int done);
    void report(int done);

private:
    ProgressSink& m_sink;
    QString m_name;
    int m_rows;
};

} // namespace gpc
