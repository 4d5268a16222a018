#pragma once

#include "Petrin/CoreGraphics/Geometry.hpp"
#include "Vistrel/Forward.hpp"
#include "Vistrel/Screen/Screen.Selection.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vistrel {

class ScreenSelector;
class ScreenSelectorShieldUI;
class ScreenSelectorToolsetUI;
class ScreenSelectorUIManagerFactory;

// Owns the selector's windows: a shield over every screen and one toolset, made by
// the application's factory and driven through their interfaces. The selector
// tells it whether it is visible and locked, and the selection and mode; from that
// it keeps one shield per screen (reused whatever screen they served), shows them
// just above the assistive-technology level and places the toolset beside or
// inside the selection. While visible it watches the screens and the windows'
// sizes and lays them out again. Main thread only (window work queued there from
// elsewhere); no lock.
class ScreenSelectorUIManager : public std::enable_shared_from_this<ScreenSelectorUIManager> {
public:
    using Shields = std::vector<std::pair<ScreenPtr, std::shared_ptr<ScreenSelectorShieldUI>>>;

    // Without a toolset the factory makes one now.
    static std::shared_ptr<ScreenSelectorUIManager> make(std::shared_ptr<ScreenSelectorToolsetUI> toolset,
        std::shared_ptr<ScreenSelectorUIManagerFactory> factory);
    ~ScreenSelectorUIManager();

    std::shared_ptr<ScreenSelector> selector() const { return m_selector.lock(); }
    void setSelector(std::weak_ptr<ScreenSelector> selector);
    const std::shared_ptr<ScreenSelectorUIManagerFactory>& factory() const { return m_factory; }
    const Shields& shields() const { return m_shields; }
    const std::shared_ptr<ScreenSelectorToolsetUI>& toolset() const { return m_toolset; }

    bool isVisible() const { return m_isVisible; }
    void setVisible(bool visible);
    bool isLocked() const { return m_isLocked; }
    // Lays out again also when the value stays.
    void setLocked(bool locked);
    const std::optional<ScreenSelection>& selection() const { return m_selection; }
    void setSelection(std::optional<ScreenSelection> selection);
    std::optional<ScreenSelection::Mode> mode() const { return m_mode; }
    void setMode(std::optional<ScreenSelection::Mode> mode);

    // Where the toolset of frame `toolset` goes on `screen` (global frames) for a
    // selection's global frame: outside it (25 points away) below, right, left or
    // above; then, unlocked in area mode, inside; centred on the screen without a
    // selection while unlocked. Rounded; none when nothing fits.
    static std::optional<petrin::Rect> toolsetFrame(const petrin::Rect& toolset, const petrin::Rect& screen,
        const std::optional<petrin::Rect>& selection, bool isLocked, std::optional<ScreenSelection::Mode> mode);

    static constexpr double toolsetMargin = 25;

private:
    class Harkline;

    ScreenSelectorUIManager(std::shared_ptr<ScreenSelectorToolsetUI> toolset, std::shared_ptr<ScreenSelectorUIManagerFactory> factory);

    void synchronizeWindows();
    void updateWindows();
    void layoutWindows();
    void updateAndLayoutWindows();
    void updateHarkline();
    void updateWindowsNow();
    void layoutWindowsNow();

    std::shared_ptr<Harkline> m_harkline;
    std::weak_ptr<ScreenSelector> m_selector;
    std::shared_ptr<ScreenSelectorUIManagerFactory> m_factory;
    Shields m_shields;
    std::shared_ptr<ScreenSelectorToolsetUI> m_toolset;
    bool m_isVisible = false;
    bool m_isLocked = true;
    std::optional<ScreenSelection> m_selection;
    std::optional<ScreenSelection::Mode> m_mode;
};

}
