#include "util/progress.h"

namespace gpc {

ProgressSink::~ProgressSink() = default;

} // namespace gpc
