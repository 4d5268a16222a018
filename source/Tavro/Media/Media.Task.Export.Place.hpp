#pragma once

#include <filesystem>
#include <functional>

// Putting a finished export at its destination.
namespace tavro::exportFile {

// A rename that returns 0 or sets errno, as rename(2) does; a test hands one in to
// stand for another file system.
using Rename = std::function<int(const char*, const char*)>;

// Moves `source` over `destination` in one step, so the name never holds nothing or
// a partial file: rename(2) when both lie on one file system, otherwise a copy into a
// hidden file beside the destination, flushed to disk and renamed over it, then
// `source` removed. A regular file or a symbolic link (the link itself) at the
// destination is replaced; a directory there is refused with `is_a_directory` and
// left as it was. The copy gets the usual mode (0666 minus the umask). Throws
// `std::filesystem::filesystem_error`; on failure `source` stays where it was and no
// hidden file is left. Any thread. `rename` makes the first move (null: rename(2)).
void place(const std::filesystem::path& source, const std::filesystem::path& destination, const Rename& rename = {});

}
