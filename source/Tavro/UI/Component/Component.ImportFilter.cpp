#include "Tavro/UI/Component/Component.ImportFilter.hpp"

#include "Tavro/Application/Preferences.hpp"

#include "Internal/Log/Logger.hpp"
#include "Media/ErrorText.hpp"
#include "Platform/Media/Asset.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/DraggingDestination.hpp"
#include "Platform/UI/OpenPanel.hpp"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QMimeType>
#include <QString>

#include <fnmatch.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <tuple>
#include <unordered_map>
#include <variant>

namespace tavro::importing {

namespace fs = std::filesystem;

namespace {

// The entry's own type (a link is not followed); a missing entry is an error.
fs::file_type entryType(const fs::path& url)
{
    std::error_code error;
    auto status = fs::symlink_status(url, error);
    if (status.type() == fs::file_type::not_found)
        throw fs::filesystem_error("The file does not exist", url, error ? error : std::make_error_code(std::errc::no_such_file_or_directory));
    if (error)
        throw fs::filesystem_error("The file cannot be read", url, error);
    return status.type();
}

bool isHidden(const fs::path& url)
{
    return url.filename().string().starts_with('.');
}

// The answers of the open drag sessions, by (path, size, modification time); and
// isDroppable's answers for whole folders, each kept while the folder is the same inode
// with the same times and an inotify watch on it has reported no change to it or to any
// of its entries (created, removed, renamed, written, attributes or times changed). A
// repeated question about a folder of a thousand files then looks at none of them.
// Reads are not watched: the probes themselves read the entries.
struct SessionAnswers {
    using Key = std::tuple<std::string, std::int64_t, std::int64_t, std::int64_t>;
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        std::int64_t modified[2] = {};
        std::int64_t changed[2] = {};
        bool operator==(const Identity&) const = default;
    };
    struct Folder {
        int watch = -1;
        std::uint64_t changes = 0;
        // The answer and the folder it was found for, while `changes` has not moved since.
        std::optional<bool> answer;
        std::uint64_t answerChanges = 0;
        Identity identity;
    };
    // What isDroppable needs to keep the answer it is about to find for a folder.
    struct Ticket {
        std::string path;
        std::uint64_t generation = 0;
        std::uint64_t changes = 0;
        Identity identity;
    };
    static constexpr std::uint32_t watchedEvents
        = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF;

    std::mutex mutex;
    int openSessions = 0;
    // Counts the ends of the last open session: a ticket of an earlier one is void.
    std::uint64_t generation = 0;
    std::map<Key, bool> answers;
    int watcher = -1;
    std::map<std::string, Folder> folders;
    std::map<int, std::string> watched;

    // Under `mutex`. Counts every reported event against its folder.
    void drainEvents()
    {
        if (watcher < 0)
            return;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            auto const got = ::read(watcher, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return;
            for (std::size_t offset = 0; offset + sizeof(inotify_event) <= std::size_t(got);) {
                inotify_event event;
                std::memcpy(&event, buffer + offset, sizeof event);
                offset += sizeof(inotify_event) + event.len;
                if (event.mask & IN_Q_OVERFLOW) {
                    for (auto& [path, folder] : folders)
                        ++folder.changes;
                    continue;
                }
                auto const found = watched.find(event.wd);
                if (found == watched.end())
                    continue;
                auto& folder = folders[found->second];
                ++folder.changes;
                if (event.mask & IN_IGNORED) {
                    folder.watch = -1;
                    watched.erase(found);
                }
            }
        }
    }

