#pragma once

#include "Media/Provider/Provider.hpp"
#include "Media/Transcoder/Transcoder.hpp"

#include "Bindle/Autodisposable.hpp"
#include "Platform/Graphics/Geometry.hpp"

#include <filesystem>
#include <memory>
#include <mutex>

namespace media {

class Queue;
class Reader;

// Imports a GIF or a set of images by transcoding the reader's frames into an HEVC
// QuickTime movie at `url`. Progress runs from 0 to 0.6. Cancelling stops the
// transcode at once; clean-up removes the movie.
//
// Threads: as `Provider`; the transcode runs on the given queue and reports from
// the transcoder's threads. Reports are sent without any lock of the importer held,
// so observers may call `cancel()`.
class ReaderImporterProvider final : public URLProvider {
public:
    // Throws the movie writer's errors unchanged (no encoder at that size, a refused destination).
    static std::shared_ptr<ReaderImporterProvider> make(std::shared_ptr<Reader> reader, platform::graphics::Size size,
        std::filesystem::path destination, std::shared_ptr<Queue> queue = nullptr);

    std::string typeName() const override { return "ReaderImporterProvider"; }
    const std::shared_ptr<Reader>& reader() const { return m_reader; }
    platform::graphics::Size size() const { return m_size; }
    const std::shared_ptr<Queue>& queue() const { return m_queue; }
    const std::shared_ptr<Transcoder>& transcoder() const { return m_transcoder; }

private:
    ReaderImporterProvider(std::shared_ptr<Reader> reader, platform::graphics::Size size, std::filesystem::path destination,
        std::shared_ptr<Queue> queue, std::shared_ptr<Transcoder> transcoder);

    void startProviding();
    void cancelProviding();
    void transcoderEnded(Transcoder::State state);

    std::mutex m_mutex;
    bindle::AutodisposablePtr m_harkline;
    const std::shared_ptr<Reader> m_reader;
    const platform::graphics::Size m_size;
    const std::shared_ptr<Queue> m_queue;
    const std::shared_ptr<Transcoder> m_transcoder;
};

}
