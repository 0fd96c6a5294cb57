#pragma once

namespace gpc {

// Runs body, then cleanup in every case, as a guaranteed-cleanup block does. When the
// body failed, its error passes on and an error of the clean-up is dropped, so that the
// first error is the one the user sees.
template <typename Body, typename Cleanup> void runThenCleanup(Body&& body, Cleanup&& cleanup)
{
    try {
        body();
    } catch (...) {
        try {
            cleanup();
        } catch (...) {
        }
        throw;
    }
    cleanup();
}

} // namespace gpc
