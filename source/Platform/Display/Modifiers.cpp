#include "Platform/Display/Modifiers.hpp"

#include <array>

namespace platform::display {

namespace {

struct Row {
    std::int64_t carbon;
    ModifierFlags flag;
    std::uint16_t xMask;
    Qt::KeyboardModifier qt;
};

constexpr std::array<Row, 5> rows { {
    { CarbonModifier::command, ModifierFlag::command, XModifierMask::control, Qt::ControlModifier },
    { CarbonModifier::shift, ModifierFlag::shift, XModifierMask::shift, Qt::ShiftModifier },
    { CarbonModifier::capsLock, ModifierFlag::capsLock, XModifierMask::lock, Qt::NoModifier },
    { CarbonModifier::option, ModifierFlag::option, XModifierMask::mod1, Qt::AltModifier },
    { CarbonModifier::control, ModifierFlag::control, XModifierMask::mod4, Qt::MetaModifier },
} };

}

ModifierFlags modifierFlagsForCarbon(std::int64_t carbon)
{
    ModifierFlags flags = 0;
    for (const auto& row : rows) {
        if (carbon & row.carbon)
            flags |= row.flag;
    }
    return flags;
}

std::int64_t carbonForModifierFlags(ModifierFlags flags)
{
    std::int64_t carbon = 0;
    for (const auto& row : rows) {
        if (flags & row.flag)
            carbon |= row.carbon;
    }
    return carbon;
}

std::uint16_t xStateForCarbon(std::int64_t carbon)
{
    std::uint16_t state = 0;
    for (const auto& row : rows) {
        if (carbon & row.carbon)
            state |= row.xMask;
    }
    return state;
}

std::int64_t carbonForXState(std::uint32_t state)
{
    std::int64_t carbon = 0;
    for (const auto& row : rows) {
        if (state & row.xMask)
            carbon |= row.carbon;
    }
    return carbon;
}

ModifierFlags modifierFlagsForXState(std::uint32_t state)
{
    return modifierFlagsForCarbon(carbonForXState(state));
}

Qt::KeyboardModifiers qtModifiersForCarbon(std::int64_t carbon)
{
    Qt::KeyboardModifiers modifiers;
    for (const auto& row : rows) {
        if (carbon & row.carbon)
            modifiers |= row.qt;
    }
    return modifiers;
}

std::int64_t carbonForQtModifiers(Qt::KeyboardModifiers modifiers)
{
    std::int64_t carbon = 0;
    for (const auto& row : rows) {
        if (row.qt != Qt::NoModifier && modifiers.testFlag(row.qt))
            carbon |= row.carbon;
    }
    return carbon;
}

ModifierFlags modifierFlagsForQtModifiers(Qt::KeyboardModifiers modifiers)
{
    auto flags = modifierFlagsForCarbon(carbonForQtModifiers(modifiers));
    if (modifiers.testFlag(Qt::KeypadModifier))
        flags |= ModifierFlag::numericPad;
    return flags;
}

}
