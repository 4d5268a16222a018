#pragma once

#include "Studio/Renderer/RendererCache.hpp"

#include "Sturdel/Error.hpp"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace studio {

// Rendered frames kept as TIFF files ("<frame>.tiff", 8-bit RGBA, LZW) in a folder,
// with freshly written renders served from memory until their file exists.
//
// Any thread. `frames`, the buffer and the per-frame generations share one plain
// lock; reads load files on the calling thread, writes run on the shared thread
// pool. Clearing a frame discards its buffered render and the result of any write
// still in flight for it.
class RendererFileCache final : public RendererCache {
public:
    class Error final : public sturdel::Error {
    public:
        explicit Error(std::string reason) : m_reason(std::move(reason)) { }
        std::string description() const override { return m_reason; }
        std::string domain() const override { return "RendererFileCacheErrorDomain"; }
        std::int64_t code() const override { return 1; }

    private:
        std::string m_reason;
    };

    // The folder, or a new one named by a UUID in the private temporary folder; an
    // existing folder is used as it is. Throws `Error` naming the path when the
    // folder cannot be made or the path is no folder.
    static std::shared_ptr<RendererFileCache> make(std::optional<std::filesystem::path> url = std::nullopt, bool autoclean = false);
    ~RendererFileCache() override;

    const std::filesystem::path& url() const { return m_url; }
    bool autoclean() const { return m_autoclean; }
    std::set<std::int64_t> frames() const;
    // Frames whose render is buffered (its file being written).
    std::set<std::int64_t> bufferedFrames() const;

    bool contains(std::int64_t frame) const override;
    std::shared_ptr<Composition::Render> read(std::int64_t frame) override;
    void write(std::shared_ptr<Composition::Render> render, std::int64_t frame) override;
    void clear(std::int64_t frame) override;
    void clearAll() override;

    // Blocks until every write started so far has ended (tests, shutdown).
    void waitForWrites() const;

    struct Core;

private:
    RendererFileCache(std::filesystem::path url, bool autoclean);

    const std::filesystem::path m_url;
    const bool m_autoclean;
    // Shared with the write tasks, which may outlive the cache.
    const std::shared_ptr<Core> m_core;
};

}
