#pragma once

#include "Harkline/Observer/Observer.hpp"

#include "Platform/Display/Event.hpp"
#include "Platform/Display/EventMonitor.hpp"
#include "Platform/Display/EventTap.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace harkline {

// Watches keyboard and mouse events through definitions of two kinds: monitors
// (local: events of this application, which a handler may swallow; global: events
// of the rest of the desktop, read only) and event taps (refused on X11, so tap
// definitions are never made there). The observer owns its definitions; each
// definition owns its handlers, so handlers capture their owners weakly.
// Main thread only (checked on entry); no lock.
class EventObserver : public AbstractObserver, public std::enable_shared_from_this<EventObserver> {
public:
    using Event = platform::display::Event;
    using EventMask = platform::display::EventMask;

    struct Handler {
        struct AppKit {
            class Definition;
        };
        struct Carbon {
            class Definition;
        };
    };
    using AppKitDefinition = Handler::AppKit::Definition;
    using CarbonDefinition = Handler::Carbon::Definition;
    using LocalHandler = std::function<std::optional<Event>(const Event&)>;
    using GlobalHandler = std::function<void(const Event&)>;
    using TapHandler = std::function<std::optional<Event>(const Event&)>;
    using TapLocation = platform::display::EventTap::Location;
    using TapPlacement = platform::display::EventTap::Placement;
    using TapOptions = platform::display::EventTap::Options;

    static std::shared_ptr<EventObserver> make(bool active = false);
    ~EventObserver() override;
    EventObserver(const EventObserver&) = delete;
    EventObserver& operator=(const EventObserver&) = delete;

    const std::vector<std::shared_ptr<AppKitDefinition>>& appKitDefinitions() const { return m_appKitDefinitions; }
    const std::vector<std::shared_ptr<CarbonDefinition>>& carbonDefinitions() const { return m_carbonDefinitions; }

    // A null definition (a tap that could not be made) leaves the observer unchanged.
    EventObserver& add(const std::shared_ptr<AppKitDefinition>& definition);
    EventObserver& add(const std::vector<std::shared_ptr<AppKitDefinition>>& definitions);
    EventObserver& add(const std::shared_ptr<CarbonDefinition>& definition);
    EventObserver& add(const std::vector<std::shared_ptr<CarbonDefinition>>& definitions);
    EventObserver& remove(const std::shared_ptr<AppKitDefinition>& definition);
    EventObserver& remove(const std::vector<std::shared_ptr<AppKitDefinition>>& definitions);
    EventObserver& remove(const std::shared_ptr<CarbonDefinition>& definition);
    EventObserver& remove(const std::vector<std::shared_ptr<CarbonDefinition>>& definitions);

    void setActive(bool active) override;
    EventObserver& activate(bool active = true);
    EventObserver& deactivate();

    // Monitor conveniences: each builds one monitor definition and adds it.
    EventObserver& add(EventMask mask, LocalHandler local, GlobalHandler global);
    // The handler's result decides locally; globally it is dropped.
    EventObserver& addFilter(EventMask mask, LocalHandler handler);
    EventObserver& add(EventMask mask, std::function<void(const Event&)> handler, bool forward = true);
    EventObserver& add(EventMask mask, std::function<void()> handler, bool forward = true);
    // Removes every monitor definition whose mask equals `mask` exactly.
    EventObserver& removeMask(EventMask mask);
    EventObserver& addLocal(EventMask mask, LocalHandler local);
    EventObserver& addLocal(EventMask mask, std::function<void(const Event&)> local, bool forward);
    EventObserver& addLocal(EventMask mask, std::function<void()> local, bool forward);
    EventObserver& addGlobal(EventMask mask, std::function<void(const Event&)> global);
    EventObserver& addGlobal(EventMask mask, std::function<void()> global);

    // Tap conveniences; absent settings mean session, head insert, active filter.
    EventObserver& addTap(std::uint64_t mask, std::optional<TapLocation> location,
        std::optional<TapPlacement> placement, std::optional<TapOptions> options, TapHandler handler);
    EventObserver& addTap(std::uint64_t mask, std::optional<TapLocation> location,
        std::optional<TapPlacement> placement, std::optional<TapOptions> options,
        std::function<void(const Event&)> handler);
    EventObserver& addTap(std::uint64_t mask, std::optional<TapLocation> location,
        std::optional<TapPlacement> placement, std::optional<TapOptions> options, std::function<void()> handler);
    // Removes every tap definition whose mask equals `mask` exactly.
    EventObserver& removeTapMask(std::uint64_t mask);

private:
    EventObserver() = default;

