#include "Shared/Build.hpp"

#include <gtest/gtest.h>

#include <functional>

using shared::Build;
using Distribution = Build::Distribution;

TEST(Build, DistributionsDescribeTheirChannel)
{
    struct Case {
        Distribution distribution;
        int position;
        const char* description;
    };
    Case const cases[] = {
        { Distribution::appStore, 0, "Mac App Store" },
        { Distribution::development, 1, "Development" },
        { Distribution::directDownload, 2, "Direct Download" },
        { Distribution::subscriptionStore, 3, "Subscription Store" },
    };
    for (auto const& entry : cases) {
        SCOPED_TRACE(entry.description);
        EXPECT_EQ(Build::description(entry.distribution), entry.description);
        EXPECT_EQ(static_cast<int>(entry.distribution), entry.position);
        EXPECT_EQ(std::hash<Distribution>()(entry.distribution), std::hash<int>()(entry.position));
    }
}

TEST(Build, FactsOfThisBuild)
{
    EXPECT_EQ(Build::distribution(), Distribution::directDownload);
    EXPECT_FALSE(Build::isSandboxed());
    EXPECT_EQ(Build::isRelease(), !Build::isDebug());
#ifdef TAVRO_EXPECT_DEBUG_BUILD
    EXPECT_TRUE(Build::isDebug());
#else
    EXPECT_FALSE(Build::isDebug());
#endif
}