    // Under `mutex`, inside a session: the kept answer for the folder at `path`, or a
    // ticket to keep the one about to be found; neither when `path` is not a directory
    // or cannot be watched.
    std::variant<std::monostate, bool, Ticket> folderAnswer(const fs::path& path)
    {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
            return {};
        Identity const identity {status.st_dev, status.st_ino, {std::int64_t(status.st_mtim.tv_sec), std::int64_t(status.st_mtim.tv_nsec)},
            {std::int64_t(status.st_ctim.tv_sec), std::int64_t(status.st_ctim.tv_nsec)}};
        drainEvents();
        auto& folder = folders[path.string()];
        if (folder.answer && folder.answerChanges == folder.changes && folder.identity == identity && folder.watch >= 0)
            return *folder.answer;
        folder.answer.reset();
        if (watcher < 0)
            watcher = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (watcher < 0)
            return {};
        if (folder.watch < 0) {
            int const watch = ::inotify_add_watch(watcher, path.c_str(), watchedEvents | IN_ONLYDIR | IN_DONT_FOLLOW);
            if (watch < 0)
                return {};
            // Watches of one inode share a descriptor: a folder reached under a second
            // path is not kept, its events would count for the first path only.
            if (auto const other = watched.find(watch); other != watched.end() && other->second != path.string())
                return {};
            folder.watch = watch;
            watched[watch] = path.string();
        }
        return Ticket {path.string(), generation, folder.changes, identity};
    }

    // Under `mutex`.
    void keep(const Ticket& ticket, bool answer)
    {
        if (openSessions == 0 || ticket.generation != generation)
            return;
        drainEvents();
        auto const found = folders.find(ticket.path);
        if (found == folders.end() || found->second.changes != ticket.changes || found->second.watch < 0)
            return;
        found->second.answer = answer;
        found->second.answerChanges = ticket.changes;
        found->second.identity = ticket.identity;
    }

    // Under `mutex`, when the last session closes.
    void forget()
    {
        ++generation;
        answers.clear();
        folders.clear();
        watched.clear();
        if (watcher >= 0)
            ::close(watcher);
        watcher = -1;
    }
};

SessionAnswers& sessionAnswers()
{
    static SessionAnswers answers;
    return answers;
}

// `entry`: the entry's own status when it was just read, which answers isFile.
bool probeImportableFile(const fs::path& url, const struct stat* entry = nullptr)
{
    bool const file = entry ? !isHidden(url) && S_ISREG(entry->st_mode) : isFile(url);
    return file && (isImage(url) || isAsset(url));
}

// The glob patterns of the image types, to tell the names that none of them matches:
// QMimeDatabase names a type only by one of its patterns (none gives
// application/octet-stream), so such a name is no image. Asking the database about a
// name it knows no suffix of costs tens of microseconds (its complex patterns are
// compiled anew for each name); most files of a folder that are not pictures are
// sorted out here first.
class ImageNamePatterns {
public:
    explicit ImageNamePatterns(const QMimeDatabase& database)
    {
        for (auto const& type : database.allMimeTypes()) {
            if (!type.name().startsWith("image/"))
                continue;
            for (auto const& pattern : type.globPatterns()) {
                // Case is folded on both sides: a case-sensitive pattern matches more here, never less.
                auto const text = pattern.toLower().toStdString();
                auto const dot = text.rfind('.');
                if (text.starts_with("*.") && text.find_first_of("*?[\\", 1) == std::string::npos && dot != std::string::npos)
                    m_suffixes[text.substr(dot + 1)].push_back(text.substr(1));
                else
                    m_others.push_back(text);
            }
        }
    }

    bool mayMatch(const std::string& name) const
    {
        std::string lower = name;
        for (char& character : lower) {
            // Qt folds the case of other letters by rules of its own.
            if (static_cast<unsigned char>(character) >= 0x80)
                return true;
            character = char(std::tolower(static_cast<unsigned char>(character)));
        }
        if (auto const dot = lower.rfind('.'); dot != std::string::npos) {
            if (auto const found = m_suffixes.find(lower.substr(dot + 1)); found != m_suffixes.end()) {
                for (auto const& suffix : found->second) {
                    if (lower.ends_with(suffix))
                        return true;
                }
            }
        }
        for (auto const& pattern : m_others) {
            if (::fnmatch(pattern.c_str(), lower.c_str(), 0) == 0 || pattern.find('\\') != std::string::npos)
                return true;
        }
        return false;
    }

private:
    // Plain "*.suffix" patterns by the suffix's last part.
    std::unordered_map<std::string, std::vector<std::string>> m_suffixes;
    std::vector<std::string> m_others;
};

void warn(const std::string& prefix, std::exception_ptr failure)
{
    auto text = prefix + media::describeError(failure);
    internal::Logger::defaultInstance()->logWarning([&] { return text; });
}

}

