#include "Platform/Foundation/FileWrapper.hpp"

#include "Platform/Foundation/TemporaryDirectory.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <shared_mutex>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform::foundation {

namespace fs = std::filesystem;

// Named, not anonymous: a member of FileWrapper::Flushes holds it.
namespace detail {

class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) { }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    // Closes now, so that a failing close (delayed write errors) is seen.
    bool close()
    {
        int fd = std::exchange(m_fd, -1);
        return ::close(fd) == 0;
    }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

}

using detail::Descriptor;

namespace {

[[noreturn]] void fail(const std::string& what, const fs::path& path, int error)
{
    throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

FileWrapper::Attributes attributes(const struct stat& status)
{
    return { std::pair<std::uint64_t, std::uint64_t>(status.st_dev, status.st_ino), static_cast<std::uint64_t>(status.st_size) };
}

bool isSingleComponent(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

bool lies(const fs::path& path, const fs::path& folder)
{
    auto relative = path.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != ".." && *relative.begin() != ".";
}

// A file of the application's own temporary folder: its owner hands it over and
// removes it right after, so the package may take the file itself.
bool isTemporary(const fs::path& path)
{
    try {
        return lies(path.lexically_normal(), temporaryDirectory());
    } catch (const fs::filesystem_error&) {
        return false;
    }
}

void syncFolder(const fs::path& folder)
{
    Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0 || ::fsync(fd.get()) != 0)
        fail("cannot flush folder", folder, errno);
}

void writeAll(int fd, const std::uint8_t* bytes, std::size_t size, const fs::path& path)
{
    while (size > 0) {
        auto written = ::write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            fail("cannot write file", path, errno);
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
}

// In the kernel: a reflink when the file system offers one, else copy_file_range,
// else (another file system, an old kernel) a plain loop through a small buffer.
void copyContents(int from, int to, const fs::path& path)
{
    if (::ioctl(to, FICLONE, from) == 0)
        return;
    bool first = true;
    for (;;) {
        auto copied = ::copy_file_range(from, nullptr, to, nullptr, std::size_t(1) << 30, 0);
        if (copied > 0) {
            first = false;
            continue;
        }
        if (copied == 0)
            return;
        if (errno == EINTR)
            continue;
        if (first && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP))
            break;
        fail("cannot copy file", path, errno);
    }
    std::vector<std::uint8_t> buffer(std::size_t(1) << 20);
    for (;;) {
        auto count = ::read(from, buffer.data(), buffer.size());
        if (count < 0) {
            if (errno == EINTR)
                continue;
            fail("cannot read file", path, errno);
        }
        if (count == 0)
            return;
        writeAll(to, buffer.data(), static_cast<std::size_t>(count), path);
    }
}

// The lock of one destination while this process writes or reads it, keyed by its
// absolute path with the parent's symbolic links resolved; an entry lives as long
// as it has holders.
class HeldDestination {
public:
    HeldDestination(const fs::path& path, bool exclusive)
        : m_key(key(path))
        , m_exclusive(exclusive)
    {
        {
            std::lock_guard guard(registryMutex());
            m_entry = &registry()[m_key];
            ++m_entry->holders;
        }
        if (m_exclusive)
            m_entry->mutex.lock();
        else
            m_entry->mutex.lock_shared();
    }

    ~HeldDestination()
    {
        if (m_exclusive)
            m_entry->mutex.unlock();
        else
            m_entry->mutex.unlock_shared();
        std::lock_guard guard(registryMutex());
        if (--m_entry->holders == 0)
            registry().erase(m_key);
    }

    HeldDestination(const HeldDestination&) = delete;
    HeldDestination& operator=(const HeldDestination&) = delete;

private:
    struct Entry {
        std::shared_mutex mutex;
        std::size_t holders = 0;
    };

    static fs::path key(const fs::path& path)
    {
        auto normal = fs::absolute(path).lexically_normal();
        if (normal.filename().empty())
            normal = normal.parent_path();
        std::error_code error;
        auto parent = fs::canonical(normal.parent_path(), error);
        return error ? normal : parent / normal.filename();
    }

    // Never destroyed: a save running on a worker thread may still take and release its
    // lock while the process exits.
    static std::mutex& registryMutex()
    {
        static auto* mutex = new std::mutex;
        return *mutex;
    }

    static std::map<fs::path, Entry>& registry()
    {
        static auto* entries = new std::map<fs::path, Entry>;
        return *entries;
    }

    const fs::path m_key;
    const bool m_exclusive;
    Entry* m_entry = nullptr;
};

// The parts of a saving sibling's name ".<name>.saving-XXXXXX" (with "-old" when it
// holds a tree moved aside): the destination's name and whether it is the moved one.
std::optional<std::pair<std::string, bool>> savingSibling(const std::string& sibling)
{
    constexpr std::string_view marker = ".saving-";
    auto at = sibling.rfind(marker);
    if (sibling.size() < 2 || sibling.front() != '.' || at == std::string::npos || at < 2)
        return std::nullopt;
    auto suffix = std::string_view(sibling).substr(at + marker.size());
    bool const aside = suffix.size() == 10 && suffix.ends_with("-old");
    if (suffix.size() != 6 && !aside)
        return std::nullopt;
    return std::pair(sibling.substr(1, at - 1), aside);
}

// Removes the sibling folders that interrupted writes of `url` left behind.
void removeLeftovers(const fs::path& url)
{
    auto prefix = FileWrapper::savingPrefix(url);
    std::error_code error;
    for (fs::directory_iterator it(url.parent_path(), error), end; !error && it != end; it.increment(error)) {
        auto name = it->path().filename().string();
        if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0) {
            std::error_code ignored;
            fs::remove_all(it->path(), ignored);
        }
    }
}

}

