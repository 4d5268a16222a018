#include "Media/Reader/ImageSetAsset.hpp"

#include "Platform/Graphics/Image.hpp"
#include "Platform/Graphics/ImageSource.hpp"

namespace media {

std::string ImageSetAsset::Error::description() const
{
    if (m_kind == Kind::cannotReadImage)
        return "cannotReadImage(index: " + std::to_string(m_index) + ")";
    return "cannotCreateSource";
}

ImageSetAsset::ImageSetAsset(std::vector<std::filesystem::path> urls, double imageDuration, platform::graphics::Size size)
    : m_urls(std::move(urls))
    , m_imageCount(m_urls.size())
    , m_imageDuration(imageDuration)
    , m_size(size)
{
}

std::shared_ptr<ImageSetAsset> ImageSetAsset::make(std::vector<std::filesystem::path> urls, std::optional<double> frameDuration)
{
    if (urls.empty())
        throw Error::cannotCreateSource();
    auto first = platform::graphics::ImageSource::loadImage(urls.front());
    if (!first || first->isEmpty())
        throw Error::cannotReadImage(0);
    const platform::graphics::Size size {double(first->width()), double(first->height())};
    return std::shared_ptr<ImageSetAsset>(new ImageSetAsset(std::move(urls), frameDuration.value_or(defaultFrameDuration), size));
}

platform::graphics::CIImage ImageSetAsset::image(std::size_t index) const
{
    if (index >= m_urls.size())
        throw Error::cannotReadImage(index);
    auto image = platform::graphics::ImageSource::loadImage(m_urls[index]);
    if (!image || image->isEmpty())
        throw Error::cannotReadImage(index);
    return platform::graphics::CIImage::withImage(std::move(image));
}

}
