#pragma once

#include "Tavro/Command/Command.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace persist {
class Document;
}

namespace tavro {

class MediaCenter;

// Tidies the library once per run: drops the saved frames of editor windows whose
// documents are gone, deletes document packages no library entry refers to, and
// re-encodes the movies of recordings older than three days into the best codec
// the movie writer can encode, one document at a time. Runs on a background
// queue (never the main thread: it waits for documents the main thread opens);
// what it reads of the library it reads on the main thread, one blocking hop at a
// time, and the main thread never waits for it.
class OptimizeLibraryCommand final : public Command {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    // The file's birth time, none when the file system reports none; throws
    // std::system_error when the file cannot be examined.
    using BirthTimeReader = std::function<std::optional<std::chrono::system_clock::time_point>(const std::filesystem::path&)>;
    // The library's document URLs (file URLs as stored), read on the main thread;
    // throws when the library could not be loaded.
    using LibrarySource = std::function<std::vector<std::optional<std::string>>()>;

    // What one pass reads of a library entry.
    struct Snapshot {
        bool hasModel = false;
        std::chrono::system_clock::time_point date;
        std::optional<std::string> codec;
        bool isOpenInEditor = false;
    };

    // Replaceable parts (tests).
    struct Seams {
        Clock now;
        BirthTimeReader birthTime;
        LibrarySource documentURLs;
        // Fails the listing of the compositions folder with this text.
        std::optional<std::string> listingFailure;
        // Answers the codec probe instead of the movie writer.
        std::function<bool(const std::string& codec)> isCodecAvailable;
        // The library whose documents are re-encoded; the default center when none.
        std::shared_ptr<MediaCenter> center;
        // Runs on a document's transcoding queue once its transcoders have started.
        std::function<void(const std::shared_ptr<persist::Document>&)> transcodersDidStart;
    };

    static std::shared_ptr<OptimizeLibraryCommand> make();

    // Seconds from now to a package's birth below which the package counts as
    // leftover (born more than a minute ago).
    double createdSafeInterval = -60.0;

    void execute() override;
    void setSeams(Seams seams);

    // The rest of `text` after `prefix`, or none when it does not start with it.
    static std::optional<std::string> dropping(std::string_view text, std::string_view prefix);
    // ProRes 4444 1, ProRes 422 2, H.264 3, HEVC 4, others none.
    static std::optional<int> level(const std::string& codec);
    // Whether an entry should be re-encoded into `target`: none without a model, or
    // while an editor shows its document, or for codecs without a level.
    static std::optional<bool> needsOptimize(const Snapshot& entry, const std::string& target, std::chrono::system_clock::time_point now);
    // "hvc1", else "avc1", whichever the movie writer can encode at 3840×2160; none
    // when neither.
    std::optional<std::string> targetCodec() const;

    // statx's birth time of `path` itself (a symlink is not followed).
    static std::optional<std::chrono::system_clock::time_point> birthTime(const std::filesystem::path& path);

private:
    OptimizeLibraryCommand();
    void removeStaleFrames(const std::vector<std::optional<std::string>>& documentURLs);
    void removeLeftoverCompositions(const std::filesystem::path& folder, const std::vector<std::optional<std::string>>& documentURLs);
    void reencodeDocuments(const std::string& codec);

    Seams m_seams;
};

}
