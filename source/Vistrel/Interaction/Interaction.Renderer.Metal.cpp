#include "Vistrel/Interaction/Interaction.Renderer.Metal.hpp"

#include "Platform/Graphics/LayerRenderer.hpp"

#include <cmath>

namespace vistrel {

std::string MetalInteractionRenderer::Error::description() const
{
    return std::string(m_kind == Kind::metal ? "metal" : "cannotRender") + "(reason: " + m_reason + ")";
}

MetalInteractionRenderer::MetalInteractionRenderer(SnapshotSource source, petrin::Size pixelBounds)
    : m_source(std::move(source))
{
    std::string failure;
    m_renderer = platform::graphics::RasterLayerRenderer::make(int(std::trunc(pixelBounds.width)),
        int(std::trunc(pixelBounds.height)), failure);
    if (!m_renderer)
        throw Error(Error::Kind::metal, failure);
}

MetalInteractionRenderer::~MetalInteractionRenderer() = default;

platform::graphics::CIImage MetalInteractionRenderer::render()
{
    auto snapshot = m_source();
    std::string failure;
    platform::graphics::PixelBoxes content;
    static const platform::graphics::LayerSnapshot nothing;
    auto buffer = m_renderer->render(snapshot ? *snapshot : nothing, content, failure);
    if (!buffer)
        throw Error(Error::Kind::cannotRender, failure);
    return platform::graphics::CIImage::withPixelBuffer(std::move(buffer), content);
}

}
