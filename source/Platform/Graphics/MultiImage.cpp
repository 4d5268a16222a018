#include "Platform/Graphics/MultiImage.hpp"

#include "Platform/Graphics/Image.hpp"

#include <cmath>

namespace platform::graphics {

std::shared_ptr<MultiImage> MultiImage::make(Size size)
{
    return std::shared_ptr<MultiImage>(new MultiImage(size));
}

std::shared_ptr<MultiImage> MultiImage::withDrawing(Size size, ImageRep::DrawingHandler handler)
{
    auto image = make(size);
    image->addRepresentation(ImageRep::withDrawing(size, std::move(handler)));
    return image;
}

void MultiImage::addRepresentation(std::shared_ptr<const ImageRep> representation)
{
    if (representation)
        m_representations.push_back(std::move(representation));
}

void MultiImage::addRepresentations(const std::vector<std::shared_ptr<const ImageRep>>& representations)
{
    for (const auto& representation : representations)
        addRepresentation(representation);
}

namespace {

// Better along one axis: candidate c against best b for target t.
bool betterAlong(double c, double b, double t)
{
    if (c >= t && b < t)
        return true;
    bool sameSide = (c >= t && b > t) || (c <= t && b < t);
    return sameSide && std::abs(t - c) < std::abs(t - b);
}

}

std::shared_ptr<const ImageRep> MultiImage::bestRepresentation(Size pixelSize) const
{
    if (m_representations.empty())
        return nullptr;
    double targetWidth = std::ceil(pixelSize.width);
    double targetHeight = std::ceil(pixelSize.height);
    double targetAspect = pixelSize.width / pixelSize.height;
    auto best = m_representations.front();
    for (std::size_t i = 1; i < m_representations.size(); ++i) {
        const auto& candidate = m_representations[i];
        double cw = candidate->pixelsWide();
        double ch = candidate->pixelsHigh();
        double bw = best->pixelsWide();
        double bh = best->pixelsHigh();
        double aspect = cw / ch;
        bool comparable = !std::isnan(aspect) && !std::isnan(targetAspect);
        bool betterWidth = !comparable || aspect > targetAspect || betterAlong(cw, bw, targetWidth);
        bool betterHeight = !comparable || aspect < targetAspect || betterAlong(ch, bh, targetHeight);
        if (betterWidth && betterHeight)
            best = candidate;
    }
    return best;
}

std::shared_ptr<const Image> MultiImage::cgImage(const Rect* proposedRect) const
{
    Size size = proposedRect ? Size {proposedRect->width(), proposedRect->height()} : m_size;
    auto representation = bestRepresentation(size);
    if (!representation)
        return nullptr;
    return representation->cgImage(size);
}

}
