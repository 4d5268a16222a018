#pragma once

#include "Platform/Graphics/Geometry.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::display {

// Posted on the default notification center, on the main thread, whenever the X
// server reports a change of its screens (RandR), after the screen objects have
// taken their new frames. No object.
inline constexpr std::string_view screenParametersDidChangeNotification
    = "NSApplicationDidChangeScreenParametersNotification";

using ScreenId = std::uint32_t;

// The FNV-1a hash of a monitor's name, never 0 (0 means "no screen" to callers).
ScreenId screenIdForName(std::string_view name);

// What a screen source knows of one monitor.
struct ScreenGeometry {
    ScreenId id = 0;
    std::string name;
    // In the X root window's space: origin at the root's top-left, y down.
    graphics::Rect rootFrame;
    double backingScaleFactor = 1.0;
    // dotClock / (hTotal × vTotal) of the monitor's mode; 0 when the mode does not
    // say (Xvfb); absent when the monitor has no mode at all.
    std::optional<double> refreshRate;
    bool isPrimary = false;
    friend bool operator==(const ScreenGeometry&, const ScreenGeometry&) = default;
};

class ScreenSource;

// One monitor. There is one object per id for as long as the monitor exists; its
// frames change in place when the arrangement changes, so holders see the new
// values at once. Readable from any thread.
class Screen {
public:
    ScreenId id() const { return m_id; }
    std::string name() const;
    // In global coordinates: points, origin at the bottom-left of the main screen, y up.
    graphics::Rect frame() const;
    graphics::Rect rootFrame() const;
    double backingScaleFactor() const;
    std::optional<double> refreshRate() const;
    bool isPrimary() const;

private:
    friend class ScreenSource;
    explicit Screen(ScreenId id) : m_id(id) { }

    const ScreenId m_id;
    mutable std::mutex m_mutex;
    ScreenGeometry m_geometry;
    graphics::Rect m_frame;
};

// The list of monitors and where the pointer is. `current()` is the X server's
// (RandR 1.5 monitors, re-read on RandR notifications that a connection of its own
// reads on the main thread) unless a test installed another. Any thread.
class ScreenSource : public std::enable_shared_from_this<ScreenSource> {
public:
    static std::shared_ptr<ScreenSource> current();
    // Replaces the source for the whole process (tests); none goes back to the X one.
    static void setCurrent(std::shared_ptr<ScreenSource> source);

    virtual ~ScreenSource() = default;

    using ScreenList = std::vector<std::shared_ptr<Screen>>;
    // In the source's order; the objects stay the same while their ids do.
    ScreenList screens() const;
    // The same list, shared as last published (a new one comes with each change of
    // the screens): reading it allocates nothing, so per-frame callers use this one.
    std::shared_ptr<const ScreenList> screenList() const;
    // The primary monitor, else the first; none without monitors.
    std::shared_ptr<Screen> mainScreen() const;
    // The main screen's frame in root space, kept from the last update (no round trip).
    graphics::Rect mainRootFrame() const;

    // The pointer in root space; absent when it cannot be read.
    virtual std::optional<graphics::Point> pointerRootLocation() const = 0;

protected:
    ScreenSource() = default;
    // Takes a new list: known ids keep their objects and take the new values.
    // Returns whether anything changed.
    bool publish(const std::vector<ScreenGeometry>& geometries);
    static void postChange();

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<const ScreenList> m_screens = std::make_shared<const ScreenList>();
    graphics::Rect m_mainRootFrame;
};

// Monitors given by the test, in global coordinates; the main screen's root origin
// is the root's origin.
class FakeScreenSource final : public ScreenSource {
public:
    struct Monitor {
        std::string name;
        graphics::Rect frame;
        double backingScaleFactor = 1.0;
        std::optional<double> refreshRate = 60.0;
        bool isPrimary = false;
    };

    static std::shared_ptr<FakeScreenSource> make(const std::vector<Monitor>& monitors = {});

    // Updates the list; posts the screen-parameters notification on the calling
    // thread when `notify` is set.
    void setMonitors(const std::vector<Monitor>& monitors, bool notify = true);
    // In global coordinates.
    void setPointerLocation(std::optional<graphics::Point> location);
    std::optional<graphics::Point> pointerRootLocation() const override;

private:
    FakeScreenSource() = default;
    mutable std::mutex m_pointerMutex;
    std::optional<graphics::Point> m_pointer;
};

}
