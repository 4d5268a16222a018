#pragma once

#include "Platform/Foundation/UserDefaults.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace support {

// The process's standard defaults open once, in the configuration folder named at
// that moment. A test program whose tests save window frames or run the application
// opens them in a temporary folder of its own before its first test, so neither the
// order of its tests (fixtures name folders of their own, later removed) decides where
// the defaults live nor does any test write into the user's configuration.
class PrivateConfigHome : public testing::Environment {
public:
    void SetUp() override
    {
        ::setenv("XDG_CONFIG_HOME", folder().path().c_str(), 1);
        platform::foundation::UserDefaults::standard();
    }

    static const TemporaryDirectory& folder()
    {
        static TemporaryDirectory folder;
        return folder;
    }
    // Whether `path` lies inside that folder.
    static bool contains(const std::string& path) { return path.rfind(folder().path() + "/", 0) == 0; }
};

inline testing::Environment* const privateConfigHome = testing::AddGlobalTestEnvironment(new PrivateConfigHome);

}
