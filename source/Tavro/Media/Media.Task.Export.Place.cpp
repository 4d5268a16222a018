#include "Tavro/Media/Media.Task.Export.Place.hpp"

#include <cerrno>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavro::exportFile {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const std::string& what, const fs::path& first, const fs::path& second, int error)
{
    throw fs::filesystem_error(what, first, second, std::error_code(error, std::generic_category()));
}

struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// A new hidden file beside `destination`, made with mode 0666 so the umask applies.
std::pair<fs::path, int> hiddenSibling(const fs::path& destination)
{
    std::random_device device;
    std::mt19937_64 random(device());
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[17];
        std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
        fs::path const path = destination.parent_path() / ("." + destination.filename().string() + "." + suffix);
        int const fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            return { path, fd };
        if (errno != EEXIST)
            fail("cannot create a file beside the destination", path, {}, errno);
    }
    fail("cannot create a file beside the destination", destination, {}, EEXIST);
}

void copyInto(const fs::path& source, int output, const fs::path& hidden)
{
    Descriptor input { ::open(source.c_str(), O_RDONLY | O_CLOEXEC) };
    if (input.fd < 0)
        fail("cannot read the finished file", source, {}, errno);
    std::vector<char> buffer(1 << 20);
    for (;;) {
        ssize_t const count = ::read(input.fd, buffer.data(), buffer.size());
        if (count < 0) {
            if (errno == EINTR)
                continue;
            fail("cannot read the finished file", source, {}, errno);
        }
        if (count == 0)
            break;
        for (ssize_t written = 0; written < count;) {
            ssize_t const step = ::write(output, buffer.data() + written, std::size_t(count - written));
            if (step < 0) {
                if (errno == EINTR)
                    continue;
                fail("cannot write beside the destination", hidden, {}, errno);
            }
            written += step;
        }
    }
    if (::fsync(output) != 0)
        fail("cannot write beside the destination", hidden, {}, errno);
}

}

void place(const fs::path& source, const fs::path& destination, const Rename& rename)
{
    struct stat status {};
    if (::lstat(destination.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        fail("the destination is a folder", source, destination, EISDIR);
    if ((rename ? rename(source.c_str(), destination.c_str()) : std::rename(source.c_str(), destination.c_str())) == 0)
        return;
    int const error = errno;
    if (error != EXDEV)
        fail("cannot move the finished file", source, destination, error);

    auto [hidden, fd] = hiddenSibling(destination);
    Descriptor output { fd };
    try {
        copyInto(source, output.fd, hidden);
        int const descriptor = output.fd;
        output.fd = -1;
        if (::close(descriptor) != 0)
            fail("cannot write beside the destination", hidden, {}, errno);
        if (std::rename(hidden.c_str(), destination.c_str()) != 0)
            fail("cannot move the finished file", hidden, destination, errno);
    } catch (...) {
        std::error_code ignored;
        fs::remove(hidden, ignored);
        throw;
    }
    std::error_code ignored;
    fs::remove(source, ignored);
}

}
