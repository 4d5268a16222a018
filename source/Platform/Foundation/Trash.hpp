#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace platform::foundation {

// Why the desktop's Trash refused an item: the system's own text.
class TrashError final : public std::runtime_error {
public:
    TrashError(std::filesystem::path path, const std::string& text)
        : std::runtime_error(text)
        , m_path(std::move(path))
    {
    }

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Moves the file, link or folder at `path` into the user's Trash where desktop file
// managers look for it: $XDG_DATA_HOME/Trash/files with an
// info/<name>.trashinfo beside it, or a volume's own ".Trash-<uid>" for an item on
// another volume. Throws TrashError on failure. Any thread.
void trashItem(const std::filesystem::path& path);

}
