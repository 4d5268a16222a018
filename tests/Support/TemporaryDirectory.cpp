#include "TemporaryDirectory.hpp"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <utility>
#include <vector>
#include <unistd.h>

namespace support {

namespace {

// Every folder this process made, removed once more at exit. A preference store a
// test made shared outlives the test, and the application's exit handler saves its
// last change, making the folder again after the test removed it.
struct MadeFolders {
    std::mutex mutex;
    // With the process that made each: a forked child that exits must leave its
    // parent's folders alone.
    std::vector<std::pair<pid_t, std::string>> paths;
};

MadeFolders& madeFolders()
{
    // Never destroyed: read by the exit handler.
    static auto* folders = new MadeFolders;
    return *folders;
}

void removeMadeFoldersAgain()
{
    std::lock_guard guard(madeFolders().mutex);
    for (const auto& [maker, path] : madeFolders().paths) {
        std::error_code error;
        if (maker == ::getpid())
            std::filesystem::remove_all(path, error);
    }
}

// Registered before main, so it runs after every exit handler the tests' code
// registers later, the stores' included.
[[maybe_unused]] const bool removesMadeFoldersAtExit = (std::atexit(removeMadeFoldersAgain), true);

}

TemporaryDirectory::TemporaryDirectory()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tavro-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        std::abort();
    m_path = pattern;
    std::lock_guard guard(madeFolders().mutex);
    madeFolders().paths.emplace_back(::getpid(), m_path);
}

TemporaryDirectory::~TemporaryDirectory()
{
    std::error_code error;
    std::filesystem::remove_all(m_path, error);
}

}
