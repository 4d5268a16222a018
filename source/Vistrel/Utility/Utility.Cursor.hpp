#pragma once

#include "Petrin/CoreGraphics/Geometry.hpp"
#include "Vistrel/Forward.hpp"

#include <memory>
#include <optional>
#include <string_view>

namespace platform::graphics {
class ImageRep;
class MultiImage;
}

namespace vistrel {

// The mouse cursor to draw into one captured frame. Global coordinates (points,
// y up) unless said otherwise.
class ScreenCursor {
public:
    virtual ~ScreenCursor() = default;
    // Relative to the capture area's origin when one was given.
    virtual petrin::Rect frame() const = 0;
    // From the image's top-left, y down, already multiplied by `scale`.
    virtual petrin::Point spot() const = 0;
    virtual double scale() const = 0;
    virtual ScreenPtr screen() const = 0;
    // None when the cursor's image cannot be turned into a bitmap (logged).
    virtual CapturedImage content() const = 0;
};

// The current cursor for a capture, read from the X server. No state beyond the
// platform's cursor cache; any thread (the capture path).
class ScreenCursorUtility {
public:
    ScreenCursorUtility() = delete;

    // A bitmap cursor (the capture of a cursor window).
    class ImageCursor;
    // A cursor of an application image, its bitmap chosen for the screen's backing.
    class SystemCursor;

    // None when no screen holds the pointer, no cursor can be read, or the cursor
    // lies wholly outside the area.
    static std::shared_ptr<ScreenCursor> cursor(std::optional<petrin::Rect> bounds);
    // The user's cursor size factor. X cursor images are already drawn at the size
    // the user chose, so there is nothing to multiply: 1.0.
    static double cursorScale() { return 1.0; }

    // The frame moved to the area's origin, unclipped; none when it misses the area.
    static std::optional<petrin::Rect> bound(std::optional<petrin::Rect> bounds, const petrin::Rect& frame);
    // The representation for a pixel width (rounded up), by the fold that keeps an
    // exact width, takes the first that reaches the width after a narrower one, and
    // otherwise the strictly closer one.
    static std::shared_ptr<const platform::graphics::ImageRep> representation(
        const platform::graphics::MultiImage& image, double width);
    // The standard cursor whose 1x bitmap equals the image's, or none.
    static std::shared_ptr<const platform::graphics::MultiImage> originalCursorImage(
        const platform::graphics::MultiImage& image);

    struct NamedCursor {
        std::shared_ptr<const platform::graphics::MultiImage> image;
        petrin::Point hotSpot;
    };
    // The application's cursor images by resource name ("Cursor.Crosshair": 23×23
    // points, hot spot (11, 11)); none for an unknown name.
    static std::optional<NamedCursor> standardCursor(std::string_view name);
};

class ScreenCursorUtility::ImageCursor final : public ScreenCursor {
public:
    ImageCursor(CapturedImage image, petrin::Rect frame, petrin::Point spot, std::optional<double> scale, ScreenPtr screen)
        : m_image(std::move(image)), m_frame(frame), m_spot(spot), m_scale(scale.value_or(1.0)), m_screen(std::move(screen))
    {
    }
    const CapturedImage& image() const { return m_image; }
    petrin::Rect frame() const override { return m_frame; }
    petrin::Point spot() const override { return m_spot; }
    double scale() const override { return m_scale; }
    ScreenPtr screen() const override { return m_screen; }
    CapturedImage content() const override { return m_image; }

private:
    CapturedImage m_image;
    petrin::Rect m_frame;
    petrin::Point m_spot;
    double m_scale;
    ScreenPtr m_screen;
};

class ScreenCursorUtility::SystemCursor final : public ScreenCursor {
public:
    SystemCursor(std::shared_ptr<const platform::graphics::MultiImage> image, petrin::Rect frame, petrin::Point spot,
        std::optional<double> scale, ScreenPtr screen)
        : m_image(std::move(image)), m_frame(frame), m_spot(spot), m_scale(scale.value_or(1.0)), m_screen(std::move(screen))
    {
    }
    const std::shared_ptr<const platform::graphics::MultiImage>& image() const { return m_image; }
    petrin::Rect frame() const override { return m_frame; }
    petrin::Point spot() const override { return m_spot; }
    double scale() const override { return m_scale; }
    ScreenPtr screen() const override { return m_screen; }
    // Computed on every read.
    CapturedImage content() const override;

private:
    std::shared_ptr<const platform::graphics::MultiImage> m_image;
    petrin::Rect m_frame;
    petrin::Point m_spot;
    double m_scale;
    ScreenPtr m_screen;
};

}
