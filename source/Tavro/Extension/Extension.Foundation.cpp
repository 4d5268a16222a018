#include "Tavro/Extension/Extension.Foundation.hpp"

#include "Petrin/Foundation/FileManager.hpp"

namespace tavro {

bool directoryExists(const std::filesystem::path& path)
{
    return petrin::FileManager::directoryExists(path);
}

}
