#include "Platform/Display/KeyboardLayout.hpp"

#include "Support/Xvfb.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using platform::display::KeyboardLayout;

std::string text(const std::shared_ptr<const KeyboardLayout>& layout, int macCode)
{
    return layout->textForMacKey(macCode).value_or("<none>");
}

TEST(KeyboardLayoutTest, UsLayoutGivesTheUnshiftedCharacters)
{
    auto layout = KeyboardLayout::fromNames("us");
    ASSERT_TRUE(layout);
    EXPECT_EQ(text(layout, 0), "a");
    EXPECT_EQ(text(layout, 23), "5");
    EXPECT_EQ(text(layout, 50), "`");
    EXPECT_EQ(text(layout, 27), "-");
    EXPECT_EQ(text(layout, 49), " ");
    // Keypad keys name the digit printed on them.
    EXPECT_EQ(text(layout, 83), "1");
    EXPECT_EQ(text(layout, 67), "*");
    // No character: arrows, F keys, modifiers, and codes without a key.
    EXPECT_EQ(text(layout, 123), "<none>");
    EXPECT_EQ(text(layout, 96), "<none>");
    EXPECT_EQ(text(layout, 56), "<none>");
    EXPECT_EQ(text(layout, 52), "<none>");
    EXPECT_EQ(text(layout, 63), "<none>");
}

TEST(KeyboardLayoutTest, GermanLayoutSwapsYAndZAndSpellsDeadKeys)
{
    auto layout = KeyboardLayout::fromNames("de");
    ASSERT_TRUE(layout);
    EXPECT_EQ(text(layout, 16), "z");
    EXPECT_EQ(text(layout, 6), "y");
    EXPECT_EQ(text(layout, 50), "^");      // dead circumflex
    EXPECT_EQ(text(layout, 24), "\u00B4"); // dead acute
    EXPECT_EQ(text(layout, 41), "\u00F6"); // ö
}

TEST(KeyboardLayoutTest, AsciiCapableGroupIsChosenOverANonLatinFirstGroup)
{
    auto ascii = KeyboardLayout::fromNames("ru,us");
    ASSERT_TRUE(ascii);
    EXPECT_EQ(ascii->group(), 1u);
    EXPECT_EQ(text(ascii, 0), "a");
    auto current = KeyboardLayout::fromNames("ru,us", {}, KeyboardLayout::Source::current);
    ASSERT_TRUE(current);
    EXPECT_EQ(current->group(), 0u);
    EXPECT_EQ(text(current, 0), "\u0444"); // ф
}

TEST(KeyboardLayoutTest, UnknownLayoutNamesCompileToNothing)
{
    EXPECT_FALSE(KeyboardLayout::fromNames("no-such-layout"));
}

TEST(KeyboardLayoutTest, ServerLayoutFollowsKeymapChanges)
{
    support::Xvfb::ensure();
    auto us = KeyboardLayout::fromServer(KeyboardLayout::Source::asciiCapable);
    ASSERT_TRUE(us);
    EXPECT_EQ(text(us, 16), "y");
    ASSERT_EQ(support::runProgram({ "setxkbmap", "de" }), 0);
    auto de = KeyboardLayout::fromServer(KeyboardLayout::Source::asciiCapable);
    ASSERT_TRUE(de);
    EXPECT_EQ(text(de, 16), "z");
    EXPECT_EQ(text(de, 50), "^");
    // A layout already handed out keeps its keymap.
    EXPECT_EQ(text(us, 16), "y");
    ASSERT_EQ(support::runProgram({ "setxkbmap", "us" }), 0);
}

TEST(KeyboardLayoutTest, ServerLayoutsMayBeReadFromSeveralThreads)
{
    support::Xvfb::ensure();
    std::atomic<int> named { 0 };
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            for (int round = 0; round < 20; ++round) {
                auto layout = KeyboardLayout::fromServer(KeyboardLayout::Source::asciiCapable);
                if (layout && layout->textForMacKey(0) == "a")
                    ++named;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(named.load(), 80);
}

TEST(KeyboardLayoutTest, NoServerMeansNoServerLayout)
{
    auto saved = std::getenv("DISPLAY") ? std::string(std::getenv("DISPLAY")) : std::string();
    unsetenv("DISPLAY");
    EXPECT_FALSE(KeyboardLayout::fromServer(KeyboardLayout::Source::asciiCapable));
    if (!saved.empty())
        setenv("DISPLAY", saved.c_str(), 1);
}

}}
