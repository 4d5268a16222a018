#pragma once

#include "Petrin/CoreGraphics/Geometry.hpp"
#include "Vistrel/Forward.hpp"
#include "Vistrel/Screen/Screen.Window.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace vistrel {

// What is to be recorded: an area of one screen (origin and size, screen-local) or
// one window (its window-list entry, global), with an optional configuration. A
// value; the setters keep the two kinds apart (a new origin or size drops the
// window, a new window drops the area), the factories do not. Any thread; the
// frames read the screen's current frame each time.
class ScreenSelection {
public:
    enum class Mode { area, window };

    struct Configuration {
        std::int64_t rawValue = 0;
        static constexpr Configuration shadow() { return {1}; }
        constexpr bool contains(Configuration other) const { return (rawValue & other.rawValue) == other.rawValue; }
        constexpr Configuration operator|(Configuration other) const { return {rawValue | other.rawValue}; }
        friend constexpr bool operator==(Configuration, Configuration) = default;
    };

    // Margin round a window selection with the shadow option, in points.
    static constexpr double shadowMargin = 50;

    class Frame;

    // An area, the rectangle taken as given (screen-local).
    static ScreenSelection withFrame(const petrin::Rect& frame, ScreenPtr screen);
    static ScreenSelection withLocal(const petrin::Rect& local, ScreenPtr screen) { return withFrame(local, std::move(screen)); }
    // An area from a global rectangle, moved into the screen.
    static ScreenSelection withGlobal(const petrin::Rect& global, ScreenPtr screen);
    static ScreenSelection withWindow(ScreenWindow window, ScreenPtr screen,
        std::optional<Configuration> configuration = std::nullopt);
    static ScreenSelection from(const ScreenSelection& selection, Configuration configuration)
    {
        return selection.configure(configuration);
    }

    const ScreenPtr& screen() const { return m_screen; }
    const std::optional<petrin::Point>& origin() const { return m_origin; }
    const std::optional<petrin::Size>& size() const { return m_size; }
    const std::optional<ScreenWindow>& window() const { return m_window; }
    const std::optional<Configuration>& configuration() const { return m_configuration; }

    void setScreen(ScreenPtr screen) { m_screen = std::move(screen); }
    void setOrigin(std::optional<petrin::Point> origin);
    void setSize(std::optional<petrin::Size> size);
    void setWindow(std::optional<ScreenWindow> window);
    void setConfiguration(std::optional<Configuration> configuration) { m_configuration = configuration; }

    [[nodiscard]] ScreenSelection configure(std::optional<Configuration> configuration) const;

    Mode mode() const { return m_window ? Mode::window : Mode::area; }
    Frame frame() const;
    std::string description() const;

    // Configuration takes no part; screens compare by id and current frame.
    friend bool operator==(const ScreenSelection& a, const ScreenSelection& b);

private:
    explicit ScreenSelection(ScreenPtr screen) : m_screen(std::move(screen)) { }

    ScreenPtr m_screen;
    std::optional<petrin::Point> m_origin;
    std::optional<petrin::Size> m_size;
    std::optional<ScreenWindow> m_window;
    std::optional<Configuration> m_configuration;
};

class ScreenSelection::Frame {
public:
    explicit Frame(ScreenSelection selection) : m_selection(std::move(selection)) { }
    const ScreenSelection& selection() const { return m_selection; }
    void setSelection(ScreenSelection selection) { m_selection = std::move(selection); }
    std::optional<petrin::Rect> local() const;
    std::optional<petrin::Rect> global() const;

private:
    ScreenSelection m_selection;
};

inline ScreenSelection::Frame ScreenSelection::frame() const
{
    return Frame(*this);
}

}
