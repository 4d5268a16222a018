#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tavro {

// The local path of a stored file URL ("file:///…", or a bare absolute path as
// older rows hold); none for no text, an empty one or another scheme.
std::optional<std::filesystem::path> localPath(const std::optional<std::string>& url);

}
