// Fixture of the tests that use the converter's process-wide state: before
// and after each test the run starts afresh, as in a new process (main files
// closed, units with their events, channels and files forgotten, INI copy,
// counters, samples buffer and settings back to their start values) and the
// number of files held open at once chosen from the system's limit again.
//
// A test that points a main file (FdIn, FdLog, FdQcc) at a stream it owns
// sets it back to null before this TearDown runs, or the reset closes it.
#pragma once

#include <gtest/gtest.h>

#include "file_budget.h"
#include "run_state.h"

namespace pkrun {

class RunStateTest : public testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }

private:
    static void reset() {
        pk::Run_state_reset();
        pk::Files_budget_set(0);
    }
};

}  // namespace pkrun
