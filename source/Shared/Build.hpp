#pragma once

#include "Platform/Foundation/SemanticVersion.hpp"

#include <optional>
#include <string>

namespace shared {

// Facts of the running build, fixed when it was built. Any thread.
struct Build {
    // The channel the application is delivered through; numbers are positions.
    enum class Distribution {
        appStore = 0,
        development = 1,
        directDownload = 2,
        subscriptionStore = 3,
    };

    static std::string description(Distribution distribution);

    static Distribution distribution();
    static bool isSandboxed();
    static bool isDebug();
    static bool isRelease();

    // The version of `mainBundle()`, read anew on every call; absent when the bundle's
    // texts are missing or disagree.
    static std::optional<platform::foundation::SemanticVersion> version();
    static bool isPreRelease();
};

}
