#pragma once

#include "Media/Provider/Provider.hpp"

#include <filesystem>
#include <memory>
#include <mutex>

namespace media {

class Queue;

// Imports a movie by copying it unchanged to `url`, once it is known to be a movie
// the platform can read. Never overwrites: an existing destination fails the import.
//
// Threads: as `Provider`; the check and the copy run on the given queue (a serial
// queue of its own when none is given). Reports are decided under the importer's
// lock and sent after it is released, so observers may call `cancel()`.
class VideoImporterProvider final : public URLProvider {
public:
    class Error final : public sturdel::Error {
    public:
        enum class Kind { cannotCreateAVAsset };
        static Error cannotCreateAVAsset() { return Error(); }
        Kind kind() const { return Kind::cannotCreateAVAsset; }
        std::string description() const override { return "cannotCreateAVAsset"; }
        std::string domain() const override { return "Media.VideoImporterProvider.Error"; }
        std::int64_t code() const override { return 0; }
    };

    static std::shared_ptr<VideoImporterProvider> make(std::filesystem::path source, std::filesystem::path destination,
        std::shared_ptr<Queue> queue = nullptr);

    std::string typeName() const override { return "VideoImporterProvider"; }
    const std::filesystem::path& sourceURL() const { return m_sourceURL; }
    const std::shared_ptr<Queue>& queue() const { return m_queue; }

private:
    VideoImporterProvider(std::filesystem::path source, std::filesystem::path destination, std::shared_ptr<Queue> queue)
        : URLProvider(std::move(destination), Mediator::make()), m_sourceURL(std::move(source)), m_queue(std::move(queue)) { }

    void startProviding();
    void cancelProviding();
    void copy();

    const std::filesystem::path m_sourceURL;
    const std::shared_ptr<Queue> m_queue;
    std::mutex m_mutex;
    // Under m_mutex.
    bool m_cancelled = false;
    bool m_copied = false;
};

}
