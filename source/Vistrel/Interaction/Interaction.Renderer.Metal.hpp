#pragma once

#include "Sturdel/Error.hpp"
#include "Vistrel/Interaction/Interaction.Manager.hpp"

#include <memory>
#include <string>

namespace platform::graphics {
class RasterLayerRenderer;
}

namespace vistrel {

// The "Metal" renderer: a raster renderer (QPainter) drawing the snapshot into a
// pooled 'BGRA' buffer of the root's pixel size, truncated to whole pixels.
class MetalInteractionRenderer final : public InteractionRenderer {
public:
    class Error final : public sturdel::Error {
    public:
        enum class Kind { metal, cannotRender };
        Error(Kind kind, std::string reason) : m_kind(kind), m_reason(std::move(reason)) { }
        Kind kind() const { return m_kind; }
        const std::string& reason() const { return m_reason; }
        std::string description() const override;
        std::string domain() const override { return "MetalInteractionRenderer.Error"; }
        std::int64_t code() const override { return std::int64_t(m_kind); }

    private:
        Kind m_kind;
        std::string m_reason;
    };

    // Throws `metal` when no buffer pool can be made for the size.
    MetalInteractionRenderer(SnapshotSource source, petrin::Size pixelBounds);
    ~MetalInteractionRenderer() override;
    // Throws `cannotRender` when the pool gives no buffer.
    platform::graphics::CIImage render() override;

private:
    SnapshotSource m_source;
    std::unique_ptr<platform::graphics::RasterLayerRenderer> m_renderer;
};

}
