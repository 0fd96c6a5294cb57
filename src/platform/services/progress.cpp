/*
 * Holds the out-of-line definition of the progress interface's virtual destructor.
 */
#include "platform/services/progress.h"

namespace gpc {

ProgressSink::~ProgressSink() = default;

} // namespace gpc