bool isFile(const fs::path& url)
{
    auto type = entryType(url);
    return !isHidden(url) && type == fs::file_type::regular;
}

bool isDirectory(const fs::path& url)
{
    auto type = entryType(url);
    return !isHidden(url) && type == fs::file_type::directory;
}

bool isImage(const fs::path& url)
{
    static const QMimeDatabase database;
    static const ImageNamePatterns patterns(database);
    if (!patterns.mayMatch(url.filename().string()))
        return false;
    auto type = database.mimeTypeForFile(QString::fromStdString(url.filename().string()), QMimeDatabase::MatchExtension);
    return type.isValid() && type.name().startsWith("image/");
}

bool isAsset(const fs::path& url)
{
    return platform::media::URLAsset::isReadable(url);
}

bool isImportableFile(const fs::path& url)
{
    auto& sessions = sessionAnswers();
    std::unique_lock lock(sessions.mutex);
    struct stat status {};
    // Outside a session, or when the entry cannot be read (the probe reports why).
    if (sessions.openSessions == 0 || ::lstat(url.c_str(), &status) != 0) {
        lock.unlock();
        return probeImportableFile(url);
    }
    SessionAnswers::Key key { url.string(), std::int64_t(status.st_size), std::int64_t(status.st_mtim.tv_sec), std::int64_t(status.st_mtim.tv_nsec) };
    if (auto found = sessions.answers.find(key); found != sessions.answers.end())
        return found->second;
    lock.unlock();
    bool const answer = probeImportableFile(url, &status);
    lock.lock();
    if (sessions.openSessions > 0)
        sessions.answers.insert_or_assign(std::move(key), answer);
    return answer;
}

DragSession::DragSession()
{
    auto& sessions = sessionAnswers();
    std::lock_guard guard(sessions.mutex);
    ++sessions.openSessions;
}

DragSession::~DragSession()
{
    auto& sessions = sessionAnswers();
    std::lock_guard guard(sessions.mutex);
    if (--sessions.openSessions == 0)
        sessions.forget();
}

std::vector<fs::path> contents(const fs::path& url)
{
    std::vector<fs::path> entries;
    for (const auto& entry : fs::directory_iterator(url))
        entries.push_back(entry.path());
    return entries;
}

bool isImportableFolder(const fs::path& url)
{
    if (!isDirectory(url))
        return false;
    for (const auto& entry : contents(url)) {
        if (isImportableFile(entry))
            return true;
    }
    return false;
}

Guess guessDroppable(const std::vector<fs::path>& urls)
{
    // A file: yes for an image by name, unknown for any other visible file, else no.
    const auto guessFile = [](const fs::path& url) {
        std::error_code error;
        auto status = fs::symlink_status(url, error);
        if (error || isHidden(url) || status.type() != fs::file_type::regular)
            return Guess::no;
        return isImage(url) ? Guess::yes : Guess::unknown;
    };
    Guess guess = Guess::no;
    for (const auto& url : urls) {
        std::error_code error;
        auto status = fs::symlink_status(url, error);
        if (error || isHidden(url))
            continue;
        Guess item = Guess::no;
        if (status.type() == fs::file_type::directory) {
            for (fs::directory_iterator entry(url, error), end; !error && entry != end; entry.increment(error)) {
                auto const found = guessFile(entry->path());
                if (found == Guess::yes) {
                    item = Guess::yes;
                    break;
                }
                if (found == Guess::unknown)
                    item = Guess::unknown;
            }
        } else {
            item = guessFile(url);
        }
        if (item == Guess::yes)
            return Guess::yes;
        if (item == Guess::unknown)
            guess = Guess::unknown;
    }
    return guess;
}