    std::vector<std::shared_ptr<AppKitDefinition>> m_appKitDefinitions;
    std::vector<std::shared_ptr<CarbonDefinition>> m_carbonDefinitions;
};

// One event monitor pair: a local and a global handler for the event types of
// `mask`. Inactive at creation; activating installs the monitors. Main thread only.
class EventObserver::Handler::AppKit::Definition : public ObserverHandlerDefinition,
                                                    public std::enable_shared_from_this<Definition> {
public:
    struct HandlerPair {
        GlobalHandler global;
        LocalHandler local;
    };
    struct Monitor {
        platform::display::EventMonitor::Token global;
        platform::display::EventMonitor::Token local;
    };

    static std::shared_ptr<Definition> make(EventMask mask, HandlerPair handler);
    static std::shared_ptr<Definition> make(EventMask mask, LocalHandler local, GlobalHandler global);
    static std::shared_ptr<Definition> makeFilter(EventMask mask, LocalHandler handler);
    static std::shared_ptr<Definition> make(EventMask mask, std::function<void(const Event&)> handler, bool forward);
    static std::shared_ptr<Definition> make(EventMask mask, std::function<void()> handler, bool forward);
    static std::shared_ptr<Definition> makeLocal(EventMask mask, LocalHandler local);
    static std::shared_ptr<Definition> makeLocal(EventMask mask, std::function<void(const Event&)> local, bool forward);
    static std::shared_ptr<Definition> makeLocal(EventMask mask, std::function<void()> local, bool forward);
    static std::shared_ptr<Definition> makeGlobal(EventMask mask, std::function<void(const Event&)> global);
    static std::shared_ptr<Definition> makeGlobal(EventMask mask, std::function<void()> global);

    ~Definition() override;
    Definition(const Definition&) = delete;
    Definition& operator=(const Definition&) = delete;

    EventMask mask() const { return m_mask; }
    const HandlerPair& handler() const { return m_handler; }
    const std::optional<Monitor>& monitor() const { return m_monitor; }
    bool isActive() const override { return m_isActive; }
    Definition& activate(bool active = true);
    Definition& deactivate();

private:
    Definition(EventMask mask, HandlerPair handler);

    EventMask m_mask;
    HandlerPair m_handler;
    std::optional<Monitor> m_monitor;
    bool m_isActive = false;
};

// One event tap. `make` gives nothing where taps cannot be created (always on X11).
// Main thread only.
class EventObserver::Handler::Carbon::Definition : public ObserverHandlerDefinition {
public:
    static std::shared_ptr<Definition> make(std::uint64_t mask, TapLocation location, TapPlacement placement,
        TapOptions options, TapHandler handler);
    static std::shared_ptr<Definition> make(std::uint64_t mask, std::optional<TapLocation> location,
        std::optional<TapPlacement> placement, std::optional<TapOptions> options, TapHandler handler);
    static std::shared_ptr<Definition> makeObserving(std::uint64_t mask, std::optional<TapLocation> location,
        std::optional<TapPlacement> placement, std::optional<TapOptions> options,
        std::function<void(const Event&)> handler);
    static std::shared_ptr<Definition> makeObserving(std::uint64_t mask, std::optional<TapLocation> location,
        std::optional<TapPlacement> placement, std::optional<TapOptions> options, std::function<void()> handler);

    ~Definition() override;
    Definition(const Definition&) = delete;
    Definition& operator=(const Definition&) = delete;

    std::uint64_t mask() const { return m_mask; }
    TapLocation location() const { return m_location; }
    TapPlacement placement() const { return m_placement; }
    TapOptions options() const { return m_options; }
    // The tap's live state: false after the system disabled it.
    bool isActive() const override;
    Definition& activate(bool active = true);
    Definition& deactivate();

    // The filter the tap runs: events whose type bit is outside `mask` pass unchanged.
    std::optional<Event> filter(const Event& event) const;

private:
    Definition(std::uint64_t mask, TapLocation location, TapPlacement placement, TapOptions options,
        TapHandler handler);

    std::uint64_t m_mask;
    TapLocation m_location;
    TapPlacement m_placement;
    TapOptions m_options;
    TapHandler m_handler;
    std::unique_ptr<platform::display::EventTap> m_tap;
};

}
