#include "Platform/System/RunningApplications.hpp"

#include "Platform/Foundation/MainQueue.hpp"
#include "Platform/Foundation/UserFolders.hpp"

#include <QFileSystemWatcher>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

namespace platform::system {

namespace fs = std::filesystem;

namespace {

std::mutex& registrationMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The one file this process registered, removed by the exit handler.
std::string& registeredPath()
{
    static std::string path;
    return path;
}

void removeRegistration()
{
    if (!registeredPath().empty())
        ::unlink(registeredPath().c_str());
}

// Makes `folder` (0700) when it is missing; true when it is a real folder of ours.
bool ensurePrivateFolder(const fs::path& folder)
{
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0)
        return false;
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid())
        return false;
    if ((status.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
        return false;
    return true;
}

// Both levels below the base, checked; the base itself is the environment's.
bool ensureFolder(const fs::path& folder)
{
    return ensurePrivateFolder(folder.parent_path()) && ensurePrivateFolder(folder);
}

// Whether both levels exist as real folders of ours, without making anything.
bool isTrustedFolder(const fs::path& folder)
{
    for (const auto& level : { folder.parent_path(), folder }) {
        struct stat status {};
        if (::lstat(level.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid())
            return false;
    }
    return true;
}

std::optional<pid_t> pidOfName(const std::string& name)
{
    pid_t pid = 0;
    auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (error != std::errc() || end != name.data() + name.size() || pid <= 0 || name.front() == '0')
        return std::nullopt;
    return pid;
}

std::optional<RunningApplication> readEntry(const fs::path& file, pid_t pid)
{
    // A shared lock that we get means nobody holds the exclusive one: the process is gone.
    int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0)
        return std::nullopt;
    if (::flock(descriptor, LOCK_SH | LOCK_NB) == 0) {
        ::unlink(file.c_str());
        ::close(descriptor);
        return std::nullopt;
    }
    std::string content(512, '\0');
    auto length = ::pread(descriptor, content.data(), content.size(), 0);
    ::close(descriptor);
    content.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    std::istringstream lines(content);
    std::string identifier;
    std::string start;
    std::getline(lines, identifier);
    std::getline(lines, start);
    RunningApplication entry;
    entry.processIdentifier = pid;
    if (!identifier.empty())
        entry.bundleIdentifier = identifier;
    std::from_chars(start.data(), start.data() + start.size(), entry.startTime);
    return entry;
}

}

std::optional<std::uint64_t> processStartTime(pid_t pid)
{
    std::ifstream stream("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    // The command name may hold blanks and parentheses: fields are counted after its last ")".
    auto close = text.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    // Field 3 (the state) is the first after the name; the start time is field 22.
    for (int index = 3; index <= 22; ++index) {
        if (!(fields >> field))
            return std::nullopt;
    }
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (error != std::errc() || end != field.data() + field.size())
        return std::nullopt;
    return value;
}

struct RunningApplications::Watch {
    std::unique_ptr<QFileSystemWatcher> watcher;
    std::unique_ptr<QTimer> poll;
    std::vector<RunningApplication> lastSent;
};

std::optional<fs::path> RunningApplications::defaultFolder()
{
    using foundation::UserFolder;
    // Instances live as long as the session: the runtime folder, else the cache.
    for (auto kind : { UserFolder::runtime, UserFolder::cache }) {
        try {
            return foundation::applicationFolder(kind) / "Instances";
        } catch (const fs::filesystem_error&) {
        }
    }
    return std::nullopt;
}

std::shared_ptr<RunningApplications> RunningApplications::shared()
{
    static auto instance = make();
    return instance;
}

std::shared_ptr<RunningApplications> RunningApplications::make(std::optional<fs::path> folder, std::chrono::milliseconds pollInterval)
{
    if (!folder)
        folder = defaultFolder();
    return std::shared_ptr<RunningApplications>(new RunningApplications(folder.value_or(fs::path()), pollInterval));
}

RunningApplications::RunningApplications(fs::path folder, std::chrono::milliseconds pollInterval)
    : m_folder(std::move(folder))
    , m_pollInterval(pollInterval)
    , m_pipe(platform::reactive::Signal<std::vector<RunningApplication>>::pipe())
{
}

RunningApplications::~RunningApplications()
{
    // The registration goes with the object that made it: its file and its lock.
    if (m_lockDescriptor >= 0) {
        std::lock_guard guard(registrationMutex());
        removeRegistration();
        registeredPath().clear();
        ::close(m_lockDescriptor);
    }
    m_pipe.input.sendCompleted();
}

fs::path RunningApplications::folder() const
{
    return m_folder;
}

bool RunningApplications::registerCurrent(const std::string& bundleIdentifier)
{
    std::lock_guard guard(registrationMutex());
    if (m_registered)
        return *m_registered;
    m_registered = false;
    // One registration per process: its lock and its exit handler are the process's.
    if (!registeredPath().empty() || m_folder.empty() || bundleIdentifier.find('\n') != std::string::npos)
        return false;
    if (!ensureFolder(m_folder))
        return false;
    auto pid = ::getpid();
    auto start = processStartTime(pid);
    if (!start)
        return false;
    // Written and locked under a name the listing skips, then renamed: a listing never
    // sees the file before its lock is held.
    auto target = m_folder / std::to_string(pid);
    auto pending = m_folder / ("." + std::to_string(pid) + ".pending");
    int descriptor = ::open(pending.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0)
        return false;
    auto content = bundleIdentifier + "\n" + std::to_string(*start) + "\n";
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0
        || ::write(descriptor, content.data(), content.size()) != static_cast<ssize_t>(content.size())
        || ::rename(pending.c_str(), target.c_str()) != 0) {
        ::unlink(pending.c_str());
        ::close(descriptor);
        return false;
    }
    m_lockDescriptor = descriptor;
    m_registeredIdentifier = bundleIdentifier;
    registeredPath() = target.string();
    static bool const handlersInstalled = [] {
        std::atexit(removeRegistration);
        // The program ends through std::quick_exit, which runs only these.
        std::at_quick_exit(removeRegistration);
        return true;
    }();
    (void)handlersInstalled;
    m_registered = true;
    return true;
}

