#include "Shared/Build.hpp"

#include "Shared/MainBundle.hpp"
#include "Shared/Version.hpp"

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

Build::Distribution Build::distribution()
{
    return Distribution::directDownload;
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
