#include "Tavro/Media/Media.Center.hpp"

#include "Tavro/Application/Preferences.hpp"
#include "Tavro/Media/Media.Center.Item.hpp"
#include "Tavro/Media/Media.Provider.Recovered.hpp"
#include "Tavro/Media/Media.Thumbnail.hpp"
#include "Tavro/Tavro/Tavro.Log.hpp"

#include "Internal/Extension/Path.hpp"
#include "Media/ErrorText.hpp"
#include "Persist/Model/Media.hpp"
#include "Platform/Foundation/FileWrapper.hpp"
#include "Platform/Media/CutMovieRepair.hpp"
#include "Shared/AppURL.hpp"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace tavro {

namespace fs = std::filesystem;

namespace {

// The movies a recording or an import writes into the temporary folder.
bool isMovie(const fs::path& path)
{
    auto extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return extension == ".mov" || extension == ".mp4" || extension == ".m4v";
}

// Whether a stored item's package holds this movie: a file of its name and size (the
// package's file is the movie itself, linked, or a copy of it). A package is named
// after its movie ("<stem>.tavro", or "<stem> 2.tavro" … when taken), so only those
// are looked into.
bool heldByAPackage(const fs::path& movie, const std::vector<fs::path>& packages)
{
    auto const stem = movie.stem().string();
    auto const name = movie.filename();
    std::error_code error;
    auto const size = fs::file_size(movie, error);
    if (error)
        return false;
    for (auto& package : packages) {
        if (!package.filename().string().starts_with(stem))
            continue;
        auto const held = package / "Library" / name;
        if (fs::is_regular_file(held, error) && fs::file_size(held, error) == size && !error)
            return true;
    }
    return false;
}

}

void MediaCenter::recoverInterruptedSaves(fs::file_time_type before)
{
    auto const folder = shared::AppURL::composition();
    std::error_code error;
    if (!fs::is_directory(folder, error))
        return;
    auto recovery = platform::foundation::FileWrapper::recoverInterruptedWrites(folder, before);
    for (auto& path : recovery.restored)
        logger().logWarning([&] { return "Restored the package at " + internal::quotedPath(path) + " that an interrupted save had moved aside."; });
    for (auto& path : recovery.removed)
        logger().logWarning([&] { return "Removed what an interrupted save left at " + internal::quotedPath(path) + "."; });
    for (auto& [path, reason] : recovery.failed)
        logger().logError([&] { return "Failed to remove what an interrupted save left at " + internal::quotedPath(path) + ": " + reason; });
}

void MediaCenter::recoverRecordings(const std::vector<std::shared_ptr<persist::Media>>& models, fs::file_time_type before)
{
    fs::path folder;
    try {
        folder = shared::AppURL::temporary();
    } catch (const fs::filesystem_error&) {
        return;
    }
    std::vector<fs::path> movies;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code entryError;
        auto changed = it->last_write_time(entryError);
        if (entryError || changed >= before)
            continue;
        if (it->is_regular_file(entryError) && isMovie(it->path())) {
            movies.push_back(it->path());
            continue;
        }
        // Palettes, GIFs and movies of exports and transcodes cut short: nobody waits for them.
        fs::remove_all(it->path(), entryError);
        if (entryError)
            logger().logError([&] { return "Failed to remove the leftover temporary file at " + internal::quotedPath(it->path()) + ": " + entryError.message(); });
        else
            logger().logInfo([&] { return "Removed the leftover temporary file at " + internal::quotedPath(it->path()) + "."; });
    }
    if (movies.empty())
        return;
    std::sort(movies.begin(), movies.end());

    std::vector<fs::path> packages;
    for (auto& model : models) {
        if (auto package = mediaFilePath(model->documentURL()))
            packages.push_back(std::move(*package));
    }
    Items recovered;
    for (auto& movie : movies) {
        std::error_code removal;
        if (heldByAPackage(movie, packages)) {
            fs::remove(movie, removal);
            logger().logInfo([&] { return "Removed the recording at " + internal::quotedPath(movie) + ": the library holds it."; });
            continue;
        }
        // A crash inside a fragment leaves a frame the file holds only part of: the
        // movie is made to end before it, so every reader takes it whole.
        try {
            if (platform::media::repairCutMovie(movie) == platform::media::CutMovieRepair::repaired)
                logger().logInfo([&] { return "Repaired the recording at " + internal::quotedPath(movie) + " to end on its last whole frame."; });
        } catch (...) {
            auto failure = std::current_exception();
            logger().logWarning([&] { return "Failed to repair the recording at " + internal::quotedPath(movie) + ": " + media::describeError(failure); });
        }
        auto thumbnail = thumbnailOf(movieFirstFrame(movie));
        if (!thumbnail) {
            fs::remove(movie, removal);
            logger().logWarning([&] { return "Removed the unreadable recording at " + internal::quotedPath(movie) + "."; });
            continue;
        }
        logger().logInfo([&] { return "Recovering the recording at " + internal::quotedPath(movie) + "."; });
        auto provider = RecoveredRecordingProvider::make(movie);
        recovered.push_back(Item::make(makeFilename(movie.stem().string()), thumbnail, provider, shared_from_this()));
    }
    add(recovered);
}

void MediaCenter::resumeInterruptedExports(const Items& items)
{
    // Never a folder chooser at launch: without a usable output folder the rows wait
    // for the user's own export.
    if (!Preferences::general().outputDirectory(true, false, nullptr))
        return;
    for (auto& item : items) {
        auto model = item->model();
        // A size is written only when an export has placed its file: none means the
        // first GIF never got there (the program was stopped, killed or lost power).
        if (!model || model->fileSize())
            continue;
        auto exportURL = mediaFilePath(model->exportURL());
        auto package = mediaFilePath(model->documentURL());
        std::error_code error;
        if (!exportURL || !package || fs::exists(*exportURL, error) || !fs::is_directory(*package, error))
            continue;
        logger().logInfo([&] { return "Exporting again the GIF at " + internal::quotedPath(*exportURL) + ", which an earlier run never finished."; });
        item->createExport(nullptr, Item::Format::gif);
    }
}

}
