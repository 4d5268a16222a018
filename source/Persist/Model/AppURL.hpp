#pragma once

#include <filesystem>

namespace persist {

// Where the library database lives. Any thread; no state of its own.
struct AppURL {
    // "$XDG_DATA_HOME/Tavro 2" (else "~/.local/share/Tavro 2"), made 0700 when
    // missing. A folder that cannot be found or made stops the program.
    static std::filesystem::path base();
    // "Main.sqlite" in `base()`.
    static std::filesystem::path store();
    // A new 0700 folder for building a replacement of `url`: in
    // "$XDG_CACHE_HOME/Tavro 2/Temporary" when that lies on the filesystem of
    // `url`'s folder, else beside that folder, so that renaming into place never
    // crosses filesystems. Throws std::filesystem::filesystem_error.
    static std::filesystem::path temporary(const std::filesystem::path& url);
};

}
