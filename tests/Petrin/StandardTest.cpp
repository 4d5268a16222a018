#include "Petrin/AppKit/EdgeInsets.hpp"
#include "Petrin/Standard/Array.hpp"
#include "Petrin/Standard/Dictionary.hpp"
#include "Petrin/Standard/String.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using Strings = std::vector<std::string>;

TEST(ArrayHelpers, RemoveElements)
{
    struct Case {
        bool first;
        Strings kept;
        Strings removed;
    };
    Case const cases[] = {
        {false, {"b"}, {"a", "a", "c"}},
        {true, {"b", "a"}, {"a", "c"}},
    };
    for (Case const& c : cases) {
        Strings array {"a", "b", "a", "c"};
        EXPECT_EQ(petrin::removeElements(array, {"a", "c"}, c.first), c.removed) << "first " << c.first;
        EXPECT_EQ(array, c.kept);
    }
    Strings array {"x", "y", "x"};
    EXPECT_EQ(petrin::removeElement(array, std::string("x"), true), Strings {"x"});
    EXPECT_EQ(array, (Strings {"y", "x"}));
}

TEST(ArrayHelpers, RemoveWhere)
{
    auto const even = [](int n) { return n % 2 == 0; };
    std::vector<int> all {1, 2, 3, 4};
    EXPECT_EQ(petrin::removeWhere(all, even, false), (std::vector<int> {4, 2})) << "last first";
    EXPECT_EQ(all, (std::vector<int> {1, 3}));

    std::vector<int> once {1, 2, 3, 4};
    EXPECT_EQ(petrin::removeWhere(once, even, true), (std::vector<int> {2}));
    EXPECT_EQ(once, (std::vector<int> {1, 3, 4}));
    std::vector<int> odd {1, 3};
    EXPECT_TRUE(petrin::removeWhere(odd, even, true).empty());
    EXPECT_EQ(odd.size(), 2u);
}

TEST(ArrayHelpers, DrainAndPopFirst)
{
    std::vector<int> array {1, 2, 3};
    EXPECT_EQ(petrin::popFirst(array), 1);
    EXPECT_EQ(petrin::drain(array), (std::vector<int> {2, 3}));
    EXPECT_TRUE(array.empty());
    EXPECT_EQ(petrin::popFirst(array), std::nullopt);
    EXPECT_TRUE(array.empty());
}

TEST(ArrayHelpers, FlatMapWalksATreePreOrderToADepth)
{
    // 1 → 10, 11; 10 → 100; 100 → 1000.
    auto const children = [](int n) -> std::vector<int> {
        if (n == 1)
            return {10, 11};
        if (n == 10 || n == 100)
            return {n * 10};
        return {};
    };
    std::vector<int> const roots {1, 2};
    EXPECT_EQ(petrin::flatMap(roots, children, 0), (std::vector<int> {1, 2}));
    EXPECT_EQ(petrin::flatMap(roots, children, 1), (std::vector<int> {1, 10, 11, 2}));
    EXPECT_EQ(petrin::flatMap(roots, children, 2), (std::vector<int> {1, 10, 100, 11, 2}));
    EXPECT_EQ(petrin::flatMap(roots, children, -1), (std::vector<int> {1, 10, 100, 1000, 11, 2}));
}

TEST(DictionaryHelpers, TheRightOperandWins)
{
    using petrin::operator+;
    std::map<std::string, int> const left {{"a", 1}, {"b", 2}};
    std::map<std::string, int> const right {{"b", 20}, {"c", 30}};
    EXPECT_EQ(left + right, (std::map<std::string, int> {{"a", 1}, {"b", 20}, {"c", 30}}));
    EXPECT_EQ(left.at("b"), 2);
}

TEST(StringHelpers, ChangesTheCaseOfTheFirstCharacterOnly)
{
    struct Case {
        const char* text;
        const char* lower;
        const char* upper;
    };
    Case const cases[] = {
        {"", "", ""},
        {"Hello World", "hello World", "Hello World"},
        {"hELLO", "hELLO", "HELLO"},
        {"ßig", "ßig", "SSig"},
        {"Éclair", "éclair", "Éclair"},
        {"e\xCC\x81t\xC3\xA9", "e\xCC\x81t\xC3\xA9", "E\xCC\x81t\xC3\xA9"}, // e + combining acute is one character
        {"1abc", "1abc", "1abc"},
        {"a\xFF", "a\xFF", "A\xFF"},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(petrin::lowercasedFirst(c.text), c.lower) << c.text;
        EXPECT_EQ(petrin::uppercasedFirst(c.text), c.upper) << c.text;
    }
}

TEST(EdgeInsets, AllSidesAlike)
{
    EXPECT_EQ(petrin::EdgeInsets::all(4), (petrin::EdgeInsets {4, 4, 4, 4}));
}

}}
