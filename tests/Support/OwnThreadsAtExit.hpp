#pragma once

#include "Avwrap/Transcode/Session/OwnThread.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace support {

// Sessions and media queues run their loops on threads of their own, detached. A
// test process waits for them before it exits, so that none is still tearing down
// (an FFmpeg graph and its slice threads) while the process ends. A loop still
// running a minute after the last test is a leak.
class OwnThreadsAtExit : public testing::Environment {
public:
    void TearDown() override
    {
        if (!quillex::waitUntilOwnThreadsEnd(std::chrono::minutes(1)))
            ADD_FAILURE() << quillex::runningOwnThreadCount() << " detached loop(s) still running after the last test";
    }
};

inline testing::Environment* const ownThreadsAtExit = testing::AddGlobalTestEnvironment(new OwnThreadsAtExit);

}
