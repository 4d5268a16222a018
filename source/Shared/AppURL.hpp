#pragma once

#include <filesystem>

namespace shared {

// The application's folders. Any thread; each path is computed anew on every call,
// so a changed environment (tests) is seen at once. A folder that cannot be made
// stops the program: without it there is nowhere to keep the library or recordings.
struct AppURL {
    // "$XDG_DATA_HOME/Tavro 2" (else "~/.local/share/Tavro 2"), made 0700 when missing.
    static std::filesystem::path base();
    // The per-user 0700 temporary folder (`platform::foundation::temporaryDirectory()`).
    static std::filesystem::path temporary();
    // "Compositions" in `base()`; not created here.
    static std::filesystem::path composition();
    // "Reports/std.log" in `base()`; nothing created here.
    static std::filesystem::path log();

private:
    // Appends "Tavro 2" unless the path already ends in it, and makes the folder.
    static std::filesystem::path normalize(const std::filesystem::path& directory);
};

}
