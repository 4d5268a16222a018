#include "Platform/Graphics/ImageSource.hpp"

#include "Platform/Graphics/Image.hpp"

namespace platform::graphics {

std::shared_ptr<const Image> ImageSource::loadImage(const std::filesystem::path& path)
{
    auto data = readImageFile(path);
    if (!data)
        return nullptr;
    return loadImage(std::move(*data));
}

std::shared_ptr<const Image> ImageSource::loadImage(ImageData data)
{
    static constexpr ImageDecoder::Whitelist whitelist {
        .forcedFormat = nullptr,
        .formats = "png_pipe,jpeg_pipe,bmp_pipe,tiff_pipe,webp_pipe,gif",
        .codecs = "png,mjpeg,bmp,tiff,webp,gif",
    };
    auto decoder = ImageDecoder::open(std::move(data), whitelist);
    if (!decoder)
        return nullptr;
    return decoder->nextImage();
}

}
