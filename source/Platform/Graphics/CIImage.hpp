#pragma once

#include "Platform/Graphics/ColorSpace.hpp"
#include "Platform/Graphics/Geometry.hpp"

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

namespace platform::media {
class PixelBuffer;
}

namespace platform::graphics {

class Image;

// A recipe for an image, not pixels: sources (a pixel buffer or an image, used
// in place without copying, or a solid colour), each with an affine transform
// and an optional crop, layered over each other. Coordinates are y-up with the
// origin at the bottom-left of a source. `ImageContext` turns a recipe into
// pixels. A plain value: cheap to copy, immutable, any thread.
//
// Transforms and crops are exact for scales and translations; for rotations a
// crop becomes the bounding box of the rotated crop.
class CIImage {
public:
    enum class Sampling {
        linear,
        nearest,
        // Linear, with an area filter first when the image shrinks.
        highQualityDownsample,
    };

    struct Layer {
        std::shared_ptr<media::PixelBuffer> pixelBuffer;
        std::shared_ptr<const Image> image;
        std::optional<Color> color;
        // Source coordinates (pixels, y-up) to image coordinates.
        AffineTransform transform;
        // In image coordinates.
        std::optional<Rect> crop;
        Sampling sampling = Sampling::linear;
        // When known: the source is clear outside these boxes of its pixels, so
        // rendering blends them alone.
        std::optional<PixelBoxes> content;

        // The source's own extent, before transform and crop.
        Rect sourceExtent() const;
        Rect extent() const;
    };

    // The layers in place up to three (a frame's picture, overlay and cursor), so
    // that copying and compositing such recipes never touches the heap; more spill
    // over to it.
    class Layers {
    public:
        static constexpr std::size_t inlineCapacity = 3;

        Layers() = default;
        Layers(const Layers&) = default;
        Layers& operator=(const Layers&) = default;
        Layers(Layers&& other) noexcept
            : m_inline(std::move(other.m_inline)), m_spill(std::move(other.m_spill)), m_size(other.m_size)
        {
            other.m_spill.clear();
            other.m_size = 0;
        }
        Layers& operator=(Layers&& other) noexcept
        {
            if (this != &other) {
                m_inline = std::move(other.m_inline);
                m_spill = std::move(other.m_spill);
                m_size = other.m_size;
                other.m_spill.clear();
                other.m_size = 0;
            }
            return *this;
        }

        std::size_t size() const { return m_size; }
        bool empty() const { return m_size == 0; }
        const Layer* begin() const { return m_spill.empty() ? m_inline.data() : m_spill.data(); }
        const Layer* end() const { return begin() + m_size; }
        Layer* begin() { return m_spill.empty() ? m_inline.data() : m_spill.data(); }
        Layer* end() { return begin() + m_size; }
        const Layer& front() const { return *begin(); }
        const Layer& operator[](std::size_t index) const { return begin()[index]; }
        void push_back(const Layer& layer);

    private:
        std::array<Layer, inlineCapacity> m_inline;
        std::vector<Layer> m_spill;
        std::size_t m_size = 0;
    };

    // The empty recipe: no extent, renders transparent.
    CIImage() = default;
    // Over the buffer's pixels, which are read when rendered; the colour space
    // is the buffer's colour-space attachment, if any.
    static CIImage withPixelBuffer(std::shared_ptr<media::PixelBuffer> buffer);
    // The same, for a buffer known to be clear outside `content`.
    static CIImage withPixelBuffer(std::shared_ptr<media::PixelBuffer> buffer, const PixelBoxes& content);
    static CIImage withImage(std::shared_ptr<const Image> image);
    // An unbounded area of one colour.
    static CIImage withColor(Color color);

    bool isEmpty() const { return m_layers.empty(); }
    Rect extent() const;

    // The recipe with `transform` applied after everything so far.
    CIImage transformed(const AffineTransform& transform, bool highQualityDownsample = false) const;
    // The recipe cut to `rect` (image coordinates).
    CIImage cropped(const Rect& rect) const;
    // This recipe drawn over `background`.
    CIImage composited(const CIImage& background) const;
    CIImage samplingNearest() const;
    CIImage samplingLinear() const;

    // The source image, only while the recipe is that image untouched.
    std::shared_ptr<const Image> cgImage() const;
    // The source pixel buffer, only while the recipe is that buffer untouched.
    std::shared_ptr<media::PixelBuffer> pixelBuffer() const;
    // The colour space of the first source that has one.
    std::shared_ptr<const ColorSpace> colorSpace() const;

    const Layers& layers() const { return m_layers; }

private:
    Layers m_layers;
    bool m_isOriginal = false;
};

}
