#include "Persist/Model/FileManager.Remove.hpp"

#include "Petrin/Foundation/FileManager.hpp"

namespace persist {

void removeItemIfExists(const std::filesystem::path& path)
{
    if (!petrin::FileManager::fileExists(path))
        return;
    std::filesystem::remove_all(path);
}

}
