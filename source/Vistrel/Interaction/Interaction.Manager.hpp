#pragma once

#include "Petrin/CoreGraphics/Geometry.hpp"
#include "Platform/Graphics/CIImage.hpp"
#include "Platform/Graphics/LayerSnapshot.hpp"
#include "Vistrel/Interaction/Interaction.Timers.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace platform::display {
struct Event;
}

namespace vistrel {

class InteractionView;

// Turns the overlay's published snapshot into an image. The output size is fixed
// when a renderer is made (the bounds truncated to whole pixels). Each call gives
// an image over a pooled buffer of its own. `render` on any thread, one call at a
// time; throws the renderer's error.
class InteractionRenderer {
public:
    using SnapshotSource = std::function<std::shared_ptr<const platform::graphics::LayerSnapshot>()>;
    virtual ~InteractionRenderer() = default;
    virtual platform::graphics::CIImage render() = 0;
};

// The click and keystroke overlay of one capture, as one image per frame. The view
// tree lives on the main thread: events arrive there, and each time the main loop
// is about to wait the tree is laid out and, when it shows something, published as
// an immutable snapshot that `render()` draws on the capture thread. A manager
// released off the main thread hands its widgets to the main queue.
class InteractionManager : public std::enable_shared_from_this<InteractionManager> {
public:
    // "Metal" is the raster renderer here; OpenGL is real OpenGL.
    enum class Renderer { metal, openGL };
    static constexpr Renderer defaultRenderer = Renderer::metal;

    // Main thread. Throws the renderer's error when it cannot be made.
    static std::shared_ptr<InteractionManager> make(std::optional<petrin::Point> offset, petrin::Size size,
        std::optional<double> scale = std::nullopt, std::optional<Renderer> renderer = std::nullopt,
        std::shared_ptr<InteractionTimers> timers = nullptr);
    static std::shared_ptr<InteractionManager> make(const petrin::Rect& frame, std::optional<double> scaleFactor);
    ~InteractionManager();

    // Main thread.
    void handle(const platform::display::Event& event);
    // Any thread; never an empty image without a throw.
    platform::graphics::CIImage render();

    // The captured area's origin in global coordinates; the frame composition moves
    // it with the area on the capture thread, `handle` reads it on the main thread.
    petrin::Point offset() const;
    void setOffset(petrin::Point offset);
    petrin::Size size() const { return m_size; }
    double scale() const { return m_scale; }
    // The root's pixel size: size × scale.
    petrin::Size pixelSize() const { return m_size * m_scale; }

    // The last published snapshot (tests read it too).
    std::shared_ptr<const platform::graphics::LayerSnapshot> snapshot() const;
    // Main thread: the run-loop step, also callable directly.
    void step();
    InteractionView& view() { return *m_view; }

private:
    InteractionManager(petrin::Size size, double scale);

    struct State;
    std::unique_ptr<State> m_state;
    InteractionView* m_view = nullptr;
    std::unique_ptr<InteractionRenderer> m_renderer;
    petrin::Size m_size;
    double m_scale;
};

}
