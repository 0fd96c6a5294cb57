#pragma once

#include "pricechange/common/operation_host.h"

#include <QList>
#include <QStringList>

namespace gpc::test {

// A host that records what an operation tells its window: status captions, messages,
// the progress of its loops and the elapsed times.
struct RecordingHost : OperationHost {
    QStringList statuses;
    QStringList messages;
    QStringList elapsedTexts;
    struct Steps : ProgressSink {
        int begins = 0, ends = 0;
        QStringList captions;
        QList<double> maxima, positions;
        void begin() override { ++begins; }
        void step(const QString& c, double m, double p) override
        {
            captions.append(c);
            maxima.append(m);
            positions.append(p);
        }
        void end() override { ++ends; }
        void clear()
        {
            captions.clear();
            maxima.clear();
            positions.clear();
        }
    } steps;
    void status(const QString& c) override { statuses.append(c); }
    void information(const QString& t) override { messages.append(t); }
    ProgressSink& progress() override { return steps; }
    void elapsed(const QString& t) override { elapsedTexts.append(t); }
};

} // namespace gpc::test
