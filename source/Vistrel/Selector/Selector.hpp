#pragma once

#include "Bindle/PropertyProxy.hpp"
#include "Petrin/CoreGraphics/Geometry.hpp"
#include "Platform/Reactive/Signal.hpp"
#include "Sturdel/Atomic.hpp"
#include "Sturdel/Synchronized.hpp"
#include "Vistrel/Screen/Screen.Selection.hpp"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::foundation {
class SerialQueue;
}

namespace vistrel {

class ScreenLink;

class ScreenSelector;
class ScreenSelectorUIManager;
class ScreenSelectorKeyboardManager;
class ScreenSelectorMouseManager;

// Keeps a selection per mode while the selector is hidden. The defaults keep nothing.
class ScreenSelectorDelegate {
public:
    virtual ~ScreenSelectorDelegate() = default;
    virtual void screenSelectorStoreSelection(ScreenSelector& selector, std::optional<ScreenSelection> selection,
        std::optional<ScreenSelection::Mode> mode);
    virtual std::optional<ScreenSelection> screenSelectorRestoreSelection(ScreenSelector& selector,
        std::optional<ScreenSelection::Mode> mode);
};

// The model of the interactive selection: mode, selection, capture configuration,
// and whether it is shown and takes input. It draws and reads nothing itself:
// every change becomes the settings of its UI manager, its keyboard and mouse
// managers, its tracker and its membership of the event manager. Equal only to itself.
//
// Threads: main thread for every operation. The cells share one non-recursive lock
// that is never held across a call out, so managers, the delegate and signal
// observers may call back in; every setter stops after one comparison when the
// value is unchanged.
class ScreenSelector : public std::enable_shared_from_this<ScreenSelector> {
public:
    enum class Axis { horizontal, vertical };
    class Tracker;
    using Mode = ScreenSelection::Mode;
    using Configuration = ScreenSelection::Configuration;
    using ModeProperty = bindle::PropertyProxy<ScreenSelector, std::optional<Mode>>;
    using SelectionProperty = bindle::PropertyProxy<ScreenSelector, std::optional<ScreenSelection>>;

    static std::shared_ptr<ScreenSelector> make(std::shared_ptr<ScreenSelectorUIManager> uiManager);
    ScreenSelector(const ScreenSelector&) = delete;
    ScreenSelector& operator=(const ScreenSelector&) = delete;

    const std::shared_ptr<ScreenSelectorUIManager>& uiManager() const { return m_uiManager; }
    const std::shared_ptr<ScreenSelectorKeyboardManager>& keyboardManager() const { return m_keyboardManager; }
    const std::shared_ptr<ScreenSelectorMouseManager>& mouseManager() const { return m_mouseManager; }
    const std::shared_ptr<Tracker>& tracker() const { return m_tracker; }
    std::shared_ptr<ScreenSelectorDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<ScreenSelectorDelegate> delegate) { m_delegate = std::move(delegate); }

    bool isVisible() const { return m_synchronized.isVisible.get(); }
    // Showing restores the selection of the mode from the delegate and enables the
    // selector; hiding hands the selection to the delegate and disables it.
    void setVisible(bool visible);
    bool isEnabled() const { return m_synchronized.isEnabled.get(); }
    void setEnabled(bool enabled);
    std::optional<Mode> mode() const { return m_synchronized.mode.get(); }
    void setMode(std::optional<Mode> mode);
    // Stored with the selector's configuration; the UI manager gets it without.
    std::optional<ScreenSelection> selection() const { return m_synchronized.selection.get(); }
    void setSelection(std::optional<ScreenSelection> selection);
    std::optional<Configuration> configuration() const { return m_synchronized.configuration.get(); }
    void setConfiguration(std::optional<Configuration> configuration);

    // An area from a rectangle local to `screen`; without a screen the rectangle is
    // global and goes to the screen it overlaps most (nothing when it overlaps none).
    void select(const petrin::Rect& frame, const ScreenPtr& screen);
    void select(const petrin::Rect& frame) { select(frame, nullptr); }
    // Area mode only. A positive amount moves right or down.
    void move(Axis along, double by);
    // Area mode only. Not centred, the top-left corner stays. Never below 1×1.
    void resize(Axis along, double by, bool centered);

