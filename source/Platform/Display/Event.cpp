#include "Platform/Display/Event.hpp"

#include "Platform/Display/KeyCodes.hpp"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <array>
#include <optional>
#include <utility>

namespace platform::display {

namespace {

// Qt key → macOS key code at the US position, for key events without an X keycode
// (made by programs or by platforms other than X). Shifted symbols name the key
// they are typed on.
constexpr std::pair<int, std::uint16_t> qtKeys[] = {
    { Qt::Key_A, 0 }, { Qt::Key_S, 1 }, { Qt::Key_D, 2 }, { Qt::Key_F, 3 }, { Qt::Key_H, 4 }, { Qt::Key_G, 5 },
    { Qt::Key_Z, 6 }, { Qt::Key_X, 7 }, { Qt::Key_C, 8 }, { Qt::Key_V, 9 }, { Qt::Key_B, 11 }, { Qt::Key_Q, 12 },
    { Qt::Key_W, 13 }, { Qt::Key_E, 14 }, { Qt::Key_R, 15 }, { Qt::Key_Y, 16 }, { Qt::Key_T, 17 },
    { Qt::Key_1, 18 }, { Qt::Key_2, 19 }, { Qt::Key_3, 20 }, { Qt::Key_4, 21 }, { Qt::Key_6, 22 },
    { Qt::Key_5, 23 }, { Qt::Key_Equal, 24 }, { Qt::Key_9, 25 }, { Qt::Key_7, 26 }, { Qt::Key_Minus, 27 },
    { Qt::Key_8, 28 }, { Qt::Key_0, 29 }, { Qt::Key_BracketRight, 30 }, { Qt::Key_O, 31 }, { Qt::Key_U, 32 },
    { Qt::Key_BracketLeft, 33 }, { Qt::Key_I, 34 }, { Qt::Key_P, 35 }, { Qt::Key_Return, 36 }, { Qt::Key_L, 37 },
    { Qt::Key_J, 38 }, { Qt::Key_Apostrophe, 39 }, { Qt::Key_K, 40 }, { Qt::Key_Semicolon, 41 },
    { Qt::Key_Backslash, 42 }, { Qt::Key_Comma, 43 }, { Qt::Key_Slash, 44 }, { Qt::Key_N, 45 }, { Qt::Key_M, 46 },
    { Qt::Key_Period, 47 }, { Qt::Key_Tab, 48 }, { Qt::Key_Backtab, 48 }, { Qt::Key_Space, 49 },
    { Qt::Key_QuoteLeft, 50 }, { Qt::Key_Backspace, 51 }, { Qt::Key_Escape, 53 }, { Qt::Key_Control, 55 },
    { Qt::Key_Shift, 56 }, { Qt::Key_CapsLock, 57 }, { Qt::Key_Alt, 58 }, { Qt::Key_Meta, 59 },
    { Qt::Key_Super_L, 59 }, { Qt::Key_Super_R, 62 }, { Qt::Key_Clear, 71 }, { Qt::Key_Enter, 76 },
    { Qt::Key_VolumeUp, 72 }, { Qt::Key_VolumeDown, 73 }, { Qt::Key_VolumeMute, 74 },
    { Qt::Key_F1, 122 }, { Qt::Key_F2, 120 }, { Qt::Key_F3, 99 }, { Qt::Key_F4, 118 }, { Qt::Key_F5, 96 },
    { Qt::Key_F6, 97 }, { Qt::Key_F7, 98 }, { Qt::Key_F8, 100 }, { Qt::Key_F9, 101 }, { Qt::Key_F10, 109 },
    { Qt::Key_F11, 103 }, { Qt::Key_F12, 111 }, { Qt::Key_F13, 105 }, { Qt::Key_F14, 107 }, { Qt::Key_F15, 113 },
    { Qt::Key_F16, 106 }, { Qt::Key_F17, 64 }, { Qt::Key_F18, 79 }, { Qt::Key_F19, 80 }, { Qt::Key_F20, 90 },
    { Qt::Key_Insert, 114 }, { Qt::Key_Help, 114 }, { Qt::Key_Home, 115 }, { Qt::Key_PageUp, 116 },
    { Qt::Key_Delete, 117 }, { Qt::Key_End, 119 }, { Qt::Key_PageDown, 121 }, { Qt::Key_Left, 123 },
    { Qt::Key_Right, 124 }, { Qt::Key_Down, 125 }, { Qt::Key_Up, 126 },
    { Qt::Key_Exclam, 18 }, { Qt::Key_At, 19 }, { Qt::Key_NumberSign, 20 }, { Qt::Key_Dollar, 21 },
    { Qt::Key_Percent, 23 },
};

constexpr std::pair<int, std::uint16_t> qtShiftedKeys[] = {
    { Qt::Key_AsciiCircum, 22 }, { Qt::Key_Ampersand, 26 }, { Qt::Key_Asterisk, 28 }, { Qt::Key_ParenLeft, 25 },
    { Qt::Key_ParenRight, 29 }, { Qt::Key_Underscore, 27 }, { Qt::Key_Plus, 24 }, { Qt::Key_BraceLeft, 33 },
    { Qt::Key_BraceRight, 30 }, { Qt::Key_Bar, 42 }, { Qt::Key_Colon, 41 }, { Qt::Key_QuoteDbl, 39 },
    { Qt::Key_Less, 43 }, { Qt::Key_Greater, 47 }, { Qt::Key_Question, 44 }, { Qt::Key_AsciiTilde, 50 },
};

constexpr std::pair<int, std::uint16_t> qtKeypadKeys[] = {
    { Qt::Key_0, 82 }, { Qt::Key_1, 83 }, { Qt::Key_2, 84 }, { Qt::Key_3, 85 }, { Qt::Key_4, 86 },
    { Qt::Key_5, 87 }, { Qt::Key_6, 88 }, { Qt::Key_7, 89 }, { Qt::Key_8, 91 }, { Qt::Key_9, 92 },
    { Qt::Key_Period, 65 }, { Qt::Key_Asterisk, 67 }, { Qt::Key_Plus, 69 }, { Qt::Key_Slash, 75 },
    { Qt::Key_Minus, 78 }, { Qt::Key_Equal, 81 },
};

template <std::size_t N>
std::optional<std::uint16_t> lookup(const std::pair<int, std::uint16_t> (&table)[N], int key)
{
    for (const auto& [qtKey, macCode] : table) {
        if (qtKey == key)
            return macCode;
    }
    return std::nullopt;
}

ModifierFlags flagOfModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
        return ModifierFlag::shift;
    case Qt::Key_Control:
        return ModifierFlag::command;
    case Qt::Key_Alt:
        return ModifierFlag::option;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        return ModifierFlag::control;
    default:
        return 0;
    }
}

