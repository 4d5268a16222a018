#pragma once

#include <filesystem>

namespace platform::foundation {

// The user's base folders, by the XDG base-directory rules.
enum class UserFolder { config, data, cache, runtime };

// The folder of that kind: its variable when that holds an absolute path (relative
// values are ignored, as the rules say), else the default below the home folder —
// HOME when absolute, else the account's home from the user database. The runtime
// folder has no default. Throws std::filesystem::filesystem_error when there is no
// answer, so every caller fails alike instead of guessing a folder of its own.
std::filesystem::path userFolder(UserFolder kind);

// The application's own folder of that kind: "<user folder>/Tavro 2" (not made).
std::filesystem::path applicationFolder(UserFolder kind);

}
