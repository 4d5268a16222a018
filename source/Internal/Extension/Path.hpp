#pragma once

#include <filesystem>
#include <string>

namespace internal {

// The path for display and log lines, with the user's home folder at its start
// written as "~" ("/home/ann/Downloads/a.mov" → "~/Downloads/a.mov"); a path
// outside the home folder comes back unchanged.
std::string abbreviatedPath(const std::filesystem::path& path);

// The abbreviated path between backquotes, as log lines name files.
std::string quotedPath(const std::filesystem::path& path);

// The reverse: a leading "~" (alone or before "/") becomes the user's home folder,
// "~name" that user's home folder; any other text, and "~name" of an unknown user,
// comes back unchanged.
std::filesystem::path expandingTildeInPath(const std::string& path);

}
