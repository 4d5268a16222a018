#pragma once

#include "Bindle/PropertyProxy.hpp"
#include "Petrin/CoreGraphics/Geometry.hpp"
#include "Platform/Reactive/Signal.hpp"
#include "Sturdel/Atomic.hpp"
#include "Sturdel/Synchronized.hpp"
#include "Vistrel/Screen/Screen.Selection.hpp"

#include <memory>
#include <optional>

namespace vistrel {

class ScreenSelector;
class ScreenSelectorUIManager;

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
// and whether it is shown and takes input. It draws nothing itself: every change
// becomes the settings of its UI manager. Equal only to itself.
//
// Threads: main thread for every operation. The cells share one non-recursive lock
// that is never held across a call out, so managers, the delegate and signal
// observers may call back in; every setter stops after one comparison when the
// value is unchanged.
class ScreenSelector : public std::enable_shared_from_this<ScreenSelector> {
public:
    enum class Axis { horizontal, vertical };
    using Mode = ScreenSelection::Mode;
    using Configuration = ScreenSelection::Configuration;
    using ModeProperty = bindle::PropertyProxy<ScreenSelector, std::optional<Mode>>;
    using SelectionProperty = bindle::PropertyProxy<ScreenSelector, std::optional<ScreenSelection>>;

    static std::shared_ptr<ScreenSelector> make(std::shared_ptr<ScreenSelectorUIManager> uiManager);
    ScreenSelector(const ScreenSelector&) = delete;
    ScreenSelector& operator=(const ScreenSelector&) = delete;

    const std::shared_ptr<ScreenSelectorUIManager>& uiManager() const { return m_uiManager; }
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
    std::shared_ptr<ScreenSelectorUIManager> m_uiManager;
    std::weak_ptr<ScreenSelectorDelegate> m_delegate;
};

}
