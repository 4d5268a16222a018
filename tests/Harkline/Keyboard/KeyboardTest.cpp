#include "Harkline/Keyboard/KeyboardHotkey.hpp"

#include "Platform/Display/Event.hpp"
#include "Platform/Display/KeyboardLayout.hpp"
#include "Support/Xvfb.hpp"

#include <QKeySequence>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using harkline::KeyboardHotkey;
using harkline::KeyboardKey;
using harkline::KeyboardModifier;
using platform::display::KeyboardLayout;

const KeyboardModifier commandShift = KeyboardModifier::commandKey | KeyboardModifier::shiftKey;

TEST(KeyboardHotkeyTest, IntegerFormRoundTrips)
{
    struct Row {
        std::int64_t raw;
        std::int64_t key;
        std::int64_t modifier;
    };
    const Row rows[] = {
        { 23 | (768 << 16), 23, 768 },
        { 0, 0, 0 },
        { 53, 53, 0 },
        { -1, 65535, -1 },
        { 96 | (4096 << 16), 96, 4096 },
        { (std::int64_t(7936) << 16) | 126, 126, 7936 },
    };
    for (const auto& row : rows) {
        KeyboardHotkey hotkey(row.raw);
        EXPECT_EQ(hotkey.key.rawValue, row.key) << row.raw;
        EXPECT_EQ(hotkey.modifier.rawValue, row.modifier) << row.raw;
        EXPECT_EQ(hotkey.rawValue(), row.raw) << row.raw;
    }
    EXPECT_EQ(KeyboardHotkey(KeyboardKey::five, commandShift).rawValue(), 50331671);
    EXPECT_EQ(KeyboardHotkey(0).key, KeyboardKey::a);
    EXPECT_TRUE(KeyboardHotkey(0).modifier.isEmpty());
}

TEST(KeyboardHotkeyTest, EqualityIsByIntegerForm)
{
    KeyboardHotkey built(KeyboardKey::five, commandShift);
    KeyboardHotkey decoded(50331671);
    EXPECT_EQ(built, decoded);
    EXPECT_EQ(std::hash<KeyboardHotkey>()(built), std::hash<KeyboardHotkey>()(decoded));
    auto withCapsLock = built;
    withCapsLock.modifier.insert(KeyboardModifier::capsLockKey);
    EXPECT_NE(built, withCapsLock);
}

TEST(KeyboardHotkeyTest, MadeFromKeyEventsOnly)
{
    platform::display::Event event;
    event.type = platform::display::EventType::flagsChanged;
    event.keyCode = KeyboardKey::shift.rawValue;
    event.modifierFlags = platform::display::ModifierFlag::shift | platform::display::ModifierFlag::numericPad;
    auto hotkey = KeyboardHotkey::fromEvent(event);
    ASSERT_TRUE(hotkey);
    EXPECT_EQ(hotkey->key, KeyboardKey::shift);
    EXPECT_EQ(hotkey->modifier, KeyboardModifier::shiftKey);
    event.type = platform::display::EventType::leftMouseDown;
    EXPECT_FALSE(KeyboardHotkey::fromEvent(event));
}

TEST(KeyboardModifierTest, KeysAndGlyphsInFixedOrder)
{
    struct Row {
        KeyboardModifier modifier;
        const char* name;
    };
    const Row rows[] = {
        { KeyboardModifier(256 | 512 | 1024 | 2048 | 4096), "⌃⌥⇪⇧⌘" },
        { commandShift, "⇧⌘" },
        { KeyboardModifier::controlKey | KeyboardModifier::optionKey, "⌃⌥" },
        { KeyboardModifier(256 | 8192 | 1), "⌘" },
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.modifier.name(), row.name);
    EXPECT_FALSE(KeyboardModifier::none.name());
    EXPECT_EQ(KeyboardModifier::none.description(), "");
    EXPECT_FALSE(KeyboardModifier(8192).name());
    auto keys = KeyboardModifier(-1).keys();
    ASSERT_EQ(keys.size(), 5u);
    EXPECT_EQ(keys[0], KeyboardKey::control);
    EXPECT_EQ(keys[4], KeyboardKey::command);
}

TEST(KeyboardModifierTest, DescriptionsAreQtsWordsInQtsOrder)
{
    struct Row {
        KeyboardModifier modifier;
        const char* text;
    };
    const Row rows[] = {
        { KeyboardModifier(256 | 512 | 1024 | 2048 | 4096), "Meta+Ctrl+Alt+Shift" },
        { commandShift, "Ctrl+Shift" },
        { KeyboardModifier::controlKey | KeyboardModifier::optionKey, "Meta+Alt" },
        { KeyboardModifier::capsLockKey, "" },
        { KeyboardModifier(256 | 8192 | 1), "Ctrl" },
        { KeyboardModifier::none, "" },
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.modifier.description(), row.text) << row.modifier.rawValue;
}

