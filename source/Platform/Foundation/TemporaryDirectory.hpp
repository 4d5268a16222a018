#pragma once

#include <filesystem>

namespace platform::foundation {

// The process's temporary folder: "$XDG_CACHE_HOME/Tavro 2/Temporary" (~/.cache when
// unset), made with mode 0700. Never a shared world-writable folder, and not the
// RAM-backed runtime folder: recordings and placeholder movies are written there.
// Throws `std::filesystem::filesystem_error` when the folder cannot be made, is a
// symbolic link, or belongs to another user. Any thread.
std::filesystem::path temporaryDirectory();

}
