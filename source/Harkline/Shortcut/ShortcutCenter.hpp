#pragma once

#include "Harkline/Keyboard/KeyboardHotkey.hpp"

#include "Platform/Display/HotkeyService.hpp"

#include <memory>
#include <string>
#include <vector>

namespace harkline {

class HotkeyObserver;
class Shortcut;
class ShortcutRecorder;

// The one registry of global shortcuts. It registers the hotkeys of enabled, valid
// shortcuts through its own hotkey observer, refuses combinations already in use,
// runs a shortcut's actions when its hotkey is pressed, and suspends every hotkey
// while a recorder records.
//
// Notifications, posted synchronously on the default notification center with the
// center as the object; user info "shortcut" (std::shared_ptr<Shortcut>) and
// "hotkey" (KeyboardHotkey).
// Main thread only (checked on entry); no lock. Code that reacts to a preference
// change, which arrives on the writing thread, moves to the main queue first.
class ShortcutCenter : public std::enable_shared_from_this<ShortcutCenter> {
public:
    static inline const std::string cannotRegisterShortcutNotification
        = "ShortcutCenterCannotNotRegisterShortcutNotification";
    static inline const std::string didRegisterShortcutNotification = "ShortcutCenterDidRegisterShortcutNotification";
    static inline const std::string didUnregisterShortcutNotification
        = "ShortcutCenterDidUnregisterShortcutNotification";
    static inline const std::string willInvokeShortcutNotification = "ShortcutCenterWillInvokeShortcutNotification";
    static inline const std::string didInvokeShortcutNotification = "ShortcutCenterDidInvokeShortcutNotification";
    static inline const std::string shortcutUserInfo = "shortcut";
    static inline const std::string hotkeyUserInfo = "hotkey";

    // The process-wide center, made on first use with the X11 hotkey service.
    static std::shared_ptr<ShortcutCenter> defaultInstance();
    // Replacing the default moves no registration; the old center keeps its hotkeys
    // until it is released.
    static void setDefaultInstance(std::shared_ptr<ShortcutCenter> center);
    // A null service means the X11 hotkey service of the process.
    static std::shared_ptr<ShortcutCenter> make(std::shared_ptr<platform::display::HotkeyService> service = nullptr);
    ~ShortcutCenter();
    ShortcutCenter(const ShortcutCenter&) = delete;
    ShortcutCenter& operator=(const ShortcutCenter&) = delete;

    // The recorder recording now, held strongly (a recorder widget, which Qt owns,
    // hands out a handle and clears itself from the center before it goes away).
    const std::shared_ptr<ShortcutRecorder>& recorder() const;
    void setRecorder(std::shared_ptr<ShortcutRecorder> recorder);

    std::vector<std::shared_ptr<Shortcut>> shortcuts() const;
    // Brings the registration of the shortcut in line with its hotkey and flag.
    void update(const std::shared_ptr<Shortcut>& shortcut);

    const std::shared_ptr<HotkeyObserver>& hotkeyObserver() const { return m_observer; }

private:
    struct Registration;

    explicit ShortcutCenter(std::shared_ptr<platform::display::HotkeyService> service);
    void add(const std::shared_ptr<Shortcut>& shortcut, KeyboardHotkey hotkey);
    void remove(const Registration& registration);
    void invoke(KeyboardHotkey hotkey);
    void dropFailedRegistrations();
    void post(const std::string& name, const std::shared_ptr<Shortcut>& shortcut, KeyboardHotkey hotkey);

    std::shared_ptr<HotkeyObserver> m_observer;
    std::shared_ptr<ShortcutRecorder> m_recorder;
    std::vector<Registration> m_registrations;
};

}
