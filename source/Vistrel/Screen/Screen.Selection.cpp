#include "Vistrel/Screen/Screen.Selection.hpp"

#include "Vistrel/Screen/Screen.hpp"
#include "Vistrel/Utility/Utility.Screen.hpp"

#include <charconv>
#include <cmath>

namespace vistrel {

ScreenSelection ScreenSelection::withFrame(const petrin::Rect& frame, ScreenPtr screen)
{
    ScreenSelection selection(std::move(screen));
    selection.m_origin = frame.origin;
    selection.m_size = frame.size;
    return selection;
}

ScreenSelection ScreenSelection::withGlobal(const petrin::Rect& global, ScreenPtr screen)
{
    auto local = Screen::convertToLocal(screen, global);
    return withFrame(local, std::move(screen));
}

ScreenSelection ScreenSelection::withWindow(ScreenWindow window, ScreenPtr screen,
    std::optional<Configuration> configuration)
{
    ScreenSelection selection(std::move(screen));
    selection.m_window = std::move(window);
    selection.m_configuration = configuration;
    return selection;
}

void ScreenSelection::setOrigin(std::optional<petrin::Point> origin)
{
    bool differs = origin && origin != m_origin;
    m_origin = origin;
    if (differs)
        setWindow(std::nullopt);
}

void ScreenSelection::setSize(std::optional<petrin::Size> size)
{
    bool differs = size && size != m_size;
    m_size = size;
    if (differs)
        setWindow(std::nullopt);
}

void ScreenSelection::setWindow(std::optional<ScreenWindow> window)
{
    bool differs = window && window != m_window;
    m_window = std::move(window);
    if (differs) {
        setOrigin(std::nullopt);
        setSize(std::nullopt);
    }
}

ScreenSelection ScreenSelection::configure(std::optional<Configuration> configuration) const
{
    auto copy = *this;
    copy.m_configuration = configuration;
    return copy;
}

std::optional<petrin::Rect> ScreenSelection::Frame::local() const
{
    const auto& s = m_selection;
    if (s.m_origin && s.m_size)
        return petrin::Rect {*s.m_origin, *s.m_size};
    if (s.m_window) {
        double margin = s.m_configuration && s.m_configuration->contains(Configuration::shadow()) ? shadowMargin : 0;
        const auto& f = s.m_window->frame;
        petrin::Rect grown {{f.origin.x - margin, f.origin.y - margin},
            {f.size.width + 2 * margin, f.size.height + 2 * margin}};
        return Screen::convertToLocal(s.m_screen, grown);
    }
    return std::nullopt;
}

std::optional<petrin::Rect> ScreenSelection::Frame::global() const
{
    auto local = this->local();
    if (!local)
        return std::nullopt;
    return Screen::convertToGlobal(m_selection.m_screen, *local);
}

namespace {

void appendNumber(std::string& text, double value)
{
    double truncated = std::trunc(value);
    char buffer[32];
    std::to_chars_result result;
    if (std::isfinite(truncated) && std::fabs(truncated) < 9.2e18)
        result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(truncated));
    else
        result = std::to_chars(buffer, buffer + sizeof buffer, value);
    text.append(buffer, result.ptr);
}

void appendRect(std::string& text, const petrin::Rect& rect)
{
    text += "x:";
    appendNumber(text, rect.minX());
    text += " y:";
    appendNumber(text, rect.maxY());
    text += " w:";
    appendNumber(text, rect.width());
    text += " h:";
    appendNumber(text, rect.height());
}

// The shortest text that reads back as the same value; a whole number keeps ".0".
std::string shortest(double value)
{
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

}

std::string ScreenSelection::description() const
{
    std::string text = "ScreenSelection(mode: ";
    if (m_window) {
        text += "window, owner: ";
        text += m_window->owner.name ? "`" + *m_window->owner.name + "`" : std::string("nil");
    } else {
        text += "area";
    }
    text += ", frame: <";
    if (auto global = frame().global())
        appendRect(text, ScreenUtility::normalize(*global));
    else
        text += "nil";
    text += ">, screen: <";
    auto main = Screen::main();
    text += main && main == m_screen ? "main" : "non-main";
    text += ", ";
    appendRect(text, Screen::frame(m_screen));
    text += ">, scale: ";
    text += shortest(Screen::backingScaleFactor(m_screen));
    text += ", config: ";
    text += m_configuration && m_configuration->contains(Configuration::shadow()) ? "shadow" : "none";
    text += ")";
    return text;
}

bool operator==(const ScreenSelection& a, const ScreenSelection& b)
{
    // Exact comparisons: a NaN coordinate is never equal.
    if (a.m_origin.has_value() != b.m_origin.has_value())
        return false;
    if (a.m_origin && !(a.m_origin->x == b.m_origin->x && a.m_origin->y == b.m_origin->y))
        return false;
    if (a.m_size.has_value() != b.m_size.has_value())
        return false;
    if (a.m_size && !(a.m_size->width == b.m_size->width && a.m_size->height == b.m_size->height))
        return false;
    if (a.m_window != b.m_window)
        return false;
    if (Screen::id(a.m_screen) != Screen::id(b.m_screen))
        return false;
    return Screen::frame(a.m_screen) == Screen::frame(b.m_screen);
}

}