    std::shared_ptr<ModeProperty> reactiveMode();
    std::shared_ptr<SelectionProperty> reactiveSelection();

private:
    explicit ScreenSelector(std::shared_ptr<ScreenSelectorUIManager> uiManager);
    void update();
    void forward(const std::optional<ScreenSelection>& selection);
    std::optional<petrin::Rect> adjustableFrame() const;

    struct Synchronized : sturdel::Synchronized<Synchronized> {
        sturdel::Atomic<bool> isVisible { false, lock() };
        sturdel::Atomic<bool> isEnabled { true, lock() };
        sturdel::Atomic<std::optional<Mode>> mode { std::nullopt, lock() };
        sturdel::Atomic<std::optional<ScreenSelection>> selection { std::nullopt, lock() };
        sturdel::Atomic<std::optional<Configuration>> configuration { std::nullopt, lock() };
    };
    struct SignalPipe {
        platform::reactive::Signal<std::optional<Mode>>::Pipe mode = platform::reactive::Signal<std::optional<Mode>>::pipe();
        platform::reactive::Signal<std::optional<ScreenSelection>>::Pipe selection
            = platform::reactive::Signal<std::optional<ScreenSelection>>::pipe();
    };

    mutable Synchronized m_synchronized;
    SignalPipe m_pipe;
    std::shared_ptr<Tracker> m_tracker;
    std::shared_ptr<ScreenSelectorKeyboardManager> m_keyboardManager;
    std::shared_ptr<ScreenSelectorMouseManager> m_mouseManager;
    std::shared_ptr<ScreenSelectorUIManager> m_uiManager;
    std::weak_ptr<ScreenSelectorDelegate> m_delegate;
};

// Keeps a window selection in step with its window: a screen link on the
// selection's screen clocks one window-list lookup a refresh on the "Tracker"
// queue, and a changed frame (or a closed window) goes back to the selector on the
// main thread. Main thread for the setters and the link; the record and the switch
// sit under one lock that the queue reads too.
class ScreenSelector::Tracker : public std::enable_shared_from_this<Tracker> {
public:
    // The window followed.
    struct Selection {
        ScreenWindow window;
        ScreenPtr screen;
        std::optional<Configuration> configuration;
        // "Selection(owner: `Name` screen: <main, x:0 y:1080 w:1920 h:1080>, scale: 2.0, config: none)".
        std::string description() const;
    };
    using WindowLookup = std::function<std::optional<ScreenWindow>(WindowId)>;

    // The lookup defaults to the window list.
    static std::shared_ptr<Tracker> make(WindowLookup lookup = nullptr);
    ~Tracker();

    std::shared_ptr<ScreenSelector> selector() const { return m_selector.lock(); }
    void setSelector(std::weak_ptr<ScreenSelector> selector) { m_selector = std::move(selector); }
    bool isEnabled() const { return m_synchronized.isEnabled.get(); }
    void setEnabled(bool enabled);
    std::optional<ScreenSelection> selection() const;
    // The same window, screen and configuration keep the link and only take the new frame.
    void setSelection(std::optional<ScreenSelection> selection);
    const std::shared_ptr<ScreenLink>& screenLink() const { return m_screenLink; }

    // Re-creates the link for the record's screen (none when disabled or without a record).
    void update();
    // One check of the window, on the tracker's queue; skipped while one still waits.
    void synchronizeSelection();

private:
    Tracker(WindowLookup lookup, bool watchesWindow);
    void check();

    struct Synchronized : sturdel::Synchronized<Synchronized> {
        sturdel::Atomic<std::optional<Selection>> selection { std::nullopt, lock() };
        sturdel::Atomic<bool> isEnabled { false, lock() };
    };

    mutable Synchronized m_synchronized;
    std::shared_ptr<ScreenLink> m_screenLink;
    std::weak_ptr<ScreenSelector> m_selector;
    std::shared_ptr<platform::foundation::SerialQueue> m_queue;
    WindowLookup m_lookup;
    // With the window list's own lookup, the link's ticks look only after the server
    // notified a change of the window (and once a second all the same).
    bool m_watchesWindow = false;
    std::atomic<bool> m_isWaiting { false };
};

}
