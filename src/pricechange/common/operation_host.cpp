/*
 * Gives the window callbacks defaults that drop their texts and send progress to the host's own
 * NullProgress.
 */
#include "pricechange/common/operation_host.h"

namespace gpc {

OperationHost::~OperationHost() = default;

void OperationHost::status(const QString&) {}

void OperationHost::information(const QString&) {}

ProgressSink& OperationHost::progress()
{
    return m_noProgress;
}

void OperationHost::elapsed(const QString&) {}

} // namespace gpc
