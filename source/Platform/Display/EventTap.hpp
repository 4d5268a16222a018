#pragma once

#include "Platform/Display/Event.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace platform::display {

// A system-wide event tap: sees events at a chosen point of the event stream and
// may pass, replace or swallow each one. X11 offers no such hook to ordinary
// clients (only grabs, which would take the input away from every other
// program), so creation is refused here and callers take the refusal path.
class EventTap {
public:
    enum class Location : std::uint32_t { hid = 0, session = 1, annotatedSession = 2 };
    enum class Placement : std::uint32_t { headInsert = 0, tailAppend = 1 };
    enum class Options : std::uint32_t { defaultTap = 0, listenOnly = 1 };
    using Handler = std::function<std::optional<Event>(const Event&)>;

    // Always absent on X11.
    static std::unique_ptr<EventTap> create(Location location, Placement placement, Options options,
        std::uint64_t mask, Handler handler);

    virtual ~EventTap() = default;
    virtual bool isEnabled() const = 0;
    virtual void setEnabled(bool enabled) = 0;
};

}
