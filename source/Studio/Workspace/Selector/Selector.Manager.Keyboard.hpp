#pragma once

#include "Studio/Workspace/Selector/Selector.hpp"

#include <memory>
#include <optional>

namespace harkline {
class EventObserver;
}

namespace studio {

// Hands the key presses of the selector's window to its delegate and consumes those
// the delegate handles; it has no keys of its own. Main thread only.
class SelectorKeyboardManager : public std::enable_shared_from_this<SelectorKeyboardManager> {
public:
    static std::shared_ptr<SelectorKeyboardManager> make();
    ~SelectorKeyboardManager();

    std::shared_ptr<Selector> selector() const { return m_selector.lock(); }
    void setSelector(std::weak_ptr<Selector> selector) { m_selector = std::move(selector); }
    bool isEnabled() const { return m_isEnabled; }
    void setEnabled(bool enabled);

    // The event when it goes on to the application, none when it is consumed.
    std::optional<platform::display::Event> handleKeyDown(const platform::display::Event& event);

private:
    SelectorKeyboardManager();

    std::shared_ptr<harkline::EventObserver> m_keyDownObserver;
    std::weak_ptr<Selector> m_selector;
    bool m_isEnabled = false;
};

}
