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

// Image helpers of the frame composition (high-quality downsampling on).
platform::graphics::CIImage scaling(const platform::graphics::CIImage& image, petrin::Size factors);
platform::graphics::CIImage translating(const platform::graphics::CIImage& image, petrin::Point offset);
// Scaled uniformly to cover the target, anchored at its bottom-left corner.
platform::graphics::CIImage filling(const platform::graphics::CIImage& image, const petrin::Rect& extent);
petrin::Size divided(petrin::Size a, petrin::Size b);

// A window selection read again from the window list (none when the window has
// gone); an area selection as it is.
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
