#include "Tavro/UI/Component/Component.ImportFilter.hpp"

#include "Internal/Log/Logger.hpp"
#include "Media/ErrorText.hpp"
#include "Platform/Media/Asset.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/DraggingDestination.hpp"
#include "Platform/UI/OpenPanel.hpp"

#include <QMimeDatabase>
#include <QString>

#include <sys/stat.h>

#include <cstdint>
#include <exception>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <tuple>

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

// The answers of the open drag sessions, by (path, size, modification time).
struct SessionAnswers {
    using Key = std::tuple<std::string, std::int64_t, std::int64_t, std::int64_t>;
    std::mutex mutex;
    int openSessions = 0;
    std::map<Key, bool> answers;
};

SessionAnswers& sessionAnswers()
{
    static SessionAnswers answers;
    return answers;
}

bool probeImportableFile(const fs::path& url)
{
    return isFile(url) && (isImage(url) || isAsset(url));
}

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
    bool const answer = probeImportableFile(url);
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
        sessions.answers.clear();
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

bool isDroppable(const fs::path& url)
{
    try {
        return isImportableFile(url) || isImportableFolder(url);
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

std::vector<fs::path> chooseImportMedia()
{
    auto panel = platform::ui::OpenPanel::make();
    panel->setAllowsMultipleSelection(true);
    panel->setCanCreateDirectories(true);
    panel->setCanChooseDirectories(true);
    panel->setCanChooseFiles(true);
    if (panel->runModal() != platform::ui::modalResponse::OK)
        return {};
    std::vector<fs::path> chosen;
    for (const auto& url : panel->urls())
        chosen.emplace_back(url.toLocalFile().toStdString());
    return importable(chosen);
}

}
