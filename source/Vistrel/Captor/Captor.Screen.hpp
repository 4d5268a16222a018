#pragma once

#include "Petrin/CoreGraphics/Geometry.hpp"
#include "Platform/Graphics/CIImage.hpp"
#include "Sturdel/Error.hpp"
#include "Vistrel/Forward.hpp"
#include "Vistrel/Screen/Screen.Selection.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::graphics {
class ImageContext;
struct LayerSnapshot;
}
namespace platform::media {
class PixelBuffer;
}

namespace vistrel {

class InteractionManager;
class ScreenCursor;

// What a screen capture draws.
struct ScreenCaptorCapture {
    std::int64_t rawValue = 0;
    static constexpr ScreenCaptorCapture cursor() { return {1}; }
    static constexpr ScreenCaptorCapture mouseInteractions() { return {2}; }
    static constexpr ScreenCaptorCapture keyboardInteractions() { return {4}; }
    static constexpr ScreenCaptorCapture desktopBackground() { return {8}; }
    static constexpr ScreenCaptorCapture windowShadow() { return {16}; }
    static constexpr ScreenCaptorCapture defaultCapture() { return {7}; }
    constexpr bool contains(ScreenCaptorCapture other) const { return (rawValue & other.rawValue) == other.rawValue; }
    constexpr bool containsInteractions() const { return contains(mouseInteractions()) || contains(keyboardInteractions()); }
    constexpr ScreenCaptorCapture operator|(ScreenCaptorCapture other) const { return {rawValue | other.rawValue}; }
    friend constexpr bool operator==(ScreenCaptorCapture, ScreenCaptorCapture) = default;
};

// Errors of the screen captor, numbered in this order.
class ScreenCaptorError final : public sturdel::Error {
public:
    enum class Kind {
        cannotCalculateSelectionArea,
        cannotRenderFrame,
        cannotReadPixelBuffer,
        noSelection,
        noContext,
        noPixelBufferPool,
    };
    explicit ScreenCaptorError(Kind kind) : m_kind(kind) { }
    Kind kind() const { return m_kind; }
    std::string description() const override;
    std::string domain() const override { return "ScreenCaptor.Error"; }
    std::int64_t code() const override { return std::int64_t(m_kind); }
    friend bool operator==(const ScreenCaptorError& a, const ScreenCaptorError& b) { return a.m_kind == b.m_kind; }

private:
    Kind m_kind;
};

// Where every picture of a frame comes from: the window server's picture of an
// area or of windows, the cursor, and the overlay. Rectangles are global (points,
// y up); images are in the area's pixel space, origin at its bottom-left. Called
// on the capture thread; the interaction manager may be set from another.
class ScreenCaptorSource {
public:
    using Image = platform::graphics::CIImage;

    virtual ~ScreenCaptorSource() = default;

    virtual std::shared_ptr<InteractionManager> interactionManager() const = 0;
    virtual void setInteractionManager(std::shared_ptr<InteractionManager> manager) = 0;

    virtual std::optional<Image> area(std::optional<petrin::Rect> bounds, std::optional<WindowId> window,
        std::optional<std::uint32_t> listOptions, std::optional<std::uint32_t> imageOptions)
        = 0;
    // The whole composite of the area.
    std::optional<Image> area(std::optional<petrin::Rect> bounds, std::optional<std::uint32_t> imageOptions)
    {
        return area(bounds, std::nullopt, std::nullopt, imageOptions);
    }
    virtual std::optional<Image> area(std::optional<petrin::Rect> bounds, const std::vector<WindowId>& windows,
        std::optional<std::uint32_t> options)
        = 0;
    virtual std::optional<Image> cursor(std::optional<petrin::Rect> bounds) = 0;
    // The manager's render; a throw is logged ("Failed to render the interaction
    // with error: …") and gives none.
    virtual std::optional<Image> interaction();

protected:
    // How `interaction()` asks the manager for its image.
    virtual Image renderInteraction(InteractionManager& manager);
};

// The default source: the screen utility's captures, the cursor utility's cursor
// and the manager's overlay (the manager in a cell under the source's own lock).
class ScreenCaptorDefaultSource final : public ScreenCaptorSource {
public:
    ScreenCaptorDefaultSource();
    ~ScreenCaptorDefaultSource() override;

