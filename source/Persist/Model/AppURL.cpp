#include "Persist/Model/AppURL.hpp"

#include "Platform/Foundation/TemporaryDirectory.hpp"
#include "Shared/AppURL.hpp"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#include <sys/stat.h>

namespace persist {

namespace {

dev_t deviceOf(const std::filesystem::path& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        throw std::filesystem::filesystem_error("cannot read the file's attributes", path, std::error_code(errno, std::generic_category()));
    return info.st_dev;
}

}

std::filesystem::path AppURL::base()
{
    return shared::AppURL::base();
}

std::filesystem::path AppURL::store()
{
    return base() / "Main.sqlite";
}

std::filesystem::path AppURL::temporary(const std::filesystem::path& url)
{
    auto folder = url.parent_path();
    if (folder.empty())
        folder = std::filesystem::current_path();
    std::filesystem::path parent = folder.parent_path();
    try {
        auto const temporaryFolder = platform::foundation::temporaryDirectory();
        if (deviceOf(temporaryFolder) == deviceOf(folder))
            parent = temporaryFolder;
    } catch (const std::exception&) {
        // No usable cache folder: build beside the item instead.
    }
    std::string pattern = (parent / "Tavro 2 replacement XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::filesystem::filesystem_error("cannot create a temporary folder", parent, std::error_code(errno, std::generic_category()));
    return pattern;
}

}
