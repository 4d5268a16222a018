#include "Media/Reader/GIFAsset.hpp"

#include "Platform/Graphics/GIFSource.hpp"
#include "Platform/Graphics/ImageSource.Decoder.hpp"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace media {

using platform::graphics::GIFSource;
using platform::graphics::ImageLimits;

std::string GIFAsset::Error::description() const
{
    switch (m_kind) {
    case Kind::cannotReadImage:
        return "cannotReadImage(index: " + std::to_string(m_index) + ")";
    case Kind::cannotCreateSource:
        return "cannotCreateSource";
    case Kind::cannotReadProperties:
        return "cannotReadProperties";
    }
    return "unknown";
}

namespace {

platform::graphics::ImageData readWholeFile(const std::filesystem::path& path)
{
    // Throws the file system's own error for a missing or unreadable file.
    const auto size = std::filesystem::file_size(path);
    if (size > ImageLimits::maximumFileSize)
        throw GIFAsset::Error::cannotCreateSource();
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
        throw std::filesystem::filesystem_error("Cannot open file", path, std::make_error_code(std::errc::permission_denied));
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(std::size_t(size));
    if (size > 0 && !stream.read(reinterpret_cast<char*>(bytes->data()), std::streamsize(size)))
        throw std::filesystem::filesystem_error("Cannot read file", path, std::make_error_code(std::errc::io_error));
    return bytes;
}

}

GIFAsset::GIFAsset(std::shared_ptr<GIFSource> source, std::vector<double> imageDurations, double duration, platform::graphics::Size size)
    : m_source(std::move(source))
    , m_imageDurations(std::move(imageDurations))
    , m_imageCount(m_imageDurations.size())
    , m_duration(duration)
    , m_size(size)
{
}

std::shared_ptr<GIFAsset> GIFAsset::make(const std::filesystem::path& url)
{
    auto source = GIFSource::make(readWholeFile(url));
    if (!source || source->type() != GIFSource::gifType)
        throw Error::cannotCreateSource();

    // A GIF without images still has its logical screen, which is the size of
    // every frame it could show.
    std::optional<double> width;
    std::optional<double> height;
    if (auto properties = source->properties(0)) {
        width = properties->pixelWidth;
        height = properties->pixelHeight;
    } else if (source->count() == 0 && ImageLimits::allows(source->blocks().screenWidth, source->blocks().screenHeight)) {
        width = source->blocks().screenWidth;
        height = source->blocks().screenHeight;
    }
    const std::int64_t canvasPixels = std::int64_t(source->blocks().screenWidth) * source->blocks().screenHeight;
    if (!width || !height || canvasPixels > maximumCanvasPixels)
        throw Error::cannotReadProperties();
    const auto& blocks = source->blocks();
    // Cut before its first complete image: nothing in it can be shown.
    if (blocks.endsInsideAnImage && source->count() == 0)
        throw Error::cannotReadImage(0);

    // The image the file was cut inside counts: reading it fails instead of the GIF
    // passing for a shorter, valid one.
    const std::size_t imageCount = source->count() + (blocks.endsInsideAnImage ? 1 : 0);
    std::vector<double> durations;
    double total = 0;
    for (std::size_t index = 0; index < imageCount; ++index) {
        const double time = displayTime(*source, index);
        durations.push_back(time);
        total += time;
    }
    auto asset = std::shared_ptr<GIFAsset>(new GIFAsset(std::move(source), std::move(durations), total, {*width, *height}));
    asset->m_budgetedImageCount = std::size_t(decodedBytesBudget / std::max<std::int64_t>(1, canvasPixels * 4));
    return asset;
}

double GIFAsset::displayTime(const GIFSource& source, std::size_t index)
{
    auto properties = source.properties(index);
    if (properties && properties->gif) {
        if (properties->gif->unclampedDelayTime && *properties->gif->unclampedDelayTime > 0)
            return *properties->gif->unclampedDelayTime;
        if (properties->gif->delayTime)
            return *properties->gif->delayTime;
    }
    return 0.02;
}

platform::graphics::CIImage GIFAsset::image(std::size_t index) const
{
    if (index >= m_budgetedImageCount)
        throw Error::cannotReadImage(index);
    auto image = m_source->image(index);
    if (!image)
        throw Error::cannotReadImage(index);
    return platform::graphics::CIImage::withImage(std::move(image));
}

}