bool isDroppable(const fs::path& url)
{
    try {
        auto& sessions = sessionAnswers();
        std::unique_lock lock(sessions.mutex);
        if (sessions.openSessions == 0) {
            lock.unlock();
            return isImportableFile(url) || isImportableFolder(url);
        }
        auto const known = sessions.folderAnswer(url);
        lock.unlock();
        if (auto const* answer = std::get_if<bool>(&known))
            return *answer;
        bool const answer = isImportableFile(url) || isImportableFolder(url);
        if (auto const* ticket = std::get_if<SessionAnswers::Ticket>(&known)) {
            lock.lock();
            sessions.keep(*ticket, answer);
        }
        return answer;
    } catch (...) {
        warn("Failed to check isDroppable URL with error: ", std::current_exception());
        return false;
    }
}

bool isImportable(const fs::path& url)
{
    try {
        return isDirectory(url) || isImportableFile(url);
    } catch (...) {
        warn("Failed to check isImportable URL with error: ", std::current_exception());
        return false;
    }
}

std::vector<fs::path> importable(const std::vector<fs::path>& urls)
{
    std::vector<fs::path> result;
    for (const auto& url : urls) {
        try {
            if (!isDirectory(url)) {
                result.push_back(url);
                continue;
            }
            std::vector<fs::path> files;
            for (const auto& entry : contents(url)) {
                if (isImportableFile(entry))
                    files.push_back(entry);
            }
            result.insert(result.end(), files.begin(), files.end());
        } catch (...) {
            warn("Failed to process importable URL with error: ", std::current_exception());
        }
    }
    return result;
}

std::vector<fs::path> urls(const platform::ui::DraggingInfo& info)
{
    std::vector<fs::path> paths;
    for (const auto& url : info.urls())
        paths.emplace_back(url.toLocalFile().toStdString());
    return paths;
}

bool isDroppable(const platform::ui::DraggingInfo& info)
{
    for (const auto& url : urls(info)) {
        if (isDroppable(url))
            return true;
    }
    return false;
}

bool isImportable(const platform::ui::DraggingInfo& info)
{
    for (const auto& url : urls(info)) {
        if (!isImportable(url))
            return false;
    }
    return true;
}

QStringList importMediaNameFilters()
{
    static const QStringList filters = [] {
        QMimeDatabase const database;
        QStringList patterns;
        auto add = [&](const QMimeType& type) {
            for (const auto& pattern : type.globPatterns()) {
                if (!patterns.contains(pattern))
                    patterns << pattern;
            }
        };
        for (const auto& type : database.allMimeTypes()) {
            if (type.name().startsWith(QLatin1String("video/")))
                add(type);
        }
        // GIFs, and the still images whose pictures an image set decodes.
        for (auto name : { "image/gif", "image/png", "image/jpeg", "image/bmp", "image/tiff", "image/webp" })
            add(database.mimeTypeForName(QString::fromLatin1(name)));
        return QStringList {
            QStringLiteral("Movies, GIFs and pictures (%1)").arg(patterns.join(u' ')),
            QStringLiteral("All files (*)"),
        };
    }();
    return filters;
}

std::vector<fs::path> chooseImportMedia()
{
    auto panel = platform::ui::OpenPanel::make();
    panel->setAllowsMultipleSelection(true);
    panel->setCanCreateDirectories(true);
    panel->setCanChooseDirectories(true);
    panel->setCanChooseFiles(true);
    panel->setNameFilters(importMediaNameFilters());
    // Where the last choice was made, while it is still a folder; else the home folder.
    auto const& lastFolder = Preferences::ui().lastImportFolder;
    if (auto folder = lastFolder->get(); folder && !folder->empty() && fs::path(*folder).is_absolute() && QFileInfo(QString::fromStdString(*folder)).isDir())
        panel->setDirectoryURL(QUrl::fromLocalFile(QString::fromStdString(*folder)));
    if (panel->runModal() != platform::ui::modalResponse::OK)
        return {};
    lastFolder->set(panel->directoryURL().toLocalFile().toStdString());
    std::vector<fs::path> chosen;
    for (const auto& url : panel->urls())
        chosen.emplace_back(url.toLocalFile().toStdString());
    return importable(chosen);
}

}