    std::shared_ptr<InteractionManager> interactionManager() const override;
    void setInteractionManager(std::shared_ptr<InteractionManager> manager) override;
    using ScreenCaptorSource::area;
    std::optional<Image> area(std::optional<petrin::Rect> bounds, std::optional<WindowId> window,
        std::optional<std::uint32_t> listOptions, std::optional<std::uint32_t> imageOptions) override;
    std::optional<Image> area(std::optional<petrin::Rect> bounds, const std::vector<WindowId>& windows,
        std::optional<std::uint32_t> options) override;
    std::optional<Image> cursor(std::optional<petrin::Rect> bounds) override;

    // The cursor's image placed in the area's pixel space and cut to it.
    static std::optional<Image> cursorImage(const ScreenCursor& cursor, std::optional<petrin::Rect> bounds);

private:
    struct Synchronized;
    std::unique_ptr<Synchronized> m_synchronized;
};

// An overlay's render cut to the boxes its renderer drew (the frame blends those
// alone); empty when it drew nothing. Any other image as it is.
platform::graphics::CIImage overlayContent(const platform::graphics::CIImage& overlay);
// The overlay rendered from `snapshot` cut to the snapshot's content box: it is
// clear outside, so a frame blends only that box; empty when nothing is shown.
platform::graphics::CIImage overlayContent(const platform::graphics::CIImage& overlay,
    const platform::graphics::LayerSnapshot& snapshot);

// Image helpers of the frame composition (high-quality downsampling on).
platform::graphics::CIImage scaling(const platform::graphics::CIImage& image, petrin::Size factors);
platform::graphics::CIImage translating(const platform::graphics::CIImage& image, petrin::Point offset);
// Scaled uniformly to cover the target, anchored at its bottom-left corner.
platform::graphics::CIImage filling(const platform::graphics::CIImage& image, const petrin::Rect& extent);
petrin::Size divided(petrin::Size a, petrin::Size b);

// A window selection read again from the window list (none when the window has
// gone or its program closed it); an area selection as it is.
std::optional<ScreenSelection> refreshed(const ScreenSelection& selection);

// One frame as a recipe: the window server's picture of the grabbed area (the
// current top-left, the initial size), the overlay over it, the cursor on top.
// Throws ScreenCaptorError noSelection or cannotCalculateSelectionArea. Moves the
// interaction manager's offset to the grabbed area's origin.
platform::graphics::CIImage composeFrame(const std::optional<ScreenSelection>& initialSelection,
    const std::optional<ScreenSelection>& currentSelection, ScreenCaptorCapture capture, ScreenCaptorSource& source);

// Renders a composed frame into a pooled buffer in one pass (the buffer's own
// rectangle of the area's pixel space).
void renderFrame(const platform::graphics::ImageContext& context, const platform::graphics::CIImage& frame,
    platform::media::PixelBuffer& buffer);

}

#include "Media/Captor/Captor.hpp"
#include "Platform/Display/DisplayClockDriving.hpp"
#include "Platform/Media/Attributes.hpp"

#include <cstdint>
#include <functional>

namespace platform::foundation {
class OperationQueue;
class SerialQueue;
}
namespace platform::media {
class PixelBufferPool;
}

namespace vistrel {

class ScreenLink;

// Records a selected area or window: on every tick of its screen's link the frame
// is composed, rendered into a pooled buffer on the render queue (as wide as the
// configured render lanes) and delivered in tick order, as a sample stamped with
// the time since the first frame (monotonic, timescale 10^9), on the access queue
// "ScreenCaptor". A tick that finds the render queue full is dropped and logged;
// the first three ticks after a start take no frame. A frame whose render failed is
// skipped by delivery. Any thread; state changes follow the link's.
class ScreenCaptor final : public media::Captor {
public:
    using Capture = ScreenCaptorCapture;
    using Error = ScreenCaptorError;
    using Source = ScreenCaptorDefaultSource;

