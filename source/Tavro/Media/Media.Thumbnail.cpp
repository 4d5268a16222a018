#include "Tavro/Media/Media.Thumbnail.hpp"

#include "Internal/Extension/Image.hpp"
#include "Internal/Extension/Path.hpp"
#include "Internal/Log/Logger.hpp"
#include "Platform/Graphics/AssetImageGenerator.hpp"
#include "Platform/Graphics/Image.hpp"
#include "Platform/Graphics/ImageRep.hpp"
#include "Platform/Graphics/MultiImage.hpp"
#include "Platform/Media/Asset.hpp"
#include "Platform/Media/MediaTime.hpp"

#include <atomic>
#include <future>
#include <optional>
#include <string>

namespace tavro {

using ImagePtr = std::shared_ptr<platform::graphics::MultiImage>;

ImagePtr movieFirstFrame(const std::filesystem::path& url)
{
    try {
        auto generator = platform::graphics::AssetImageGenerator::make(platform::media::URLAsset::make(url));
        auto answer = std::make_shared<std::promise<std::shared_ptr<const platform::graphics::Image>>>();
        auto answered = std::make_shared<std::atomic<bool>>(false);
        auto image = answer->get_future();
        generator->generateImagesAsynchronously({ platform::media::MediaTime::zero() },
            [answer, answered](platform::media::MediaTime, std::shared_ptr<const platform::graphics::Image> image, platform::media::MediaTime,
                platform::graphics::AssetImageGenerator::Result result, std::optional<std::string>) {
                if (answered->exchange(true))
                    return;
                answer->set_value(result == platform::graphics::AssetImageGenerator::Result::succeeded ? std::move(image) : nullptr);
            });
        auto pixels = image.get();
        if (!pixels || pixels->isEmpty())
            return nullptr;
        return internal::NSImage::make({ platform::graphics::ImageRep::withImage(pixels) });
    } catch (const std::exception& error) {
        internal::Logger::defaultInstance()->logWarning(
            [&] { return "Failed to read the first frame of " + internal::abbreviatedPath(url) + ": " + error.what(); });
        return nullptr;
    }
}

ImagePtr thumbnailOf(const ImagePtr& preview)
{
    if (!preview)
        return nullptr;
    auto filled = internal::NSImage::filling(*preview, petrin::Size { 256, 256 });
    if (!filled)
        return nullptr;
    auto pixels = filled->cgImage();
    return pixels && !pixels->isEmpty() ? filled : nullptr;
}

}