struct FileWrapper::Written {
    FileWrapper* wrapper;
    fs::path relative;
};

// The files and folders of a write still to be flushed. Every flush happens, all of
// them before the tree takes its name, but only once the whole tree is written:
// files first (their writeback started as each was written), then folders from the
// deepest up. One flush after another per file would each wait for a journal
// commit of its own; flushed together they mostly share one.
struct FileWrapper::Flushes {
    // Files held open at most; past it they are flushed early.
    static constexpr std::size_t openLimit = 32;

    std::deque<Descriptor> files;
    std::vector<fs::path> filePaths;
    std::vector<fs::path> folders;

    void addFile(int fd, const fs::path& path)
    {
        // Only a start: the flush below waits for it.
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        files.emplace_back(fd);
        filePaths.push_back(path);
        if (files.size() >= openLimit)
            flushFiles();
    }

    void flushFiles()
    {
        for (std::size_t index = 0; index < files.size(); ++index) {
            if (::fsync(files[index].get()) != 0 || !files[index].close())
                fail("cannot flush file", filePaths[index], errno);
        }
        files.clear();
        filePaths.clear();
    }

    void flush()
    {
        flushFiles();
        for (auto& folder : folders)
            syncFolder(folder);
        folders.clear();
    }
};

std::shared_ptr<FileWrapper> FileWrapper::make(const fs::path& url)
{
    struct stat status {};
    if (::stat(url.c_str(), &status) != 0)
        fail("cannot read file wrapper", url, errno);
    auto wrapper = std::shared_ptr<FileWrapper>(new FileWrapper(S_ISDIR(status.st_mode) ? Kind::directory : Kind::regularFile));
    wrapper->readContents(url);
    return wrapper;
}

std::shared_ptr<FileWrapper> FileWrapper::makeDirectory(const Children& children)
{
    auto wrapper = std::shared_ptr<FileWrapper>(new FileWrapper(Kind::directory));
    for (auto& [key, child] : children) {
        if (!child->preferredFilename())
            child->setPreferredFilename(key);
        wrapper->m_children[key] = child;
    }
    return wrapper;
}

std::shared_ptr<FileWrapper> FileWrapper::makeRegularFile(std::vector<std::uint8_t> contents)
{
    auto wrapper = std::shared_ptr<FileWrapper>(new FileWrapper(Kind::regularFile));
    wrapper->m_attributes.size = contents.size();
    wrapper->m_contents = std::move(contents);
    return wrapper;
}

void FileWrapper::readContents(const fs::path& url)
{
    HeldDestination held(url, false);
    readTree(url);
}

void FileWrapper::readTree(const fs::path& url)
{
    struct stat status {};
    if (::stat(url.c_str(), &status) != 0)
        fail("cannot read file wrapper", url, errno);
    auto path = fs::absolute(url).lexically_normal();
    if (path.filename().empty())
        path = path.parent_path();
    std::lock_guard guard(m_mutex);
    m_preferredFilename = path.filename().string();
    m_attributes = attributes(status);
    if (S_ISDIR(status.st_mode)) {
        if (m_kind != Kind::directory)
            fail("cannot read a folder as a file", url, EISDIR);
        for (auto& entry : fs::directory_iterator(path)) {
            auto type = entry.symlink_status().type();
            std::shared_ptr<FileWrapper> child;
            if (type == fs::file_type::directory)
                child = std::shared_ptr<FileWrapper>(new FileWrapper(Kind::directory));
            else if (type == fs::file_type::regular)
                child = std::shared_ptr<FileWrapper>(new FileWrapper(Kind::regularFile));
            else
                continue;
            child->readTree(entry.path());
            m_children[entry.path().filename().string()] = std::move(child);
        }
        return;
    }
    if (!S_ISREG(status.st_mode))
        fail("not a regular file or folder", url, EINVAL);
    if (m_kind != Kind::regularFile)
        fail("cannot read a file as a folder", url, ENOTDIR);
    m_path = path;
}

