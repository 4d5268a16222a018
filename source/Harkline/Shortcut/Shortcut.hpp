#pragma once

#include "Harkline/Keyboard/KeyboardHotkey.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harkline {

// A user-assignable global shortcut: an optional hotkey, an enabled flag and the
// actions to run when the hotkey is pressed. Every change of the hotkey or the flag
// is reported to the default shortcut center, which registers the hotkeys of
// enabled, valid shortcuts. Shortcuts are equal only to themselves.
//
// Notifications, posted synchronously on the default notification center with the
// shortcut as the object: hotkeyWillChangeNotification and
// hotkeyDidChangeNotification, user info "hotkey" = the new value as a
// std::optional<KeyboardHotkey> (empty when the hotkey is cleared).
// Main thread only (checked on entry); no lock.
class Shortcut : public std::enable_shared_from_this<Shortcut> {
public:
    using Action = std::function<void(const std::shared_ptr<Shortcut>&)>;
    // Opaque: what `observe` returns and `unobserve` takes.
    using Token = std::shared_ptr<void>;

    static inline const std::string hotkeyWillChangeNotification = "ShortcutHotkeyWillChangeNotification";
    static inline const std::string hotkeyDidChangeNotification = "ShortcutHotkeyDidChangeNotification";
    static inline const std::string hotkeyUserInfo = "hotkey";

    // Absent `isEnabled` means enabled. Reports itself to the default center.
    static std::shared_ptr<Shortcut> make(std::optional<KeyboardHotkey> hotkey = std::nullopt,
        std::optional<bool> isEnabled = std::nullopt);
    virtual ~Shortcut() = default;
    Shortcut(const Shortcut&) = delete;
    Shortcut& operator=(const Shortcut&) = delete;

    const std::optional<KeyboardHotkey>& hotkey() const { return m_hotkey; }
    // Virtual, so a subclass may act after the base's change (its notifications and
    // new registration).
    virtual void setHotkey(std::optional<KeyboardHotkey> hotkey);
    bool isEnabled() const { return m_isEnabled; }
    void setEnabled(bool enabled);
    // Whether the default center holds a registration of this shortcut.
    bool isRegistered() const;
    // A hotkey with command, control or option.
    bool isValid() const;

    Token observe(Action action);
    // Tokens of other shortcuts, or of any other kind, are ignored.
    void unobserve(const Token& token);

    std::string description() const;

protected:
    // For subclasses, which report themselves to the default center once made.
    Shortcut(std::optional<KeyboardHotkey> hotkey, bool isEnabled);

private:
    friend class ShortcutCenter;
    struct Observation;

    void runObservations();

    std::optional<KeyboardHotkey> m_hotkey;
    bool m_isEnabled;
    std::vector<std::shared_ptr<Observation>> m_observations;
};

}
