#include "Vistrel/Interaction/Interaction.hpp"

#include "Platform/Display/Event.hpp"
#include "Platform/Display/KeyboardLayout.hpp"
#include "Platform/Display/Screen.hpp"
#include "Support/EventLoop.hpp"

#include <gtest/gtest.h>

namespace { namespace TAVRO_TEST_FILE {

using namespace vistrel;
using platform::display::Event;
using platform::display::EventType;
namespace Flag = platform::display::ModifierFlag;
using Kind = KeyboardInteraction::Kind;

Event key(EventType type, std::uint16_t code, platform::display::ModifierFlags flags, std::string characters = {})
{
    Event event;
    event.type = type;
    event.keyCode = code;
    event.modifierFlags = flags;
    event.characters = characters;
    return event;
}

TEST(KeyboardInteractionTest, EventsBecomeWhatTheOverlayShows)
{
    auto us = platform::display::KeyboardLayout::fromNames("us");
    ASSERT_TRUE(us);
    constexpr std::uint16_t a = 0, c = 8, z = 6, f5 = 96, returnKey = 36, capsLock = 57, command = 55;
    struct Case {
        const char* what;
        Event event;
        std::optional<KeyboardInteraction> expected;
    };
    const Case cases[] = {
        {"command C", key(EventType::keyDown, c, Flag::command, "c"), KeyboardInteraction {Kind::hotkey, "\u2318C"}},
        {"control shift Z as command shift", key(EventType::keyDown, z, Flag::command | Flag::shift, "Z"),
            KeyboardInteraction {Kind::hotkey, "\u21E7\u2318Z"}},
        {"shift A types A", key(EventType::keyDown, a, Flag::shift, "A"), KeyboardInteraction {Kind::localized, "A"}},
        {"last modifier released", key(EventType::flagsChanged, command, 0), KeyboardInteraction {Kind::modifier, ""}},
        {"caps lock alone", key(EventType::flagsChanged, capsLock, Flag::capsLock | Flag::option),
            KeyboardInteraction {Kind::modifier, "\u2325"}},
        {"caps lock with nothing else", key(EventType::flagsChanged, capsLock, Flag::capsLock),
            KeyboardInteraction {Kind::modifier, ""}},
        {"no characters, no special name", key(EventType::keyDown, a, 0, ""), std::nullopt},
        {"no characters with command", key(EventType::keyDown, a, Flag::command, ""),
            KeyboardInteraction {Kind::hotkey, "\u2318A"}},
        {"a special key without text", key(EventType::keyDown, f5, Flag::option, ""),
            KeyboardInteraction {Kind::hotkey, "\u2325F5"}},
        {"return with shift shows its name", key(EventType::keyDown, returnKey, Flag::shift, "\r"),
            KeyboardInteraction {Kind::localized, "\u21A9"}},
        {"key up", key(EventType::keyUp, a, 0, "a"), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeyboardInteraction::make(c.event, us.get()), c.expected) << c.what;
}

TEST(KeyboardInteractionTest, SpecialKeysWithoutTextAreUniversal)
{
    auto us = platform::display::KeyboardLayout::fromNames("us");
    constexpr std::uint16_t f5 = 96;
    auto result = KeyboardInteraction::make(key(EventType::keyDown, f5, 0, ""), us.get());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->kind, Kind::universal);
    EXPECT_FALSE(result->name.empty());
    auto shifted = KeyboardInteraction::make(key(EventType::keyDown, f5, Flag::shift, ""), us.get());
    ASSERT_TRUE(shifted);
    EXPECT_EQ(shifted->name, "\u21E7" + result->name);
}

TEST(MouseInteractionTest, PressesBecomeClicksRelativeToTheOrigin)
{
    auto source = platform::display::FakeScreenSource::make(
        {{"main", platform::graphics::Rect::make(0, 0, 1440, 900), 1.0, 60.0, true}});
    platform::display::ScreenSource::setCurrent(source);
    for (auto type : {EventType::leftMouseDown, EventType::rightMouseDown, EventType::otherMouseDown}) {
        Event event;
        event.type = type;
        event.screenLocation = {500, 900 - 300};
        EXPECT_EQ(MouseInteraction::make(event, {100, 100}), (MouseInteraction {{400, 200}}));
    }
    for (auto type : {EventType::leftMouseUp, EventType::leftMouseDragged, EventType::mouseMoved,
             EventType::scrollWheel, EventType::rightMouseUp}) {
        Event event;
        event.type = type;
        EXPECT_EQ(MouseInteraction::make(event, {0, 0}), std::nullopt);
    }
    platform::display::ScreenSource::setCurrent(nullptr);
}

}}
