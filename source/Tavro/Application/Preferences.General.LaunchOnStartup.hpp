#pragma once

#include "Tavro/Application/Preferences.hpp"

#include <memory>
#include <optional>
#include <string>

namespace tavro {

// Whether the desktop starts the application at login. Reading asks the autostart
// folder (`platform::system::LoginItems::shared()`) for the agent's entry, whatever
// the key holds; writing registers or removes the entry and then stores the state
// under the key, so that observers of the key hear it. When the folder refuses, the
// key gets the state the folder really has, not the one asked for.
// Without a bundle identifier there is no agent: reads give false, writes do nothing.
// Any thread; no state of its own.
class Preferences::General::LaunchOnStartup final : public internal::Preference<bool> {
public:
    static std::shared_ptr<LaunchOnStartup> make(std::string key);

    std::optional<bool> get() const override;
    void set(std::optional<bool> value) override;

    // The main bundle's identifier + ".agent"; absent without one. Read anew each
    // time, so a replaced bundle (tests) is seen.
    static std::optional<std::string> agentBundleIdentifier();

private:
    explicit LaunchOnStartup(std::string key);
};

}
