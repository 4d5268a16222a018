#pragma once

#include "Platform/Graphics/CIImage.hpp"
#include "Platform/Graphics/Geometry.hpp"
#include "Platform/Media/Asset.hpp"
#include "Platform/Media/MediaTime.hpp"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::foundation {
class SerialQueue;
}

namespace platform::graphics {

class Image;

// The picture of a movie frame in y-up image space, turned by the track's matrix
// (given in the file's y-down space) and moved so that its extent starts at (0, 0).
CIImage orientedByTrackTransform(const CIImage& image, const media::TrackTransform& transform);

// Stills of a movie's first video track at exact times: generated one time after
// another on the generator's own serial queue with a decoder of its own, one
// answer per time. Zero tolerances are the only ones kept: every frame is exact.
//
// Any thread; settings are read when a generation starts, under the generator's mutex.
class AssetImageGenerator : public std::enable_shared_from_this<AssetImageGenerator> {
public:
    enum class Result { succeeded, failed, cancelled };
    // Requested time, image (none unless succeeded), actual time, result, error text.
    using Handler = std::function<void(media::MediaTime requested, std::shared_ptr<const Image> image, media::MediaTime actual,
        Result result, std::optional<std::string> error)>;

    static std::shared_ptr<AssetImageGenerator> make(std::shared_ptr<media::Asset> asset);
    ~AssetImageGenerator();

    const std::shared_ptr<media::Asset>& asset() const { return m_asset; }

    // Fit, never enlarge, high-quality downsampling. None: the frame's own size.
    void setMaximumSize(std::optional<Size> size);
    void setAppliesPreferredTrackTransform(bool applies);

    void generateImagesAsynchronously(std::vector<media::MediaTime> times, Handler handler);
    // Every time not answered yet is answered cancelled.
    void cancelAllImageGeneration();

    // Test hook: while held, generation waits before each time (a cancel ends it).
    void setHeldBack(bool held);

private:
    explicit AssetImageGenerator(std::shared_ptr<media::Asset> asset);
    void generate(std::vector<media::MediaTime> times, const Handler& handler, std::uint64_t generation);

    struct Decoding;

    const std::shared_ptr<media::Asset> m_asset;
    std::shared_ptr<foundation::SerialQueue> m_queue;
    std::mutex m_mutex;
    std::condition_variable m_released;
    std::optional<Size> m_maximumSize;
    bool m_appliesPreferredTrackTransform = false;
    bool m_isHeldBack = false;
    std::uint64_t m_generation = 0;
    // Used on the queue only.
    std::shared_ptr<Decoding> m_decoding;
};

}
