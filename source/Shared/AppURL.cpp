#include "Shared/AppURL.hpp"

#include "Petrin/Foundation/FileManager.hpp"
#include "Platform/Foundation/TemporaryDirectory.hpp"
#include "Platform/Foundation/UserFolders.hpp"
#include "Sturdel/Error.hpp"
#include "Sturdel/Fatal.hpp"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include <sys/stat.h>

namespace shared {

namespace {

constexpr const char* folderName = "Tavro 2";

[[noreturn]] void cannotUse(const std::filesystem::path& path, const std::string& reason)
{
    sturdel::fatal("Cannot use the application folder " + path.string() + ": " + reason);
}

std::string describe(const std::exception& error)
{
    if (auto described = dynamic_cast<const sturdel::Error*>(&error))
        return described->description();
    if (auto filesystem = dynamic_cast<const std::filesystem::filesystem_error*>(&error))
        return filesystem->code().message();
    return error.what();
}

std::filesystem::path dataHome()
{
    try {
        return platform::foundation::userFolder(platform::foundation::UserFolder::data);
    } catch (const std::filesystem::filesystem_error&) {
        cannotUse(std::filesystem::path("~/.local/share") / folderName, "no home folder (HOME is not set)");
    }
}

// Makes every missing level with mode 0700: the folder holds the library database
// and the log, which no other user should read.
void makePrivateDirectories(const std::filesystem::path& path)
{
    std::vector<std::filesystem::path> missing;
    for (auto level = path; !level.empty() && !petrin::FileManager::fileExists(level); level = level.parent_path()) {
        missing.push_back(level);
        if (level == level.parent_path())
            break;
    }
    for (auto level = missing.rbegin(); level != missing.rend(); ++level) {
        if (::mkdir(level->c_str(), 0700) != 0 && errno != EEXIST)
            throw std::filesystem::filesystem_error("cannot create the folder", *level, std::error_code(errno, std::generic_category()));
    }
    // Whatever raced us or sat in the way must end up a directory.
    petrin::FileManager::assureDirectory(path);
}

}

std::filesystem::path AppURL::normalize(const std::filesystem::path& directory)
{
    auto const folder = directory.filename() == folderName ? directory : directory / folderName;
    try {
        if (petrin::FileManager::directoryExists(folder))
            return folder;
        if (petrin::FileManager::fileExists(folder))
            throw petrin::FileManagerError(petrin::FileManagerError::Kind::fileAlreadyExists);
        makePrivateDirectories(folder);
    } catch (const std::exception& error) {
        cannotUse(folder, describe(error));
    }
    return folder;
}

std::filesystem::path AppURL::base()
{
    return normalize(dataHome());
}

std::filesystem::path AppURL::temporary()
{
    try {
        return platform::foundation::temporaryDirectory();
    } catch (const std::filesystem::filesystem_error& error) {
        cannotUse(error.path1(), error.what());
    }
}

std::filesystem::path AppURL::composition()
{
    return base() / "Compositions";
}

std::filesystem::path AppURL::log()
{
    return base() / "Reports" / "std.log";
}

}