    struct Configuration {
        Capture capture = Capture::defaultCapture();
        std::optional<double> frameRate;
        std::optional<platform::media::Dictionary> pixelBufferAttributes;
        // Frames rendered at once, the render queue's width (none: one per processor
        // this process may use).
        std::optional<std::int64_t> renderLanes;
        // Delivered frames the consumer holds at once while it keeps up: one waiting in
        // its queue and one being converted by each encoding lane, which a movie writer
        // runs one a processor (none: one more than the render lanes).
        std::optional<std::int64_t> consumerFrames;
        // Who runs the link's ticks; by hand, the holder calls `tick` itself.
        platform::display::DisplayClockDriving clockDriving = platform::display::DisplayClockDriving::ownThread;

        // At least one.
        std::int64_t renderLaneCount() const;
        // What a steady recording holds at once, which the pool makes at the start:
        // the render lanes, the frame waiting for delivery and the consumer's.
        std::int64_t steadyFrameCount() const;
    };

    static std::shared_ptr<ScreenCaptor> make(std::optional<ScreenSelection> selection,
        std::optional<Configuration> configuration = std::nullopt);
    static std::shared_ptr<ScreenCaptor> make(std::shared_ptr<ScreenCaptorSource> source,
        std::optional<ScreenSelection> selection, std::optional<Configuration> configuration = std::nullopt);
    ~ScreenCaptor() override;

    std::string typeName() const override { return "ScreenCaptor"; }

    std::optional<ScreenSelection> selection() const;
    // The first selection's configuration is imposed on later ones; a new link only
    // when the display or its rounded refresh rate change.
    void setSelection(std::optional<ScreenSelection> selection);
    const Configuration& configuration() const { return m_configuration; }
    const std::shared_ptr<ScreenCaptorSource>& source() const { return m_source; }

    // One frame's recipe.
    platform::graphics::CIImage capture();

    // How a composed frame is drawn into its pooled buffer on the render queue
    // (`renderFrame` unless set); a throw fails that frame alone. Tests make it
    // fail, benchmarks time it. Any thread; read once per tick.
    using FrameRenderer = std::function<void(const platform::graphics::ImageContext&,
        const platform::graphics::CIImage&, platform::media::PixelBuffer&)>;
    void setFrameRenderer(FrameRenderer renderer);

    std::shared_ptr<ScreenLink> screenLink() const;
    std::shared_ptr<platform::media::PixelBufferPool> pixelBufferPool() const;
    const std::shared_ptr<platform::foundation::OperationQueue>& renderQueue() const { return m_renderQueue; }
    const std::shared_ptr<platform::foundation::SerialQueue>& accessQueue() const { return m_accessQueue; }

    // One tick at a monotonic time in nanoseconds: what the link's handler runs
    // (tests drive ticks through it). Throws what the tick's work throws.
    void tick(std::int64_t monotonicNanoseconds);

    struct Private;

protected:
    // A recorded window that closed ends the capture with `noSelection`: the
    // recording keeps what it has, nothing failed.
    bool endsOrdinarily(const std::exception_ptr& error) const override;

private:
    ScreenCaptor(std::shared_ptr<ScreenCaptorSource> source, Configuration configuration);

    void startCapturing();
    void stopCapturing();
    void createScreenLink(std::optional<bool> start);
    void destroyScreenLink(std::optional<bool> stop);
    void updateScreenLink();
    void setScreenLink(std::shared_ptr<ScreenLink> link);
    void synchronizeState(int linkState, std::exception_ptr error);
    // The screen, key and click observers on while capturing alone (key and click
    // ones only when the capture draws them).
    void updateMonitors();
    void iterate(std::int64_t now);
    // The access queue's: hands on the stored frames at the front, in tick order.
    void deliverStored();

    std::shared_ptr<ScreenCaptorSource> m_source;
    Configuration m_configuration;
    std::shared_ptr<platform::foundation::OperationQueue> m_renderQueue;
    std::shared_ptr<platform::foundation::SerialQueue> m_accessQueue;
    std::unique_ptr<Private> m_private;
};

}
