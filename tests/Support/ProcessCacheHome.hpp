#pragma once

#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace support {

// The program's caches (the placeholder movie, the renderer's files) live in a
// temporary folder from its first test on. A test that names no cache folder of its
// own then neither writes into the user's cache nor depends on which earlier test,
// or which other run sharing that cache, made a file there first. Tests that give
// the process a folder of their own (PrivateCacheHome) put this one back.
class ProcessCacheHome : public testing::Environment {
public:
    void SetUp() override { ::setenv("XDG_CACHE_HOME", folder().path().c_str(), 1); }

    static const TemporaryDirectory& folder()
    {
        static TemporaryDirectory folder;
        return folder;
    }
};

inline testing::Environment* const processCacheHome = testing::AddGlobalTestEnvironment(new ProcessCacheHome);

}
