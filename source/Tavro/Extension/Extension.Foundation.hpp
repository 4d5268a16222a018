#pragma once

#include <filesystem>

namespace tavro {

// True only when something exists at `path` and it is a directory (a symbolic link
// counts as what it points to); false for a regular file and for a missing path.
// Any thread; asks the file system at each call.
bool directoryExists(const std::filesystem::path& path);

}
