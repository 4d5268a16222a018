#pragma once

#include "Sturdel/Error.hpp"

#include <filesystem>

namespace petrin {

// Thrown when a directory is wanted where something else already is.
class FileManagerError : public sturdel::Error {
public:
    enum class Kind { fileAlreadyExists };

    explicit FileManagerError(Kind kind = Kind::fileAlreadyExists)
        : m_kind(kind)
    {
    }

    Kind kind() const { return m_kind; }
    friend bool operator==(const FileManagerError& a, const FileManagerError& b) { return a.m_kind == b.m_kind; }

    std::string description() const override;
    std::string domain() const override { return "FileManager.Error"; }
    std::int64_t code() const override { return static_cast<std::int64_t>(m_kind); }

private:
    Kind m_kind;
};

// Checks and preparation of the application's folders and files. Any thread; no state.
struct FileManager {
    // Whether anything (file or directory) exists at the path.
    static bool fileExists(const std::filesystem::path& path);
    // True only when something exists at the path and it is a directory.
    static bool directoryExists(const std::filesystem::path& path);
    // Makes sure a directory exists at the path, creating every missing level.
    // Throws FileManagerError(fileAlreadyExists) when something that is not a
    // directory is there; a failure to create is thrown as std::filesystem_error.
    static void assureDirectory(const std::filesystem::path& path);
};

}
