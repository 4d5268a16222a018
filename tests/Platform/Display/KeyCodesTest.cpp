#include "Platform/Display/KeyCodes.hpp"
#include "Platform/Display/Modifiers.hpp"

#include <gtest/gtest.h>

#include <set>

namespace { namespace TAVRO_TEST_FILE {

using namespace platform::display;

TEST(KeyCodesTest, TableCoversEveryPhysicalKeyOnce)
{
    std::set<int> mac;
    std::set<int> evdev;
    for (const auto& entry : keyCodeTable()) {
        EXPECT_LT(entry.macCode, 128);
        EXPECT_TRUE(mac.insert(entry.macCode).second) << entry.macCode;
        EXPECT_TRUE(evdev.insert(entry.evdevCode).second) << entry.evdevCode;
    }
    // Codes without a key on any keyboard.
    for (int unused : { 52, 66, 68, 70, 77, 108, 112, 127 })
        EXPECT_FALSE(mac.count(unused)) << unused;
    EXPECT_EQ(mac.size(), 120u);
}

TEST(KeyCodesTest, TellingRowsMapToTheirPositions)
{
    struct Row {
        int mac;
        int evdev;
    };
    const Row rows[] = {
        { 0, 30 },    // a
        { 6, 44 },    // z
        { 16, 21 },   // y
        { 23, 6 },    // 5
        { 22, 7 },    // 6
        { 36, 28 },   // return
        { 49, 57 },   // space
        { 50, 41 },   // grave
        { 51, 14 },   // delete = backspace
        { 53, 1 },    // escape
        { 55, 29 },   // command = left Ctrl
        { 58, 56 },   // option = left Alt
        { 59, 125 },  // control = left Super
        { 56, 42 },   // shift
        { 57, 58 },   // caps lock
        { 96, 63 },   // F5
        { 114, 110 }, // help = Insert
        { 117, 111 }, // forward delete
        { 123, 105 }, // left arrow
        { 126, 103 }, // up arrow
    };
    for (const auto& row : rows) {
        EXPECT_EQ(evdevCodeForMacKey(row.mac), row.evdev) << row.mac;
        EXPECT_EQ(xKeycodeForMacKey(row.mac), row.evdev + 8) << row.mac;
        EXPECT_EQ(macKeyForXKeycode(row.evdev + 8), row.mac) << row.mac;
        EXPECT_EQ(macKeyForEvdevCode(row.evdev), row.mac) << row.mac;
    }
}

TEST(KeyCodesTest, CodesWithoutAKeyOrOutOfRangeHaveNoMapping)
{
    EXPECT_FALSE(evdevCodeForMacKey(52));
    EXPECT_FALSE(evdevCodeForMacKey(-1));
    EXPECT_FALSE(evdevCodeForMacKey(65535));
    EXPECT_FALSE(xKeycodeForMacKey(128));
    // The Fn key has an evdev code beyond the X keycode range.
    EXPECT_EQ(evdevCodeForMacKey(63), 464);
    EXPECT_FALSE(xKeycodeForMacKey(63));
    EXPECT_FALSE(macKeyForXKeycode(0));
    EXPECT_FALSE(macKeyForXKeycode(7));
    EXPECT_FALSE(macKeyForXKeycode(300));
}

TEST(ModifiersTest, CarbonMasksMapToFlagsXStateAndQt)
{
    struct Row {
        std::int64_t carbon;
        ModifierFlags flag;
        std::uint16_t xState;
        Qt::KeyboardModifiers qt;
    };
    const Row rows[] = {
        { 256, 1 << 20, 4, Qt::ControlModifier },
        { 512, 1 << 17, 1, Qt::ShiftModifier },
        { 1024, 1 << 16, 2, Qt::NoModifier },
        { 2048, 1 << 19, 8, Qt::AltModifier },
        { 4096, 1 << 18, 64, Qt::MetaModifier },
    };
    for (const auto& row : rows) {
        EXPECT_EQ(modifierFlagsForCarbon(row.carbon), row.flag) << row.carbon;
        EXPECT_EQ(carbonForModifierFlags(row.flag), row.carbon) << row.carbon;
        EXPECT_EQ(xStateForCarbon(row.carbon), row.xState) << row.carbon;
        EXPECT_EQ(carbonForXState(row.xState), row.carbon) << row.carbon;
        EXPECT_EQ(qtModifiersForCarbon(row.carbon), row.qt) << row.carbon;
        if (row.qt != Qt::NoModifier) {
            EXPECT_EQ(carbonForQtModifiers(row.qt), row.carbon) << row.carbon;
        }
    }
}

TEST(ModifiersTest, BitsOutsideTheFiveAreDropped)
{
    EXPECT_EQ(modifierFlagsForCarbon(256 | 1 | 8192), ModifierFlag::command);
    EXPECT_EQ(carbonForModifierFlags(ModifierFlag::command | ModifierFlag::numericPad | ModifierFlag::function | 0xff),
        256);
    // Num Lock (Mod2) and the pointer buttons are not modifiers of a hotkey.
    EXPECT_EQ(carbonForXState(XModifierMask::mod2 | (1 << 8) | XModifierMask::shift), 512);
    EXPECT_EQ(xStateForCarbon(-1), 1 | 2 | 4 | 8 | 64);
    EXPECT_EQ(modifierFlagsForQtModifiers(Qt::KeypadModifier | Qt::ShiftModifier),
        ModifierFlag::numericPad | ModifierFlag::shift);
}

}}