TEST(KeyboardModifierTest, SetOperationsAreBitwise)
{
    KeyboardModifier set { KeyboardModifier::commandKey, KeyboardModifier::shiftKey };
    EXPECT_EQ(set.rawValue, 768);
    EXPECT_TRUE(set.contains(KeyboardModifier::shiftKey));
    EXPECT_FALSE(set.contains(KeyboardModifier::optionKey));
    EXPECT_TRUE(KeyboardModifier::shiftKey.isSubset(set));
    EXPECT_TRUE(set.isSuperset(KeyboardModifier::commandKey));
    EXPECT_EQ(set.subtracting(KeyboardModifier::shiftKey), KeyboardModifier::commandKey);
    EXPECT_EQ(set.symmetricDifference(KeyboardModifier::commandKey), KeyboardModifier::shiftKey);
    EXPECT_EQ(set.intersection(KeyboardModifier::optionKey), KeyboardModifier::none);
    set.remove(KeyboardModifier::commandKey);
    EXPECT_EQ(set, KeyboardModifier::shiftKey);
}

TEST(KeyboardModifierTest, SanitizedKeepsOnlyTheFourShortcutModifiers)
{
    struct Row {
        std::int64_t raw;
        KeyboardModifier expected;
    };
    const Row rows[] = {
        { 256 | 512 | 1024 | 2048 | 4096, KeyboardModifier(256 | 512 | 2048 | 4096) },
        { 1024, KeyboardModifier::none },
        { 1024 | 256, KeyboardModifier::commandKey },
        { 0, KeyboardModifier::none },
        { -1, KeyboardModifier(256 | 512 | 2048 | 4096) },
        { 8192 | 1 | 512, KeyboardModifier::shiftKey },
    };
    for (const auto& row : rows)
        EXPECT_EQ(KeyboardModifier(row.raw).sanitized(), row.expected) << row.raw;
    static_assert(KeyboardModifier(1024 | 4096).sanitized() == KeyboardModifier::controlKey);
}

TEST(KeyboardModifierTest, FlagsConvertBothWays)
{
    using namespace platform::display;
    EXPECT_EQ(KeyboardModifier::fromModifierFlags(ModifierFlag::command | ModifierFlag::shift | ModifierFlag::function),
        commandShift);
    EXPECT_EQ(KeyboardModifier(-1).modifierFlags(), ModifierFlag::capsLock | ModifierFlag::shift
            | ModifierFlag::control | ModifierFlag::option | ModifierFlag::command);
}

TEST(KeyboardKeyTest, GlyphTableHasItsFortyFiveEntries)
{
    const auto& names = KeyboardKey::names();
    EXPECT_EQ(names.size(), 45u);
    EXPECT_EQ(names.at(KeyboardKey::help), "?\u20DD");
    EXPECT_EQ(names.at(KeyboardKey::f5), "F5");
    EXPECT_EQ(names.at(KeyboardKey::f20), "F20");
    EXPECT_EQ(names.at(KeyboardKey::space), "␣");
}

TEST(KeyboardKeyTest, NamesThroughTheUsLayout)
{
    auto us = KeyboardLayout::fromNames("us");
    ASSERT_TRUE(us);
    const auto* table = &KeyboardKey::names();
    struct Row {
        KeyboardKey key;
        const char* name;
    };
    const Row rows[] = {
        { KeyboardKey::a, "A" },
        { KeyboardKey::five, "5" },
        { KeyboardKey::space, "␣" },
        { KeyboardKey::escape, "⎋" },
        { KeyboardKey::f5, "F5" },
        { KeyboardKey::grave, "`" },
        { KeyboardKey::keypad7, "7" },
        { KeyboardKey::control, "⌃" },
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.key.name(us.get(), table), row.name) << row.key.rawValue;
    // Neither in the table nor translatable.
    EXPECT_FALSE(KeyboardKey::function.name(us.get(), table));
    EXPECT_FALSE(KeyboardKey(52).name(us.get(), table));
    EXPECT_FALSE(KeyboardKey(70000).name(us.get(), table));
    // Without custom names, the layout answers for the special keys too.
    EXPECT_FALSE(KeyboardKey::leftArrow.name(us.get(), nullptr));
    KeyboardKey::Names empty;
    EXPECT_EQ(KeyboardKey::a.name(us.get(), &empty), "A");
}