std::vector<RunningApplication> RunningApplications::runningApplications() const
{
    std::vector<RunningApplication> list;
    if (m_folder.empty() || !isTrustedFolder(m_folder))
        return list;
    std::error_code error;
    for (const auto& item : fs::directory_iterator(m_folder, error)) {
        auto name = item.path().filename().string();
        auto pid = pidOfName(name);
        if (!pid)
            continue;
        if (auto entry = readEntry(item.path(), *pid))
            list.push_back(std::move(*entry));
    }
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.processIdentifier < b.processIdentifier; });
    return list;
}

RunningApplication RunningApplications::current() const
{
    RunningApplication entry;
    entry.processIdentifier = ::getpid();
    entry.startTime = processStartTime(entry.processIdentifier).value_or(0);
    std::lock_guard guard(registrationMutex());
    entry.bundleIdentifier = m_registeredIdentifier;
    return entry;
}

platform::reactive::Signal<std::vector<RunningApplication>> RunningApplications::changes()
{
    watch();
    return m_pipe.output;
}

void RunningApplications::watch()
{
    if (m_watch || m_folder.empty())
        return;
    m_watch = std::make_unique<Watch>();
    m_watch->lastSent = runningApplications();
    m_watch->watcher = std::make_unique<QFileSystemWatcher>();
    if (isTrustedFolder(m_folder))
        m_watch->watcher->addPath(QString::fromStdString(m_folder.string()));
    QObject::connect(m_watch->watcher.get(), &QFileSystemWatcher::directoryChanged, m_watch->watcher.get(), [this] { refresh(); });
    m_watch->poll = std::make_unique<QTimer>();
    m_watch->poll->setInterval(m_pollInterval);
    QObject::connect(m_watch->poll.get(), &QTimer::timeout, m_watch->poll.get(), [this] { refresh(); });
    refresh();
}

void RunningApplications::refresh()
{
    auto list = runningApplications();
    auto own = current();
    bool othersListed = std::any_of(list.begin(), list.end(), [&](const auto& entry) { return !(entry == own); });
    if (othersListed && !m_watch->poll->isActive())
        m_watch->poll->start();
    else if (!othersListed)
        m_watch->poll->stop();
    if (list == m_watch->lastSent)
        return;
    m_watch->lastSent = list;
    m_pipe.input.send(list);
}

}
