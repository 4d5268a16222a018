#include "Platform/Foundation/AtomicFile.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::foundation {

namespace {

// mkstemp's suffix: six letters or digits in place of "XXXXXX".
constexpr std::string_view suffixPattern = "XXXXXX";

std::string temporaryPrefix(const std::filesystem::path& file)
{
    std::string prefix = ".";
    prefix += file.filename().string();
    prefix += '.';
    return prefix;
}

std::string errnoText(int error)
{
    return std::strerror(error);
}

}

bool AtomicFile::isTemporaryName(const std::filesystem::path& file, std::string_view name)
{
    auto prefix = temporaryPrefix(file);
    if (name.size() != prefix.size() + suffixPattern.size() || !name.starts_with(prefix))
        return false;
    for (char c : name.substr(prefix.size())) {
        bool alphanumeric = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alphanumeric)
            return false;
    }
    return true;
}

bool AtomicFile::write(const std::filesystem::path& file, std::span<const std::uint8_t> bytes, std::string& failure, mode_t mode)
{
    auto folder = file.parent_path();
    std::error_code error;
    if (!folder.empty() && !std::filesystem::exists(folder, error)) {
        std::filesystem::create_directories(folder, error);
        if (error) {
            failure = "cannot create " + folder.string() + ": " + error.message();
            return false;
        }
        ::chmod(folder.c_str(), 0700);
    }
    std::string temporary = (folder / temporaryPrefix(file)).string();
    temporary += suffixPattern;
    int descriptor = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0) {
        failure = "cannot create a temporary file in " + folder.string() + ": " + errnoText(errno);
        return false;
    }
    ::fchmod(descriptor, mode);
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t count = ::write(descriptor, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            failure = "cannot write " + temporary + ": " + errnoText(errno);
            ::close(descriptor);
            ::unlink(temporary.c_str());
            return false;
        }
        written += static_cast<std::size_t>(count);
    }
    if (::fsync(descriptor) != 0) {
        failure = "cannot write " + temporary + ": " + errnoText(errno);
        ::close(descriptor);
        ::unlink(temporary.c_str());
        return false;
    }
    if (::close(descriptor) != 0) {
        failure = "cannot write " + temporary + ": " + errnoText(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        failure = "cannot replace " + file.string() + ": " + errnoText(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

std::size_t AtomicFile::removeStaleTemporaries(const std::filesystem::path& file, std::filesystem::file_time_type now)
{
    auto folder = file.parent_path();
    if (folder.empty())
        folder = ".";
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error)
        return 0;
    std::size_t removed = 0;
    for (const auto& entry : entries) {
        if (!isTemporaryName(file, entry.path().filename().string()))
            continue;
        // Never follow a link or touch a folder that happens to carry the name.
        if (!entry.is_regular_file(error) || entry.is_symlink(error))
            continue;
        auto changed = entry.last_write_time(error);
        if (error || changed > now - staleAge)
            continue;
        if (std::filesystem::remove(entry.path(), error))
            ++removed;
    }
    return removed;
}

}