TEST(KeyboardKeyTest, NamesThroughTheGermanLayout)
{
    auto de = KeyboardLayout::fromNames("de");
    ASSERT_TRUE(de);
    const auto* table = &KeyboardKey::names();
    EXPECT_EQ(KeyboardKey(16).name(de.get(), table), "Z");
    EXPECT_EQ(KeyboardKey(6).name(de.get(), table), "Y");
    EXPECT_EQ(KeyboardKey(50).name(de.get(), table), "^");
    EXPECT_EQ(KeyboardKey(41).name(de.get(), table), "Ö");
    EXPECT_EQ(KeyboardKey::fromName("z", de.get(), table), KeyboardKey(16));
}

TEST(KeyboardKeyTest, ReverseLookupByName)
{
    auto us = KeyboardLayout::fromNames("us");
    ASSERT_TRUE(us);
    const auto* table = &KeyboardKey::names();
    struct Row {
        const char* name;
        std::optional<KeyboardKey> key;
    };
    const Row rows[] = {
        { "", std::nullopt },
        { "a", KeyboardKey::a },
        { "A", KeyboardKey::a },
        { "⌃", KeyboardKey::control },
        { "⇧", KeyboardKey::shift },
        { "⌘", KeyboardKey::command },
        { "f5", KeyboardKey::f5 },
        { "F20", KeyboardKey::f20 },
        { "5", KeyboardKey::five },
        // Both the row key and the keypad key give "1": the lower code wins.
        { "1", KeyboardKey::one },
        { "no such key", std::nullopt },
    };
    for (const auto& row : rows)
        EXPECT_EQ(KeyboardKey::fromName(row.name, us.get(), table), row.key) << row.name;
    KeyboardKey::Names custom { { KeyboardKey::a, "Alpha" } };
    EXPECT_EQ(KeyboardKey::fromName("ALPHA", us.get(), &custom), KeyboardKey::a);
    EXPECT_EQ(KeyboardKey::fromName("s", us.get(), &custom), KeyboardKey::s);
}

// What the user reads for a hotkey, through a layout given by name.
struct KeyTextRow {
    const char* layout;
    std::int64_t raw;
    const char* text;
};

const KeyTextRow keyTextRows[] = {
    { "us", KeyboardKey::six.rawValue | (256 | 512) << 16, "Ctrl+Shift+6" },
    { "de", KeyboardKey::six.rawValue | (256 | 512) << 16, "Ctrl+Shift+6" },
    { "us", KeyboardKey::f5.rawValue | (4096 | 2048) << 16, "Meta+Alt+F5" },
    { "de", KeyboardKey::f5.rawValue | (4096 | 2048) << 16, "Meta+Alt+F5" },
    { "us", KeyboardKey::escape.rawValue | 256 << 16, "Ctrl+Esc" },
    { "de", KeyboardKey::escape.rawValue | 256 << 16, "Ctrl+Esc" },
    { "us", 0, "" },
    { "de", 0, "" },
    { "us", KeyboardKey::seven.rawValue | (256 | 512) << 16, "Ctrl+Shift+7" },
    { "us", KeyboardKey::space.rawValue | 512 << 16, "Shift+Space" },
    { "us", KeyboardKey::returnKey.rawValue | 256 << 16, "Ctrl+Return" },
    { "us", KeyboardKey::deleteKey.rawValue | 256 << 16, "Ctrl+Backspace" },
    { "us", KeyboardKey::forwardDelete.rawValue | 256 << 16, "Ctrl+Del" },
    { "us", KeyboardKey::leftArrow.rawValue | 2048 << 16, "Alt+Left" },
    { "us", KeyboardKey::pageUp.rawValue | 256 << 16, "Ctrl+PgUp" },
    { "us", KeyboardKey::keypad5.rawValue | 256 << 16, "Ctrl+Num+5" },
    { "us", KeyboardKey::a.rawValue | 256 << 16, "Ctrl+A" },
    { "us", KeyboardKey::y.rawValue | 256 << 16, "Ctrl+Y" },
    { "us", KeyboardKey::grave.rawValue | 256 << 16, "Ctrl+`" },
    { "us", KeyboardKey::f5.rawValue, "F5" },
    // The keys whose names the layout decides.
    { "de", KeyboardKey::y.rawValue | 256 << 16, "Ctrl+Z" },
    { "de", KeyboardKey::z.rawValue | 256 << 16, "Ctrl+Y" },
    { "de", KeyboardKey::semicolon.rawValue | 256 << 16, "Ctrl+Ö" },
    { "de", KeyboardKey::grave.rawValue | 256 << 16, "Ctrl+^" },
    // Caps lock is no modifier of Qt's; the function key has no Qt name.
    { "us", KeyboardKey::six.rawValue | (256 | 1024) << 16, "Ctrl+6" },
    { "us", KeyboardKey::function.rawValue | 256 << 16, "Ctrl" },
};

