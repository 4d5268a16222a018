#pragma once

// Forward declarations of the Harkline library, for headers that only name its types.

namespace harkline {

struct KeyboardKey;
struct KeyboardModifier;
struct KeyboardHotkey;

class Observer;
class ObserverHandlerDefinition;
class AbstractObserver;
class EventObserver;
class HotkeyObserver;
class NotificationObserver;

class Shortcut;
class ShortcutCenter;
class ShortcutRecorder;
class ShortcutRecorderButton;

}
