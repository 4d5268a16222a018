#include "Platform/Graphics/CIImage.hpp"

#include "Platform/Graphics/Image.hpp"
#include "Platform/Media/PixelBuffer.hpp"

namespace platform::graphics {

void CIImage::Layers::push_back(const Layer& layer)
{
    if (m_spill.empty() && m_size < inlineCapacity) {
        m_inline[m_size++] = layer;
        return;
    }
    if (m_spill.empty()) {
        m_spill.reserve(m_size * 2);
        for (std::size_t i = 0; i < m_size; ++i) {
            m_spill.push_back(std::move(m_inline[i]));
            m_inline[i] = {};
        }
    }
    m_spill.push_back(layer);
    ++m_size;
}

Rect CIImage::Layer::sourceExtent() const
{
    if (pixelBuffer)
        return Rect::make(0, 0, pixelBuffer->width(), pixelBuffer->height());
    if (image)
        return Rect::make(0, 0, image->width(), image->height());
    if (color)
        return Rect::infinite();
    return Rect::null();
}

Rect CIImage::Layer::extent() const
{
    Rect source = sourceExtent();
    Rect result = source.isInfinite() ? source : transform.apply(source);
    if (crop)
        result = result.intersection(*crop);
    return result;
}

CIImage CIImage::withPixelBuffer(std::shared_ptr<media::PixelBuffer> buffer)
{
    CIImage result;
    if (!buffer)
        return result;
    result.m_layers.push_back({std::move(buffer), nullptr, std::nullopt, {}, std::nullopt, Sampling::linear, std::nullopt});
    result.m_isOriginal = true;
    return result;
}

CIImage CIImage::withPixelBuffer(std::shared_ptr<media::PixelBuffer> buffer, const PixelBoxes& content)
{
    CIImage result;
    if (!buffer)
        return result;
    result.m_layers.push_back({std::move(buffer), nullptr, std::nullopt, {}, std::nullopt, Sampling::linear, content});
    // Still the buffer untouched: the boxes only say where its pixels show.
    result.m_isOriginal = true;
    return result;
}

CIImage CIImage::withImage(std::shared_ptr<const Image> image)
{
    CIImage result;
    if (!image || image->isEmpty())
        return result;
    result.m_layers.push_back({nullptr, std::move(image), std::nullopt, {}, std::nullopt, Sampling::linear, std::nullopt});
    result.m_isOriginal = true;
    return result;
}

CIImage CIImage::withColor(Color color)
{
    CIImage result;
    result.m_layers.push_back({nullptr, nullptr, color, {}, std::nullopt, Sampling::linear, std::nullopt});
    return result;
}

Rect CIImage::extent() const
{
    Rect result = Rect::null();
    for (const auto& layer : m_layers)
        result = result.unionWith(layer.extent());
    return result;
}

CIImage CIImage::transformed(const AffineTransform& transform, bool highQualityDownsample) const
{
    CIImage result = *this;
    result.m_isOriginal = false;
    for (auto& layer : result.m_layers) {
        if (!layer.color)
            layer.transform = layer.transform.concatenating(transform);
        if (layer.crop)
            layer.crop = transform.apply(*layer.crop);
        if (highQualityDownsample && layer.sampling == Sampling::linear)
            layer.sampling = Sampling::highQualityDownsample;
    }
    return result;
}

CIImage CIImage::cropped(const Rect& rect) const
{
    CIImage result = *this;
    result.m_isOriginal = false;
    for (auto& layer : result.m_layers)
        layer.crop = layer.crop ? layer.crop->intersection(rect) : rect;
    return result;
}

CIImage CIImage::composited(const CIImage& background) const
{
    CIImage result = background;
    result.m_isOriginal = false;
    for (const auto& layer : m_layers)
        result.m_layers.push_back(layer);
    return result;
}

CIImage CIImage::samplingNearest() const
{
    CIImage result = *this;
    result.m_isOriginal = false;
    for (auto& layer : result.m_layers)
        layer.sampling = Sampling::nearest;
    return result;
}

CIImage CIImage::samplingLinear() const
{
    CIImage result = *this;
    result.m_isOriginal = false;
    for (auto& layer : result.m_layers)
        layer.sampling = Sampling::linear;
    return result;
}

std::shared_ptr<const Image> CIImage::cgImage() const
{
    return m_isOriginal && m_layers.size() == 1 ? m_layers.front().image : nullptr;
}

std::shared_ptr<media::PixelBuffer> CIImage::pixelBuffer() const
{
    return m_isOriginal && m_layers.size() == 1 ? m_layers.front().pixelBuffer : nullptr;
}

std::shared_ptr<const ColorSpace> CIImage::colorSpace() const
{
    for (const auto& layer : m_layers) {
        if (layer.image && layer.image->colorSpace())
            return layer.image->colorSpace();
        if (layer.pixelBuffer) {
            auto attachment = layer.pixelBuffer->attachment(media::kCVImageBufferCGColorSpaceKey);
            if (attachment && attachment->type() == typeid(std::shared_ptr<const ColorSpace>))
                return std::any_cast<std::shared_ptr<const ColorSpace>>(*attachment);
        }
    }
    return nullptr;
}

}
