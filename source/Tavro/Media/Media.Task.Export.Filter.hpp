#pragma once

#include "Persist/Setting/Setting.hpp"
#include "Platform/Graphics/CIImage.hpp"
#include "Platform/Graphics/Geometry.hpp"
#include "Platform/Media/PixelFormat.hpp"
#include "Platform/UI/Image.hpp"
#include "Sturdel/Error.hpp"

#include <memory>
#include <optional>
#include <string>

namespace platform::graphics {
class ImageContext;
}
namespace platform::media {
class PixelBuffer;
class PixelBufferPool;
class SampleBuffer;
}

// The export's per-frame filter: where a resized frame lands, the watermark badge,
// and the filter that applies both to every frame of one pass. Private to the export.
namespace tavro::exportFilter {

// The move onto the layout's bounds; none when its origin is exactly (0, 0).
std::optional<platform::graphics::AffineTransform> translation(const persist::Setting::Resize::Layout& layout);

// The scale from a frame of `size` pixels onto the layout's bounds (their absolute
// sides); none when both factors are exactly 1.
std::optional<platform::graphics::AffineTransform> scale(const persist::Setting::Resize::Layout& layout, petrin::Size size);

// The layout of frames of `size` pixels under `resize`, in whole pixels: a fractional
// canvas (scale mode) is rounded half away from zero, at least one pixel a side, and
// bounds that covered it follow; none when the frames keep their size.
std::optional<persist::Setting::Resize::Layout> layout(const persist::Setting::Resize& resize, petrin::Size size,
    std::optional<double> pixelDensity);

// The badge of `image` at `pixelDensity` (none: 1): a bitmap of the image's point
// size times the density with fractions dropped, sRGB and premultiplied, holding a
// capsule of grey (white level 0.334) at opacity 0.9 with the image tinted white over
// it, drawn from the representation that best fits that pixel size. Its lower-left
// corner at (0, 0); none when there is no bitmap or no picture.
std::optional<platform::graphics::CIImage> watermark(const platform::ui::Image& image, std::optional<double> pixelDensity);

// Resizes the frames of one pass to the export size and lays the badge over them.
// Made from the pass's first frame, whose size, pixel format and attachments every
// later frame shares. Frames that need no change leave untouched, as the same
// objects (decoded pictures among them, which nothing is drawn on); a badge alone is drawn into the frame's own buffer over its rectangle
// only; a resize renders into a new buffer of the canvas size from the filter's pool.
//
// Threads: one at a time (the pass's serial queue); it takes no lock.
class Filter {
public:
    class Error final : public sturdel::Error {
    public:
        enum class Kind {
            // The sample holds no pixel buffer.
            missingImageBuffer,
            // The filter has no rendering context.
            missingContext,
            // The filter has a layout but no pool.
            missingPixelBufferPool,
            // A frame's size or pixel format differs from the pass's first frame, or a
            // decoded picture would be drawn on.
            mismatchedFrame,
        };

        static Error missingImageBuffer() { return Error(Kind::missingImageBuffer); }
        static Error missingContext() { return Error(Kind::missingContext); }
        static Error missingPixelBufferPool() { return Error(Kind::missingPixelBufferPool); }
        static Error mismatchedFrame(std::string detail) { return Error(Kind::mismatchedFrame, std::move(detail)); }

        Kind kind() const { return m_kind; }
        std::string description() const override;
        std::string domain() const override { return "Tavro.MediaExportTask.Filter.Error"; }
        std::int64_t code() const override { return std::int64_t(m_kind); }

        // By case alone.
        friend bool operator==(const Error& a, const Error& b) { return a.m_kind == b.m_kind; }

    private:
        explicit Error(Kind kind, std::string detail = {}) : m_kind(kind), m_detail(std::move(detail)) { }
        Kind m_kind;
        std::string m_detail;
    };

    using SamplePtr = std::shared_ptr<platform::media::SampleBuffer>;

    // Throws `missingImageBuffer` when `first` holds no pixel buffer, and the pool's
    // error when one cannot be made for the canvas.
    Filter(const platform::media::SampleBuffer& first, const std::optional<persist::Setting::Resize>& size,
        std::optional<double> pixelDensity, const std::optional<platform::ui::Image>& watermarkImage);
    ~Filter();
    Filter(const Filter&) = delete;
    Filter& operator=(const Filter&) = delete;

    // The sample to write: `sample` itself, or a new one at its presentation time.
    SamplePtr process(const SamplePtr& sample);

    // How frames are resized; none when they keep their size. A canvas of fractional
    // pixels (scale mode) is rounded half away from zero, at least one pixel a side,
    // and its bounds follow it.
    const std::optional<persist::Setting::Resize::Layout>& layout() const { return m_layout; }
    // Made only when there is a layout or a watermark image.
    const std::shared_ptr<platform::graphics::ImageContext>& context() const { return m_context; }
    // Of the canvas size (the frame's without a layout), the source's pixel format and
    // attachments; only with a layout or a watermark.
    const std::shared_ptr<platform::media::PixelBufferPool>& pixelBufferPool() const { return m_pixelBufferPool; }
    // The badge, already moved to its place in the frame.
    const std::optional<platform::graphics::CIImage>& watermark() const { return m_watermark; }

    struct Scaler;

private:
    void checkShape(const platform::media::PixelBuffer& buffer) const;
    SamplePtr resize(const SamplePtr& sample, const std::shared_ptr<platform::media::PixelBuffer>& buffer);

    std::optional<persist::Setting::Resize::Layout> m_layout;
    std::shared_ptr<platform::graphics::ImageContext> m_context;
    std::shared_ptr<platform::media::PixelBufferPool> m_pixelBufferPool;
    std::optional<platform::graphics::CIImage> m_watermark;

    int m_width = 0;
    int m_height = 0;
    platform::media::FourCharCode m_pixelFormat = 0;
    // With a shrinking or growing layout of a 32-bit frame: one scaler made for the
    // pass, its own buffer of the scaled frame, and the recipe over that buffer
    // (placed on the bounds, the badge over it) made once.
    std::unique_ptr<Scaler> m_scaler;
    platform::graphics::CIImage m_scaledRecipe;
};

// What one pass's transcoder shares between its set-up, the watermark hand-over and
// its filter closure: the watermark decision (the first delivery wins) and the filter
// made from the pass's first frame. Used by one thread at a time: the hand-over runs
// on the set-up's thread before the transcoder starts, or on the pass's queue.
class Pass {
public:
    Pass(std::optional<persist::Setting::Resize> size, std::optional<double> pixelDensity)
        : m_size(std::move(size))
        , m_pixelDensity(pixelDensity)
    {
    }

    bool delivered() const { return m_delivered; }
    const std::optional<platform::ui::Image>& watermarkImage() const { return m_watermarkImage; }
    const std::unique_ptr<Filter>& filter() const { return m_filter; }

    // Keeps the first decision; later ones change nothing.
    void deliver(std::optional<platform::ui::Image> image);
    // Makes the filter from the first sample, then runs it.
    Filter::SamplePtr process(const Filter::SamplePtr& sample);

private:
    std::optional<persist::Setting::Resize> m_size;
    std::optional<double> m_pixelDensity;
    bool m_delivered = false;
    std::optional<platform::ui::Image> m_watermarkImage;
    std::unique_ptr<Filter> m_filter;
};

}
