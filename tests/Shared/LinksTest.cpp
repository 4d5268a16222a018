#include "Shared/Links.hpp"

#include <gtest/gtest.h>

using shared::Links;

TEST(Links, OnlyWebAddressesWithAHostCount)
{
    struct Case {
        const char* text;
        bool accepted;
    };
    Case const cases[] = {
        { "https://tavro.example", true },
        { "http://tavro.example/a?b=c", true },
        { "", false },
        { "tavro.example", false },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "https://", false },
        { "ftp://tavro.example", false },
        { "https://tavro example", false },
    };
    for (auto const& entry : cases) {
        SCOPED_TRACE(entry.text);
        EXPECT_EQ(Links::webAddress(entry.text).has_value(), entry.accepted);
    }
}

TEST(Links, PagesHangBelowTheirBuildAddresses)
{
    ASSERT_TRUE(Links::website() && Links::tracker() && Links::social());
    EXPECT_EQ(Links::privacy(), QUrl(Links::website()->toString() + "/privacy"));
    EXPECT_EQ(Links::documentation(), QUrl(Links::website()->toString() + "/docs"));
    EXPECT_EQ(Links::trackerIssues(), QUrl(Links::tracker()->toString() + "/issues"));
}
