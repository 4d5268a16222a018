#pragma once

#include "Bindle/Autodisposable.hpp"
#include "Platform/Reactive/Signal.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace vistrel {

class ScreenSelector;

// The selectors that are shown and enabled. While there is one, the window-server
// connection takes the keyboard and the pointer (through `Secret`), so the selector
// gets the input also while another program is active; with the last one gone,
// all of it is released. While on, every event the application receives from the
// window system re-arms the capture; while another program holds a grab, the
// retries (each a wait for the server) come at most every `retryInterval`. A
// failing call is logged once for each time the capture is switched on; a capture
// refused while another grab is held is only noted, and is an error only when it was
// never had by the time the capture is switched off.
// Keys still reach the selector through the global monitor while the keyboard is
// grabbed: XInput2 raw events are not stopped by grabs.
//
// Threads: main thread (selectors register from their updates); the set and the
// subscription each sit behind a lock of their own for single reads and writes.
class ScreenSelectorEventManager {
public:
    using SelectorPtr = std::shared_ptr<ScreenSelector>;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::milliseconds retryInterval {250};

    static std::shared_ptr<ScreenSelectorEventManager> defaultInstance();
    // A fresh manager (tests, which may give it a clock); the application uses the
    // default one, on the steady clock.
    static std::shared_ptr<ScreenSelectorEventManager> make(Clock clock = nullptr);

    // Members by identity, held strongly.
    std::vector<SelectorPtr> selectors() const;
    // Configures the connection when the members changed.
    void setSelectors(std::vector<SelectorPtr> selectors);
    bool contains(const SelectorPtr& selector) const;
    void insert(const SelectorPtr& selector);
    void remove(const SelectorPtr& selector);

    // One value (the Qt event type) for each event the application receives from
    // the window system, sent where it is dispatched (the main thread).
    static platform::reactive::Signal<int> didSendEvent();

private:
    struct Errors;

    explicit ScreenSelectorEventManager(Clock clock) : m_clock(std::move(clock)) { }
    void configure(bool on);

    Clock m_clock;

    mutable std::mutex m_selectorsMutex;
    std::vector<SelectorPtr> m_selectors;
    mutable std::mutex m_harklineMutex;
    bindle::AutodisposablePtr m_harkline;
    // The results of the calls since the capture was switched on.
    std::shared_ptr<Errors> m_errors;
};

}
