#include "Persist/Model/Media.hpp"

#include "Persist/Model/Sharing.hpp"
#include "Platform/Graphics/ImageDestination.hpp"
#include "Platform/Graphics/ImageSource.hpp"

namespace persist {

std::optional<VideoCodecType> Media::codec() const
{
    auto raw = codecRaw();
    if (!raw)
        return std::nullopt;
    return VideoCodecType { *raw };
}

void Media::setCodec(const std::optional<VideoCodecType>& codec)
{
    setCodecRaw(codec ? std::optional<std::string>(codec->rawValue) : std::nullopt);
}

std::shared_ptr<const platform::graphics::Image> Media::image() const
{
    auto bytes = imageData();
    if (!bytes || bytes->empty())
        return nullptr;
    return platform::graphics::ImageSource::loadImage(std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes)));
}

void Media::setImage(const std::shared_ptr<const platform::graphics::Image>& image)
{
    auto tiff = image ? platform::graphics::ImageDestination::tiffData(*image) : std::nullopt;
    if (!tiff) {
        setImageData(std::nullopt);
        return;
    }
    setImageData(platform::store::Blob(tiff->begin(), tiff->end()));
}

std::vector<std::shared_ptr<Sharing>> Media::sharings() const
{
    return relatedMany<Sharing>("sharings");
}

}
