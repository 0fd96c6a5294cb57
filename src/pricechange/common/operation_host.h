#pragma once

#include "platform/services/progress.h"

#include <QString>

namespace gpc {

// What a long operation tells its window: status captions, information messages, the
// progress of its loop and the elapsed time. The defaults tell nobody, for the command
// line and tests.
class OperationHost {
public:
    virtual ~OperationHost();
    // A status text shown in the window caption while a listing runs.
    virtual void status(const QString& caption);
    // An information message with an OK button.
    virtual void information(const QString& text);
    // Where the loops report each item.
    virtual ProgressSink& progress();
    // " [Elapsed Time: ...]" at the end of every operation, also after a failure.
    virtual void elapsed(const QString& text);

private:
    NullProgress m_noProgress;
};

} // namespace gpc
