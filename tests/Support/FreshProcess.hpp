#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace support {

// Runs `body` in a child started afresh from this test program for the current test
// alone, so the process-wide objects the body makes first are made over the test's own
// fixture, whatever ran before it in this process. The child's failures are printed as
// usual and fail the test through its exit code. The child ends without running exit
// handlers: the body's work is judged, not the teardown of a second copy of the program.
template<typename Body>
void inFreshProcess(Body body)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            body();
            std::fflush(nullptr);
            std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

}
