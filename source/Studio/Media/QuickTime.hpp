#pragma once

#include "Studio/Studio/Audiovisual.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace platform::foundation {
class Operation;
class OperationQueue;
}
namespace platform::media {
class AssetTrack;
class URLAsset;
}

namespace studio {

// The frame source of one movie file: its duration, its size in points with the
// pixel density its writer stored, the exact decoded frame at any time (as 32BGRA,
// turned by the track's matrix), and previews through an image generator.
//
// Frame fetches run one at a time on the image queue, which waits until the
// movie's decoder has opened (or failed to); previews run on a background queue.
// Any thread.
class QuickTime final : public AssetProvider {
public:
    static std::shared_ptr<QuickTime> make(std::filesystem::path url);
    ~QuickTime() override;

    const std::filesystem::path& url() const;
    std::shared_ptr<platform::media::Asset> asset() const override;

    double duration() const override;
    Size size() const override;
    // Answers with the requested time, on the thread that ends the fetch.
    void image(double time, ImageCompletion completion) override;
    std::shared_ptr<AudiovisualPreviewRequest> requestPreviewAt(std::vector<double> times, std::optional<petrin::Size> maximumSize) override;
    bool queue(const std::shared_ptr<AudiovisualPreviewRequest>& request) override;

    // For tests: frames decoded and seeks made so far by the frame fetches.
    std::int64_t decodedFrameCount() const;
    std::int64_t seekCount() const;
    // For tests: holds the image generation of previews requested from now on.
    void setPreviewGenerationHeldBack(bool held);

    struct Shared;

private:
    QuickTime() = default;
    class ImageOperation;
    class PreviewRequest;

    std::shared_ptr<Shared> m_state;
    std::shared_ptr<platform::foundation::Operation> m_open;
};

// "readyToPlay", "failed" or "unknown".
enum class ItemStatus { unknown, readyToPlay, failed };
std::string description(ItemStatus status);

// The density a track's metadata gives, when its item is present and sound.
std::optional<double> pixelDensity(const platform::media::AssetTrack& track);

}
