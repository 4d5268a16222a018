#pragma once

#include "Platform/Foundation/PropertyList.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::system {

// The programs the desktop starts when the user logs in: the ".desktop" entries of
// the autostart folder ("$XDG_CONFIG_HOME/autostart", else "~/.config/autostart").
// Each call reads or changes the folder at once; nothing is cached. Any thread.
class LoginItems {
public:
    // Over `folder` (else the autostart folder of the environment at each call),
    // registering `program` (else the running program, "/proc/self/exe").
    static std::shared_ptr<LoginItems> make(
        std::optional<std::filesystem::path> folder = std::nullopt, std::optional<std::filesystem::path> program = std::nullopt);

    // The instance the application uses; replaceable (tests), nullptr restores it.
    static std::shared_ptr<LoginItems> shared();
    static void setShared(std::shared_ptr<LoginItems> items);

    std::filesystem::path folder() const;

    // One dictionary per "*.desktop" file: "Label" (the file name without
    // ".desktop") and "OnDemand" (whether the desktop starts it: `Hidden` is not
    // true and `X-GNOME-Autostart-enabled` is not false). A missing folder has no
    // jobs; a folder that cannot be read gives none.
    std::optional<std::vector<platform::foundation::PropertyList::Dictionary>> jobs() const;

    // Enabling writes "<identifier>.desktop", atomically, starting the program;
    // disabling removes it (an absent file counts as done). False when the folder
    // refuses, or for an identifier that is not a plain file name.
    bool setEnabled(bool enabled, const std::string& identifier) const;

    // The entry written for `program`, its `Exec=` quoted by the Desktop Entry rules.
    static std::string desktopEntry(const std::filesystem::path& program);

private:
    LoginItems(std::optional<std::filesystem::path> folder, std::optional<std::filesystem::path> program);

    std::optional<std::filesystem::path> m_folder;
    std::optional<std::filesystem::path> m_program;
};

}
