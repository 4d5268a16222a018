#include "Petrin/Foundation/FileManager.hpp"

#include <system_error>

namespace petrin {

std::string FileManagerError::description() const
{
    return "A file already exists where a directory was expected.";
}

bool FileManager::fileExists(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::exists(path, error);
}

bool FileManager::directoryExists(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

void FileManager::assureDirectory(const std::filesystem::path& path)
{
    std::error_code error;
    auto const status = std::filesystem::status(path, error);
    if (std::filesystem::is_directory(status))
        return;
    if (std::filesystem::exists(status))
        throw FileManagerError(FileManagerError::Kind::fileAlreadyExists);
    std::filesystem::create_directories(path);
}

}
