#pragma once

#include <filesystem>

namespace persist {

// Removes the item at `path` when one exists (a folder with its contents); nothing
// happens when none does. The removal's error is thrown.
void removeItemIfExists(const std::filesystem::path& path);

}
