/*
 * Checks that a scope guard runs its clean-up on each way out of a block unless dismissed, and
 * that the body's error wins over the clean-up's. outcome() plays one such block, counts the
 * clean-ups through a pointer and returns the text of the error that got out, or "none"; the first
 * test feeds it a table of combinations. The last test checks the same promise on a DataSet, whose
 * controls must be enabled again after a normal exit and after a throw.
 */
#include "platform/dataset/dataset.h"
#include "platform/scope_exit.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

using namespace gpc;

namespace {

// What leaves a block whose body and clean-up may each fail.
std::string outcome(bool bodyFails, bool cleanupFails, bool dismissed, int* cleanups)
{
    try {
        ScopeExit cleanup([&] {
            // Counted before the throw, so a clean-up that fails still shows as having run.
            ++*cleanups;
            if (cleanupFails)
                throw std::runtime_error("cleanup");
        });
        if (bodyFails)
            throw std::runtime_error("body");
        if (dismissed)
            cleanup.dismiss();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "none";
}

} // namespace

TEST(ScopeExit, TheFirstErrorIsTheOneThatPassesOn)
{
    const struct {
        bool bodyFails, cleanupFails, dismissed;
        const char* error;
        int cleanups;
    } cases[] = {
        {false, false, false, "none", 1}, {true, false, false, "body", 1}, {false, true, false, "cleanup", 1},
        {true, true, false, "body", 1},   {false, true, true, "none", 0}, // dismissed after the body got through
        {true, true, true, "body", 1},                                    // a failure before dismiss still cleans up
    };
    for (const auto& c : cases) {
        int cleanups = 0;
        EXPECT_EQ(outcome(c.bodyFails, c.cleanupFails, c.dismissed, &cleanups), c.error)
            << c.bodyFails << c.cleanupFails << c.dismissed;
        EXPECT_EQ(cleanups, c.cleanups);
    }
}

TEST(ScopeExit, HeldControlsComeBackOnEveryWayOut)
{
    DataSet ds;
    ds.addFieldDef(QStringLiteral("Code"), FieldType::String, 10);
    ds.createDataSet();
    {
        auto held = holdControls(ds);
        EXPECT_TRUE(ds.controlsDisabled());
    }
    EXPECT_FALSE(ds.controlsDisabled());
    try {
        auto held = holdControls(ds);
        throw std::runtime_error("walk failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(ds.controlsDisabled());
}
