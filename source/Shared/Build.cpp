#include "Shared/Build.hpp"

#include "Shared/MainBundle.hpp"
#include "Shared/Version.hpp"

#include <atomic>

namespace shared {

std::string Build::description(Distribution distribution)
{
    switch (distribution) {
    case Distribution::appStore:
        return "Mac App Store";
    case Distribution::development:
        return "Development";
    case Distribution::directDownload:
        return "Direct Download";
    case Distribution::subscriptionStore:
        return "Subscription Store";
    }
    return {};
}

namespace {

// The replacement channel's position, or -1 for the build's own.
std::atomic<int>& distributionOverride()
{
    static std::atomic<int> value { -1 };
    return value;
}

}

Build::Distribution Build::distribution()
{
    static Distribution const value = Distribution::directDownload;
    auto const replaced = distributionOverride().load();
    return replaced < 0 ? value : static_cast<Distribution>(replaced);
}

void Build::setDistributionForTesting(std::optional<Distribution> distribution)
{
    distributionOverride().store(distribution ? static_cast<int>(*distribution) : -1);
}

bool Build::isSandboxed()
{
    return false;
}

bool Build::isDebug()
{
#ifdef TAVRO_DEBUG_BUILD
    return true;
#else
    return false;
#endif
}

bool Build::isRelease()
{
    return !isDebug();
}

std::optional<platform::foundation::SemanticVersion> Build::version()
{
    try {
        return makeVersion(*mainBundle());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool Build::isPreRelease()
{
    auto const current = version();
    return current && isPrerelease(*current);
}

}
