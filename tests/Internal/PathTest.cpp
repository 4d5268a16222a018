#include "Internal/Extension/Path.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using namespace internal;

TEST(AbbreviatedPath, HomeFolderBecomesTilde)
{
    struct Case {
        std::string home;
        std::string path;
        std::string expected;
    };
    std::vector<Case> cases {
        { "/home/ann", "/home/ann/Downloads/Clip.mov", "~/Downloads/Clip.mov" },
        { "/home/ann", "/home/ann", "~" },
        { "/home/ann/", "/home/ann/Movies", "~/Movies" },
        { "/home/ann", "/tmp/Clip.mov", "/tmp/Clip.mov" },
        { "/home/ann", "/home/anne/Clip.mov", "/home/anne/Clip.mov" },
        { "/home/ann", "/var/home/ann/Clip.mov", "/var/home/ann/Clip.mov" },
        { "/home/ann", "relative/home/ann", "relative/home/ann" },
        { "/", "/tmp/Clip.mov", "/tmp/Clip.mov" },
    };
    for (const auto& test : cases) {
        ::setenv("HOME", test.home.c_str(), 1);
        EXPECT_EQ(abbreviatedPath(test.path), test.expected) << test.home << " " << test.path;
    }
}

TEST(ExpandingTildeInPath, LeadingTildeBecomesTheHomeFolder)
{
    struct Case {
        std::string home;
        std::string path;
        std::string expected;
    };
    std::vector<Case> cases {
        { "/home/ann", "~/Exports", "/home/ann/Exports" },
        { "/home/ann", "~", "/home/ann" },
        { "/home/ann/", "~/Exports", "/home/ann/Exports" },
        { "/home/ann", "/srv/~/Exports", "/srv/~/Exports" },
        { "/home/ann", "Exports/~", "Exports/~" },
        { "/home/ann", "~no-such-user-of-tavro/Exports", "~no-such-user-of-tavro/Exports" },
        { "/", "~/Exports", "/Exports" },
    };
    for (const auto& test : cases) {
        ::setenv("HOME", test.home.c_str(), 1);
        EXPECT_EQ(expandingTildeInPath(test.path).string(), test.expected) << test.home << " " << test.path;
    }
    // Each direction undoes the other on a path-component boundary only.
    ::setenv("HOME", "/home/ann", 1);
    EXPECT_EQ(abbreviatedPath(expandingTildeInPath("~/Exports")), "~/Exports");
    EXPECT_EQ(abbreviatedPath("/home/ann2/x"), "/home/ann2/x");
    EXPECT_EQ(expandingTildeInPath("~root").string(), "/root");
}
