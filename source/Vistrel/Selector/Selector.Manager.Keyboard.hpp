#pragma once

// The reactive headers come before Qt's, which define `signals` as a keyword.
#include "Vistrel/Selector/Selector.hpp"

#include "Harkline/Keyboard/KeyboardModifier.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::display {
struct Event;
}

namespace harkline {
class EventObserver;
}

namespace vistrel {

class ScreenRecordingSessionManager;

// The selector's keyboard: Escape cancels, Space records, Command-A selects the
// whole screen, Command-D clears, the arrows move (or with Command resize) the
// area by 1 point, or 10 with Shift or Caps Lock. Every key acts on the session in
// the session manager's selecting slot and on its selector; while enabled, every
// key-down is consumed, except while a text field of ours has the keyboard focus
// (every key is the field's: a typed number, the toolset's stepping origin and size;
// Escape only ends the edit) or a window the selector's windows opened is the active
// one (the capture settings). Modifiers come from each key event and the server's
// state as the key is handled, never from a remembered press. Command is Ctrl here.
// Main thread only.
class ScreenSelectorKeyboardManager : public std::enable_shared_from_this<ScreenSelectorKeyboardManager> {
public:
    enum class SelectionAttribute { origin, size };
    struct Adjustment {
        SelectionAttribute attribute;
        ScreenSelector::Axis axis;
        double amount;
        friend bool operator==(const Adjustment&, const Adjustment&) = default;
    };
    // Where the held modifiers and the Caps Lock state come from (the X server by default).
    struct ModifierSource {
        std::function<harkline::KeyboardModifier()> flags;
        std::function<bool()> isCapsLockOn;
    };

    // Without a session manager the default one is asked at every key.
    static std::shared_ptr<ScreenSelectorKeyboardManager> make(std::shared_ptr<ScreenRecordingSessionManager> sessions = nullptr,
        std::optional<ModifierSource> modifiers = std::nullopt);

    bool isEnabled() const { return m_isEnabled; }
    void setEnabled(bool enabled);

    // The observer's handler for each key-down while enabled.
    void handleKeyDown(const platform::display::Event& event);
    // The same for a key-down of this application's windows: the event when it goes
    // on to the focused field, none when it was handled here and is consumed.
    std::optional<platform::display::Event> handleLocalKeyDown(const platform::display::Event& event);

    // The arrow keys' table; none for any other key or modifiers.
    std::optional<Adjustment> adjustment(const platform::display::Event& event) const;
    // The modifiers held now, Caps Lock completed from the keyboard state while Command is held.
    harkline::KeyboardModifier currentModifiers() const;

    static std::string description() { return "Vistrel.ScreenSelectorKeyboardManager"; }

private:
    // Who takes a key of this application's windows now.
    enum class KeyOwner { selector, field, window };
    static KeyOwner keyOwner();

    ScreenSelectorKeyboardManager(std::shared_ptr<ScreenRecordingSessionManager> sessions, ModifierSource modifiers);

    bool m_isEnabled = false;
    std::shared_ptr<harkline::EventObserver> m_keyDownObserver;
    std::shared_ptr<ScreenRecordingSessionManager> m_sessions;
    ModifierSource m_modifiers;
};

}
