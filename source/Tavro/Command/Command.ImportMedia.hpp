#pragma once

#include "Tavro/Command/Command.hpp"
#include "Tavro/Media/Media.Center.hpp"

#include "Platform/Foundation/FileLock.hpp"
#include "Sturdel/Atomic.hpp"
#include "Sturdel/Error.hpp"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform::foundation {
class OperationQueue;
class SerialQueue;
}

namespace tavro {

// Brings files into the library: a set of still images becomes one animation, every
// movie or GIF an item of its own. Each source gets a thumbnail and a provider that
// makes its movie in the temporary folder; the items process at once and join the
// media center in one batch. The files are never changed: a shared advisory lock on
// each holds them from the command's creation until its source's provider ends.
//
// `execute()` on the main thread, which it blocks while the previews are read, in
// parallel across sources. The locks are guarded for the providers' threads.
class ImportMediaCommand final : public Command {
public:
    class Error final : public sturdel::Error {
    public:
        enum class Kind { cannotReadFile, cannotReadPreview };
        static Error cannotReadFile() { return Error(Kind::cannotReadFile); }
        static Error cannotReadPreview() { return Error(Kind::cannotReadPreview); }
        Kind kind() const { return m_kind; }
        std::string description() const override;
        std::string domain() const override { return "Tavro.ImportMediaCommand.Error"; }
        std::int64_t code() const override { return std::int64_t(m_kind); }
        friend bool operator==(const Error& a, const Error& b) { return a.m_kind == b.m_kind; }

    private:
        explicit Error(Kind kind) : m_kind(kind) { }
        Kind m_kind;
    };

    // What one item is made from: one movie or GIF, or still images as the frames of
    // one animation, in order.
    class Source {
    public:
        enum class Kind { url, urls };
        static Source url(std::filesystem::path url) { return Source(Kind::url, { std::move(url) }); }
        static Source urls(std::vector<std::filesystem::path> urls) { return Source(Kind::urls, std::move(urls)); }

        Kind kind() const { return m_kind; }
        const std::vector<std::filesystem::path>& urls() const { return m_urls; }
        // `urls("~/a.png", "~/b.png")`, the home folder written as "~".
        std::string description() const;
        friend bool operator==(const Source&, const Source&) = default;

    private:
        Source(Kind kind, std::vector<std::filesystem::path> urls) : m_kind(kind), m_urls(std::move(urls)) { }
        Kind m_kind;
        std::vector<std::filesystem::path> m_urls;
    };

    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // Locks the files at once. `center` (none: the default one) receives the items.
    static std::shared_ptr<ImportMediaCommand> make(std::vector<std::filesystem::path> urls, std::shared_ptr<MediaCenter> center = nullptr);
    ~ImportMediaCommand() override;

    const std::vector<std::filesystem::path>& urls() const { return m_urls; }

    // One shared lock per listed URL (a URL listed twice is locked twice); failures
    // are ignored. Any thread.
    void lockFiles(const std::vector<std::filesystem::path>& urls);
    // Drops one lock per listed URL, where one is held. Any thread.
    void unlockFiles(const std::vector<std::filesystem::path>& urls);

    // Main thread; returns once every source has its item or its error.
    void execute() override;

    // The run's date (tests fix it).
    void setClock(Clock clock) { m_clock = std::move(clock); }

    // The file name's extension is a still-image type's: an image, not a GIF.
    static bool isStaticImage(const std::filesystem::path& url);
    // One image set when every URL is a still image, else one source per URL.
    static std::vector<Source> sources(const std::vector<std::filesystem::path>& urls);

    // Where the previews are read: user-initiated, one operation per processor.
    static const std::shared_ptr<platform::foundation::OperationQueue>& sourceQueue();
    // Where every import's provider works, one after another.
    static const std::shared_ptr<platform::foundation::SerialQueue>& providerQueue();

private:
    struct Run;

    ImportMediaCommand(std::vector<std::filesystem::path> urls, std::shared_ptr<MediaCenter> center);
    void importSource(const Source& source, std::size_t index, Run& run);
    std::shared_ptr<MediaCenter> center() const;

    const std::vector<std::filesystem::path> m_urls;
    const std::shared_ptr<MediaCenter> m_center;
    Clock m_clock;
    sturdel::Atomic<std::multimap<std::filesystem::path, std::shared_ptr<platform::foundation::FileLock>>> m_locks;
};

}