TEST(KeyboardTextTest, HotkeysReadAsQtWritesShortcuts)
{
    for (const auto& row : keyTextRows) {
        auto layout = KeyboardLayout::fromNames(row.layout);
        ASSERT_TRUE(layout) << row.layout;
        KeyboardHotkey hotkey(row.raw);
        const auto text = hotkey.description(layout.get());
        EXPECT_EQ(text, row.text) << row.layout << " " << row.raw;
        if (hotkey.isNone())
            continue;
        // Qt's own text of the same key and modifiers.
        if (auto key = hotkey.key.qtKey(layout.get())) {
            const QKeyCombination combination(hotkey.modifier.qtModifiers() | key->keyboardModifiers(), key->key());
            EXPECT_EQ(QKeySequence(combination).toString(QKeySequence::NativeText).toStdString(), text) << row.raw;
        }
        // The modifiers and the key read on their own add up to the hotkey.
        const auto modifiers = hotkey.modifier.description();
        const auto key = hotkey.key.description(layout.get());
        EXPECT_EQ(modifiers.empty() || key.empty() ? modifiers + key : modifiers + "+" + key, text) << row.raw;
    }
}

// Without a server the U.S. layout names the keys, so a text never depends on DISPLAY.
TEST(KeyboardTextTest, TheTextIsTheSameWithAndWithoutAnXServer)
{
    auto read = [] {
        std::vector<std::string> texts;
        for (const auto& row : keyTextRows) {
            if (std::string(row.layout) == "us")
                texts.push_back(KeyboardHotkey(row.raw).description());
        }
        return texts;
    };
    std::vector<std::string> expected;
    for (const auto& row : keyTextRows) {
        if (std::string(row.layout) == "us")
            expected.push_back(row.text);
    }
    const char* display = std::getenv("DISPLAY");
    const std::string saved = display ? display : "";
    unsetenv("DISPLAY");
    EXPECT_EQ(read(), expected) << "DISPLAY unset";
    const auto server = support::Xvfb::ensure();
    setenv("DISPLAY", server.c_str(), 1);
    ASSERT_TRUE(KeyboardKey::pointer(KeyboardKey::Layout::ascii)) << "the server's layout is read";
    EXPECT_EQ(read(), expected) << "DISPLAY " << server;
    if (saved.empty())
        unsetenv("DISPLAY");
    else
        setenv("DISPLAY", saved.c_str(), 1);
}

// The default names read the X server's keymap, as the application does.
class KeyboardServerTest : public ::testing::Test {
protected:
    void SetUp() override { support::Xvfb::ensure(); }
};

TEST_F(KeyboardServerTest, DescriptionsUseTheServerLayout)
{
    EXPECT_EQ(KeyboardHotkey(50331671).description(), "Ctrl+Shift+5");
    EXPECT_EQ(KeyboardKey::a.name(), "A");
    EXPECT_EQ(KeyboardKey::space.name(), "␣");
    EXPECT_EQ(KeyboardHotkey(KeyboardKey::f5, KeyboardModifier::none).description(), "F5");
    EXPECT_EQ(KeyboardKey::function.description(), "");
    EXPECT_EQ(KeyboardKey::fromName("⌃"), KeyboardKey(59));
    EXPECT_EQ(KeyboardKey::fromName("f5"), KeyboardKey(96));
    EXPECT_EQ(KeyboardKey::fromName("a"), KeyboardKey::a);
    EXPECT_EQ(KeyboardKey::a.name(KeyboardKey::Layout::current, nullptr), "A");
    auto ascii = KeyboardKey::pointer(KeyboardKey::Layout::ascii);
    ASSERT_TRUE(ascii);
    EXPECT_EQ(KeyboardKey::y.name(ascii.get(), nullptr), "Y");
}

TEST_F(KeyboardServerTest, NamesFollowALayoutSwitch)
{
    ASSERT_EQ(support::runProgram({ "setxkbmap", "de" }), 0);
    EXPECT_EQ(KeyboardKey(16).name(), "Z");
    EXPECT_EQ(KeyboardKey(50).name(), "^");
    EXPECT_EQ(KeyboardKey::space.name(), "␣");
    EXPECT_EQ(KeyboardHotkey(KeyboardKey::y, KeyboardModifier::commandKey).description(), "Ctrl+Z");
    ASSERT_EQ(support::runProgram({ "setxkbmap", "us" }), 0);
    EXPECT_EQ(KeyboardKey(16).name(), "Y");
    EXPECT_EQ(KeyboardHotkey(KeyboardKey::y, KeyboardModifier::commandKey).description(), "Ctrl+Y");
}

}}
