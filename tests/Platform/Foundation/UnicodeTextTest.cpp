#include "Platform/Foundation/UnicodeText.hpp"

#include <gtest/gtest.h>

#include <vector>

using namespace platform::foundation;

TEST(UnicodeText, SeparatesUppercaseLettersNotAtTheStartOrAfterSpace)
{
    struct Case {
        std::string text;
        std::string expected;
    };
    std::vector<Case> cases {
        { "startRecording Button", "start Recording Button" },
        { "ScreenSelectorToolsetView", "Screen Selector Toolset View" },
        { "exportGIF", "export G I F" },
        { "A", "A" },
        { "", "" },
        { "already spaced Words", "already spaced Words" },
        { "tab\tWord", "tab\tWord" },
        { "ÉcoleÜber", "École Über" },
        { "x\xC2\xA0Y", "x\xC2\xA0Y" }, // no-break space is white space too
        { "snake_Case1A", "snake_ Case1 A" },
    };
    for (const auto& test : cases)
        EXPECT_EQ(separatingUppercaseLetters(test.text), test.expected) << test.text;
    EXPECT_EQ(separatingUppercaseLetters("aBc", "-"), "a-Bc");
}

TEST(UnicodeText, CaseMappingIsFullAndLocaleFree)
{
    EXPECT_EQ(lowercased("Start Recording G I F"), "start recording g i f");
    EXPECT_EQ(lowercased("ÉCOLE"), "école");
    EXPECT_EQ(uppercased("warn"), "WARN");
    EXPECT_EQ(uppercased("straße"), "STRASSE");
    EXPECT_EQ(uppercased("i"), "I"); // not the Turkish dotted capital, whatever the locale
}