std::optional<std::string> FileWrapper::preferredFilename() const
{
    std::lock_guard guard(m_mutex);
    return m_preferredFilename;
}

void FileWrapper::setPreferredFilename(std::optional<std::string> name)
{
    std::lock_guard guard(m_mutex);
    m_preferredFilename = std::move(name);
}

std::string FileWrapper::addFileWrapper(const std::shared_ptr<FileWrapper>& child)
{
    if (!isDirectory())
        throw std::logic_error("addFileWrapper on a regular-file wrapper");
    auto name = child->preferredFilename().value_or("Untitled");
    std::lock_guard guard(m_mutex);
    auto key = name;
    if (m_children.contains(key)) {
        auto path = fs::path(name);
        auto stem = path.stem().string(), extension = path.extension().string();
        for (int number = 2; m_children.contains(key); ++number)
            key = stem + " " + std::to_string(number) + extension;
    }
    m_children[key] = child;
    return key;
}

void FileWrapper::removeFileWrapper(const std::string& key)
{
    std::lock_guard guard(m_mutex);
    m_children.erase(key);
}

FileWrapper::Children FileWrapper::fileWrappers() const
{
    std::lock_guard guard(m_mutex);
    return m_children;
}

std::shared_ptr<FileWrapper> FileWrapper::fileWrapper(const std::string& key) const
{
    std::lock_guard guard(m_mutex);
    auto found = m_children.find(key);
    return found == m_children.end() ? nullptr : found->second;
}

FileWrapper::Attributes FileWrapper::fileAttributes() const
{
    std::lock_guard guard(m_mutex);
    return m_attributes;
}

