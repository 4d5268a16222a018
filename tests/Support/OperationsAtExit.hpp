#pragma once

#include "Platform/Foundation/OperationQueue.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace support {

// A test may end while work it started still runs on an operation thread (a capture
// warming up after a cancel). The process lets it return before it exits, so that it
// never runs on while exit destroys what it reads. Work that blocks for good is the
// test's own affair: the wait is bounded and judges nothing.
class OperationsAtExit : public testing::Environment {
public:
    void TearDown() override { platform::foundation::OperationQueue::waitUntilRunningOperationsEnd(std::chrono::seconds(30)); }
};

inline testing::Environment* const operationsAtExit = testing::AddGlobalTestEnvironment(new OperationsAtExit);

}