bool isModifierKey(int key)
{
    return flagOfModifierKey(key) != 0 || key == Qt::Key_CapsLock;
}

double seconds(const QInputEvent& event)
{
    return static_cast<double>(event.timestamp()) / 1000.0;
}

// The double click whose release is still to come. Qt marks only the press of a
// double click; its release is known by following the presses. Several filters
// convert one event, so the release that ends it is remembered by its timestamp:
// the same event converted again still counts two, any later release one, even when
// the press before it never passed through here.
struct PendingDoubleClick {
    Qt::MouseButton button = Qt::NoButton;
    std::optional<quint64> releaseTimestamp;
};

PendingDoubleClick& pendingDoubleClick()
{
    static PendingDoubleClick pending;
    return pending;
}

int releaseClickCount(Qt::MouseButton button, quint64 timestamp)
{
    auto& pending = pendingDoubleClick();
    if (pending.button != button)
        return 1;
    if (!pending.releaseTimestamp)
        pending.releaseTimestamp = timestamp;
    if (*pending.releaseTimestamp == timestamp)
        return 2;
    pending = {};
    return 1;
}

// The top-level widget an event delivered to `receiver` belongs to, and the offset
// of the receiver's coordinates in it.
QWidget* topLevelOf(QObject* receiver, QPointF& offset)
{
    offset = {};
    if (auto* widget = qobject_cast<QWidget*>(receiver)) {
        auto* window = widget->window();
        offset = widget->mapTo(window, QPointF(0, 0));
        return window;
    }
    if (auto* window = qobject_cast<QWindow*>(receiver)) {
        for (auto* widget : QApplication::topLevelWidgets()) {
            if (widget->windowHandle() == window)
                return widget;
        }
    }
    return nullptr;
}

}

std::uint16_t macKeyCodeForQKeyEvent(const QKeyEvent& event)
{
    auto scanCode = event.nativeScanCode();
    if (scanCode != 0 && QGuiApplication::platformName() == QLatin1String("xcb")) {
        if (auto code = macKeyForXKeycode(scanCode))
            return *code;
        return unknownKeyCode;
    }
    if (event.modifiers().testFlag(Qt::KeypadModifier)) {
        if (auto code = lookup(qtKeypadKeys, event.key()))
            return *code;
    }
    if (auto code = lookup(qtKeys, event.key()))
        return *code;
    if (auto code = lookup(qtShiftedKeys, event.key()))
        return *code;
    return unknownKeyCode;
}

ModifierFlags modifierFlagsForQKeyEvent(const QKeyEvent& event)
{
    auto flags = modifierFlagsForQtModifiers(event.modifiers());
    if (auto flag = flagOfModifierKey(event.key())) {
        if (event.type() == QEvent::KeyPress)
            flags |= flag;
        else
            flags &= ~flag;
    }
    return flags;
}