std::optional<std::vector<std::uint8_t>> FileWrapper::regularFileContents() const
{
    if (!isRegularFile())
        return std::nullopt;
    std::lock_guard guard(m_mutex);
    if (m_contents)
        return m_contents;
    if (!m_path)
        return std::nullopt;
    Descriptor fd(::open(m_path->c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[1 << 16];
    for (;;) {
        auto count = ::read(fd.get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (count == 0)
            break;
        bytes.insert(bytes.end(), buffer, buffer + count);
    }
    m_contents = std::move(bytes);
    return m_contents;
}

std::optional<fs::path> FileWrapper::contentsPath() const
{
    std::lock_guard guard(m_mutex);
    return m_path;
}

std::string FileWrapper::savingPrefix(const fs::path& url)
{
    auto path = url.lexically_normal();
    if (path.filename().empty())
        path = path.parent_path();
    return "." + path.filename().string() + ".saving-";
}

FileWrapper::Recovery FileWrapper::recoverInterruptedWrites(const fs::path& folder, fs::file_time_type before)
{
    Recovery recovery;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        auto sibling = savingSibling(it->path().filename().string());
        if (!sibling)
            continue;
        std::error_code timeError;
        auto changed = it->last_write_time(timeError);
        if (timeError || changed >= before)
            continue;
        auto destination = folder / sibling->first;
        HeldDestination held(destination, true);
        std::error_code failure;
        // Moved aside and never followed by the new tree: the old one is whole.
        if (sibling->second && fs::symlink_status(destination, failure).type() == fs::file_type::not_found) {
            failure.clear();
            int const renamed = ::renameat2(AT_FDCWD, it->path().c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE);
            // Without the flag the name was seen free just now, under the lock.
            if (renamed == 0 || ((errno == EINVAL || errno == ENOSYS) && ::rename(it->path().c_str(), destination.c_str()) == 0)) {
                recovery.restored.push_back(destination);
                continue;
            }
            failure = std::error_code(errno, std::generic_category());
        } else {
            failure.clear();
            fs::remove_all(it->path(), failure);
            if (!failure) {
                recovery.removed.push_back(it->path());
                continue;
            }
        }
        recovery.failed.emplace_back(it->path(), failure.message());
    }
    if (!recovery.restored.empty() || !recovery.removed.empty()) {
        try {
            syncFolder(folder);
        } catch (const fs::filesystem_error&) {
        }
    }
    return recovery;
}

void FileWrapper::write(const fs::path& url, const std::optional<fs::path>& originalContentsURL)
{
    auto destination = fs::absolute(url).lexically_normal();
    if (destination.filename().empty())
        destination = destination.parent_path();
    std::optional<fs::path> original;
    if (originalContentsURL) {
        original = fs::absolute(*originalContentsURL).lexically_normal();
        if (original->filename().empty())
            original = original->parent_path();
    }
    auto parent = destination.parent_path();
    HeldDestination held(destination, true);
    removeLeftovers(destination);

    auto pattern = (parent / (savingPrefix(destination) + "XXXXXX")).string();
    if (isDirectory()) {
        if (!::mkdtemp(pattern.data()))
            fail("cannot make the saving folder", parent, errno);
    } else {
        int fd = ::mkstemp(pattern.data());
        if (fd < 0)
            fail("cannot make the saving file", parent, errno);
        ::close(fd);
        ::unlink(pattern.c_str());
    }
    fs::path building = pattern;
    std::vector<Written> written;
    try {
        Flushes flushes;
        writeItem(building, original, written, flushes, true);
        if (isDirectory())
            flushes.folders.push_back(building);
        flushes.flush();
    } catch (...) {
        std::error_code ignored;
        fs::remove_all(building, ignored);
        throw;
    }

    // Both names always hold a whole tree: the new one takes the destination in one
    // step and the old one, now under the saving name, goes afterwards.
    if (::renameat2(AT_FDCWD, building.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) != 0) {
        int error = errno;
        if (error == EEXIST)
            error = ::renameat2(AT_FDCWD, building.c_str(), AT_FDCWD, destination.c_str(), RENAME_EXCHANGE) == 0 ? 0 : errno;
        if (error == EINVAL || error == ENOSYS) {
            // A file system without exchange: the short moment without the old tree
            // at its name is recovered from by nothing but the saving folder.
            auto aside = fs::path(pattern + "-old");
            error = 0;
            if (::rename(destination.c_str(), aside.c_str()) != 0 && errno != ENOENT)
                error = errno;
            else if (::rename(building.c_str(), destination.c_str()) != 0)
                error = errno;
            else
                building = aside;
        }
        if (error != 0) {
            std::error_code ignored;
            fs::remove_all(building, ignored);
            fail("cannot put the saved file in place", destination, error);
        }
    }
    std::error_code ignored;
    fs::remove_all(building, ignored);
    syncFolder(parent);

    for (auto& item : written)
        item.wrapper->backBy(item.relative.empty() ? destination : destination / item.relative);
}

void FileWrapper::writeItem(const fs::path& path, const std::optional<fs::path>& original, std::vector<Written>& written, Flushes& flushes,
    bool isRoot) const
{
    if (isRegularFile()) {
        writeRegularFile(path, original, flushes);
        written.push_back({ const_cast<FileWrapper*>(this), {} });
        return;
    }
    // The top folder is the saving folder, made already.
    if (!isRoot && ::mkdir(path.c_str(), 0700) != 0)
        fail("cannot make folder", path, errno);
    for (auto& [key, child] : fileWrappers()) {
        if (!isSingleComponent(key))
            fail("a file wrapper's key is not one file name", path / key, EINVAL);
        std::vector<Written> inner;
        child->writeItem(path / key, original, inner, flushes, false);
        if (child->isDirectory())
            flushes.folders.push_back(path / key);
        for (auto& item : inner)
            written.push_back({ item.wrapper, item.relative.empty() ? fs::path(key) : fs::path(key) / item.relative });
    }
}

void FileWrapper::writeRegularFile(const fs::path& path, const std::optional<fs::path>& original, Flushes& flushes) const
{
    std::optional<fs::path> source;
    std::optional<std::vector<std::uint8_t>> contents;
    {
        std::lock_guard guard(m_mutex);
        source = m_path;
        if (!source)
            contents = m_contents;
    }
    // A file of the package being replaced, or one handed over from the temporary
    // folder, is linked rather than copied; across file systems it is copied. The
    // replaced package's files are on disk already; a handed-over file may not be
    // (a recording just written), so it is flushed with the rest, as a copy would be.
    if (source) {
        const bool fromOriginal = original && lies(*source, *original);
        if ((fromOriginal || isTemporary(*source)) && ::link(source->c_str(), path.c_str()) == 0) {
            if (!fromOriginal) {
                Descriptor linked(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
                if (linked.get() < 0)
                    fail("cannot read file", path, errno);
                flushes.addFile(linked.release(), path);
            }
            return;
        }
    }

    Descriptor to(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (to.get() < 0)
        fail("cannot make file", path, errno);
    if (source) {
        Descriptor from(::open(source->c_str(), O_RDONLY | O_CLOEXEC));
        if (from.get() < 0)
            fail("cannot read file", *source, errno);
        copyContents(from.get(), to.get(), path);
    } else if (contents) {
        writeAll(to.get(), contents->data(), contents->size(), path);
    }
    flushes.addFile(to.release(), path);
}

void FileWrapper::backBy(const fs::path& path)
{
    struct stat status {};
    bool known = ::stat(path.c_str(), &status) == 0;
    std::lock_guard guard(m_mutex);
    m_path = path;
    if (known)
        m_attributes = attributes(status);
}

}
