#pragma once

#include <cstdint>
#include <limits>

namespace platform::display {

// Window levels: the numbers of the system's level keys, our own table. An X
// window's level comes from its EWMH type and state (WindowList fills it in).
enum class WindowLevelKey : std::int32_t {
    base = 0,
    minimum = 1,
    desktop = 2,
    backstopMenu = 3,
    normal = 4,
    floating = 5,
    tornOffMenu = 6,
    dock = 7,
    mainMenu = 8,
    status = 9,
    modalPanel = 10,
    popUpMenu = 11,
    dragging = 12,
    screenSaver = 13,
    maximum = 14,
    overlay = 15,
    help = 16,
    utility = 17,
    desktopIcon = 18,
    cursor = 19,
    assistiveTechHigh = 20,
};

namespace WindowLevel {
inline constexpr std::int32_t desktop = std::numeric_limits<std::int32_t>::min();
inline constexpr std::int32_t backstopMenu = -20;
inline constexpr std::int32_t below = -1;
inline constexpr std::int32_t normal = 0;
inline constexpr std::int32_t floating = 3;
inline constexpr std::int32_t modalPanel = 8;
inline constexpr std::int32_t utility = 19;
inline constexpr std::int32_t dock = 20;
inline constexpr std::int32_t mainMenu = 24;
inline constexpr std::int32_t status = 25;
inline constexpr std::int32_t popUpMenu = 101;
inline constexpr std::int32_t overlay = 102;
inline constexpr std::int32_t help = 200;
inline constexpr std::int32_t dragging = 500;
inline constexpr std::int32_t screenSaver = 1000;
inline constexpr std::int32_t assistiveTechHigh = 1500;
inline constexpr std::int32_t cursor = std::numeric_limits<std::int32_t>::max() - 17;
inline constexpr std::int32_t maximum = std::numeric_limits<std::int32_t>::max() - 16;
}

std::int32_t windowLevel(WindowLevelKey key);

}
