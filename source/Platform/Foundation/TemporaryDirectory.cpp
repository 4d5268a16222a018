#include "Platform/Foundation/TemporaryDirectory.hpp"
#include "Platform/Foundation/UserFolders.hpp"

#include <cstdlib>
#include <mutex>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace platform::foundation {

namespace {

[[noreturn]] void refuse(const std::filesystem::path& path, const char* why, std::errc code)
{
    throw std::filesystem::filesystem_error(why, path, std::make_error_code(code));
}

}

std::filesystem::path temporaryDirectory()
{
    static std::mutex mutex;
    std::lock_guard guard(mutex);
    const auto folder = applicationFolder(UserFolder::cache) / "Temporary";
    std::filesystem::create_directories(folder.parent_path());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        refuse(folder, "The temporary folder cannot be made.", std::errc(errno));
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0)
        refuse(folder, "The temporary folder cannot be read.", std::errc(errno));
    if (S_ISLNK(status.st_mode) || !S_ISDIR(status.st_mode))
        refuse(folder, "The temporary folder is not a folder of its own.", std::errc::not_a_directory);
    if (status.st_uid != ::getuid())
        refuse(folder, "The temporary folder belongs to another user.", std::errc::permission_denied);
    if ((status.st_mode & 0777) != 0700)
        ::chmod(folder.c_str(), 0700);
    return folder;
}

}
