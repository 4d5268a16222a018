#pragma once

#include "Bindle/Autodisposable.hpp"
#include "Harkline/Keyboard/KeyboardHotkey.hpp"
#include "Harkline/Shortcut/Shortcut.hpp"
#include "Sturdel/Mutable.hpp"

#include <memory>
#include <optional>

namespace harkline {
class ShortcutCenter;
}

namespace tavro {

class Command;
struct RecordingEnvironment;

// A global shortcut bound both ways to its preference (an integer, 0 for none) that
// runs its command on the main queue when pressed, unless a modal run or a menu's
// own loop is under way. Made disabled, so making one never takes a hotkey from the
// system. When the shared preference store is replaced, it takes the new store's
// hotkey and follows that store. Main thread, the store's replacement too.
class Shortcut final : public harkline::Shortcut {
public:
    using Preference = std::shared_ptr<sturdel::Mutable<std::optional<harkline::KeyboardHotkey>>>;

    // The only way to make one: the base's `make(hotkey, isEnabled)` is hidden.
    static std::shared_ptr<Shortcut> make(Preference preference, std::shared_ptr<Command> command);

    // The bound preference.
    const Preference& value() const { return m_originalValue; }
    const std::shared_ptr<Command>& command() const { return m_command; }
    // What a press runs from now on.
    void setCommand(std::shared_ptr<Command> command) { m_command = std::move(command); }
    // The preference as the shortcut sees it: none for no value or raw 0; writing none
    // stores 0.
    const std::shared_ptr<sturdel::Mutable<std::optional<harkline::KeyboardHotkey>>>& codedValue() const { return m_codedValue; }

    // After the base's change, writes the hotkey to the preference when it differs.
    void setHotkey(std::optional<harkline::KeyboardHotkey> hotkey) override;

    // The application's three, made on first use over the application's recording
    // environment; `startShortcutCenter` hands them the one it is given.
    static const std::shared_ptr<Shortcut>& toggleAreaSelection();
    static const std::shared_ptr<Shortcut>& toggleWindowSelection();
    static const std::shared_ptr<Shortcut>& stopRecording();

private:
    Shortcut(std::optional<harkline::KeyboardHotkey> hotkey, Preference preference,
        std::shared_ptr<sturdel::Mutable<std::optional<harkline::KeyboardHotkey>>> coded, std::shared_ptr<Command> command);

    // Observes the preference through the store shared now, in place of any earlier one.
    void followPreference();
    // Takes a hotkey read from the preferences, on the main thread.
    static void takeStoredHotkey(const std::weak_ptr<Shortcut>& weak, std::optional<harkline::KeyboardHotkey> value);

    bindle::AutodisposablePtr m_harkline;
    bindle::AutodisposablePtr m_storeReplacements;
    std::shared_ptr<sturdel::Mutable<std::optional<harkline::KeyboardHotkey>>> m_codedValue;
    Preference m_originalValue;
    std::shared_ptr<Command> m_command;
};

// Logs every registration, refusal, unregistration and press of the application's
// shortcuts on `center`, points their commands at `environment`, enables the two
// selection toggles, and keeps the stop shortcut enabled exactly while a recording of
// the environment's session manager runs. Once, at launch; main thread. The
// subscriptions last as long as the center.
void startShortcutCenter(const std::shared_ptr<harkline::ShortcutCenter>& center, const std::shared_ptr<const RecordingEnvironment>& environment);

}