namespace {

bool convertQEvent(const QEvent& qtEvent, Event& out, QObject* receiver)
{
    switch (qtEvent.type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto& key = static_cast<const QKeyEvent&>(qtEvent);
        Event event;
        bool press = qtEvent.type() == QEvent::KeyPress;
        event.type = isModifierKey(key.key()) ? EventType::flagsChanged : (press ? EventType::keyDown : EventType::keyUp);
        event.keyCode = macKeyCodeForQKeyEvent(key);
        event.modifierFlags = modifierFlagsForQKeyEvent(key);
        event.characters = key.text().toStdString();
        bool chorded = key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        if (!chorded)
            event.charactersIgnoringModifiers = event.characters;
        else if (key.key() >= 0x20 && key.key() <= 0x7e)
            event.charactersIgnoringModifiers = QString(QChar(key.key())).toLower().toStdString();
        event.isARepeat = key.isAutoRepeat();
        event.timestamp = seconds(key);
        QPointF offset;
        event.window = topLevelOf(receiver, offset);
        out = std::move(event);
        return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove: {
        const auto& mouse = static_cast<const QMouseEvent&>(qtEvent);
        Event event;
        auto button = mouse.button();
        bool press = qtEvent.type() != QEvent::MouseButtonRelease;
        if (qtEvent.type() == QEvent::MouseMove) {
            auto buttons = mouse.buttons();
            if (buttons & Qt::LeftButton)
                event.type = EventType::leftMouseDragged;
            else if (buttons & Qt::RightButton)
                event.type = EventType::rightMouseDragged;
            else if (buttons)
                event.type = EventType::otherMouseDragged;
            else
                event.type = EventType::mouseMoved;
        } else if (button == Qt::LeftButton) {
            event.type = press ? EventType::leftMouseDown : EventType::leftMouseUp;
        } else if (button == Qt::RightButton) {
            event.type = press ? EventType::rightMouseDown : EventType::rightMouseUp;
            event.buttonNumber = 1;
        } else {
            event.type = press ? EventType::otherMouseDown : EventType::otherMouseUp;
            int number = 2;
            for (auto bit = static_cast<unsigned>(button) >> 2; bit > 1; bit >>= 1)
                ++number;
            event.buttonNumber = number;
        }
        if (qtEvent.type() == QEvent::MouseButtonPress) {
            pendingDoubleClick() = {};
            event.clickCount = 1;
        } else if (qtEvent.type() == QEvent::MouseButtonDblClick) {
            pendingDoubleClick() = { button, std::nullopt };
            event.clickCount = 2;
        } else if (qtEvent.type() == QEvent::MouseButtonRelease) {
            event.clickCount = releaseClickCount(button, mouse.timestamp());
        }
        event.modifierFlags = modifierFlagsForQtModifiers(mouse.modifiers());
        event.screenLocation = { mouse.globalPosition().x(), mouse.globalPosition().y() };
        event.timestamp = seconds(mouse);
        QPointF offset;
        event.window = topLevelOf(receiver, offset);
        if (event.window)
            event.locationInWindow = { mouse.position().x() + offset.x(), mouse.position().y() + offset.y() };
        out = std::move(event);
        return true;
    }
    case QEvent::Wheel: {
        const auto& wheel = static_cast<const QWheelEvent&>(qtEvent);
        Event event;
        event.type = EventType::scrollWheel;
        event.modifierFlags = modifierFlagsForQtModifiers(wheel.modifiers());
        event.screenLocation = { wheel.globalPosition().x(), wheel.globalPosition().y() };
        QPointF offset;
        event.window = topLevelOf(receiver, offset);
        if (event.window)
            event.locationInWindow = { wheel.position().x() + offset.x(), wheel.position().y() + offset.y() };
        if (!wheel.pixelDelta().isNull()) {
            event.scrollingDeltaX = wheel.pixelDelta().x();
            event.scrollingDeltaY = wheel.pixelDelta().y();
        } else {
            event.scrollingDeltaX = wheel.angleDelta().x() / 120.0;
            event.scrollingDeltaY = wheel.angleDelta().y() / 120.0;
        }
        event.timestamp = seconds(wheel);
        out = std::move(event);
        return true;
    }
    default:
        return false;
    }
}

// The X window of the receiver's top-level window; 0 while it has none (a window
// not made yet is never asked for one here).
std::uint32_t windowIdOf(const QObject* receiver)
{
    if (!receiver)
        return 0;
    if (receiver->isWidgetType()) {
        auto* window = static_cast<const QWidget*>(receiver)->window();
        return static_cast<std::uint32_t>(window->internalWinId());
    }
    if (auto* window = qobject_cast<const QWindow*>(receiver)) {
        while (auto* parent = window->parent())
            window = parent;
        return window->handle() ? static_cast<std::uint32_t>(window->winId()) : 0;
    }
    return 0;
}

}

bool eventFromQEvent(const QEvent& qtEvent, Event& out, QObject* receiver)
{
    if (!convertQEvent(qtEvent, out, receiver))
        return false;
    out.windowId = windowIdOf(receiver);
    return true;
}

}
