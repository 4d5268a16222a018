#pragma once

#include "Petrin/CoreGraphics/Geometry.hpp"
#include "Platform/UI/Window.hpp"
#include "Vistrel/Forward.hpp"
#include "Vistrel/Screen/Screen.Selection.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace vistrel {

class ScreenSelectorWindow;

// Window notifications the selector's windows post on the default notification
// center, with the window (its shared owner) as object, from the main queue.
inline constexpr std::string_view windowDidResizeNotification = "NSWindowDidResizeNotification";
// X11 without a compositor reports no occlusion; being shown or hidden is the
// change of occlusion the selector's layout cares about.
inline constexpr std::string_view windowDidChangeOcclusionStateNotification = "NSWindowDidChangeOcclusionStateNotification";
// Posted once on the default notification center when the application is about
// to quit (from QCoreApplication::aboutToQuit), on the main thread. No object.
inline constexpr std::string_view applicationWillTerminateNotification = "NSApplicationWillTerminateNotification";

// The window-server operations of the selector, each handed out as a plain
// function that calls the current platform window server (X11, or the recording
// one a test installed). Every call is a documented X11 request underneath:
// grabs for event capture, a stacking group for spaces. Any thread.
struct Secret {
    using Connection = std::uint32_t;
    using Error = std::int32_t;
    using SpaceId = std::uint64_t;

    enum class SpaceLevel : std::int64_t {
        defaultLevel = 0,
        setupAssistant = 100,
        securityAgent = 200,
        screenLock = 300,
        notificationCenterAtScreenLock = 400,
        bootProgress = 500,
        voiceOver = 600,
        shieldWindow = 700,
    };

    using MainConnectionIDFunction = Connection (*)();
    using SetBackgroundEventMaskFunction = Error (*)(Connection, std::uint64_t mask);
    using SetEventCaptureFunction = Error (*)(Connection, std::uint32_t options, std::uint64_t mask, std::int64_t mode);
    using SetConnectionPropertyFunction = Error (*)(Connection, Connection target, std::string_view key, bool value);
    using SpaceCreateFunction = SpaceId (*)(Connection, std::int64_t options);
    using SpaceSetAbsoluteLevelFunction = void (*)(Connection, SpaceId, std::int64_t level);
    using SpacesFunction = void (*)(Connection, const std::vector<SpaceId>& spaces);
    using WindowsSpacesFunction = void (*)(Connection, const std::vector<WindowId>& windows, const std::vector<SpaceId>& spaces);
    using SpaceDestroyFunction = void (*)(Connection, SpaceId);
    using RestoreCursorFunction = void (*)();

    static MainConnectionIDFunction MainConnectionID();
    static SetBackgroundEventMaskFunction SetBackgroundEventMask();
    static SetEventCaptureFunction SetEventCapture();
    static SetConnectionPropertyFunction SetConnectionProperty();
    static SpaceCreateFunction SpaceCreate();
    static SpaceSetAbsoluteLevelFunction SpaceSetAbsoluteLevel();
    static SpacesFunction ShowSpaces();
    static SpacesFunction HideSpaces();
    static WindowsSpacesFunction AddWindowsToSpaces();
    static WindowsSpacesFunction RemoveWindowsFromSpaces();
    static SpaceDestroyFunction SpaceDestroy();
    static RestoreCursorFunction RestoreCursor();

    static std::string_view kSetsCursorInBackground() { return "SetsCursorInBackground"; }
    static std::string_view preventsActivation() { return "preventsActivation"; }
    static std::string_view allowsCursorRectsWhenInactive() { return "allowsCursorRectsWhenInactive"; }
};

// A window the selector's manager drives without implementing it. Frames are
// global (points, y up). The defaults of `frame` and `level` go through the
// window and read zero without one. Main thread only.
class ScreenSelectorUI {
public:
    virtual ~ScreenSelectorUI() = default;

    virtual bool isVisible() const = 0;
    virtual void setVisible(bool visible) = 0;
    virtual std::shared_ptr<ScreenSelectorWindow> window() const = 0;

    virtual petrin::Rect frame() const;
    virtual void setFrame(const petrin::Rect& frame);
    virtual std::int64_t level() const;
    virtual void setLevel(std::int64_t level);
};

// Covers one screen and draws the selection.
class ScreenSelectorShieldUI : public ScreenSelectorUI {
public:
    virtual std::optional<ScreenSelection> selection() const = 0;
    virtual void setSelection(std::optional<ScreenSelection> selection) = 0;
    // True only while the selector is unlocked and in area mode.
    virtual bool isAdjustable() const = 0;
    virtual void setAdjustable(bool adjustable) = 0;
};

// The panel of controls placed beside or inside the selection.
class ScreenSelectorToolsetUI : public ScreenSelectorUI {
public:
    virtual std::optional<ScreenSelection::Mode> mode() const = 0;
    virtual void setMode(std::optional<ScreenSelection::Mode> mode) = 0;
    virtual std::optional<ScreenSelection> selection() const = 0;
    virtual void setSelection(std::optional<ScreenSelection> selection) = 0;
};

class ScreenSelectorUIManagerFactory {
public:
    virtual ~ScreenSelectorUIManagerFactory() = default;
    virtual std::shared_ptr<ScreenSelectorShieldUI> constructShield() = 0;
    virtual std::shared_ptr<ScreenSelectorToolsetUI> constructToolset() = 0;
};

// Markers the application's window classes adopt; the library never tests them.
class ScreenSelectorUIWindow {
public:
    virtual ~ScreenSelectorUIWindow() = default;
};
class ScreenSelectorShieldUIWindow : public ScreenSelectorUIWindow { };
class ScreenSelectorToolsetUIWindow : public ScreenSelectorUIWindow { };

// The base of the selector's shield and toolset windows: a borderless,
// override-redirect top-level window above the others that never takes the
// keyboard focus. Each showing configures it again and puts it into the one
// stacking group ("space") that all selector windows of the process share; the
// group is made with the first window shown and released after the last is
// hidden, or when the application quits. A platform window, so window controllers
// own it as any other; made through `make`, which releases it at once on the main
// thread (the space must not wait for the event loop). Main thread only.
class ScreenSelectorWindow : public platform::ui::Window {
    Q_OBJECT

public:
    template <class Made, class... Arguments>
    static std::shared_ptr<Made> make(Arguments&&... arguments)
    {
        std::shared_ptr<Made> window(new Made(std::forward<Arguments>(arguments)...), &ScreenSelectorWindow::release);
        window->adopt(window);
        return window;
    }

    ~ScreenSelectorWindow() override;

    bool canBecomeKey() const override { return false; }
    bool canBecomeMain() const override { return false; }

    // Showing is ordering in, hiding ordering out.
    void setVisible(bool visible) override;

    WindowId windowNumber() const { return m_number; }

    // Lets a field of this window be edited: the window takes the keyboard focus from the
    // server itself (no window manager sees it) until it is hidden. It never takes it
    // otherwise, so the selection's keys reach the selector.
    void takeKeyboardFocus();

    // Sets an empty input region (every pointer event reaches the windows below) or
    // the whole window; Qt's window flags stay, since changing them re-creates the
    // native window.
    bool ignoresMouseEvents() const { return m_ignoresMouseEvents; }
    void setIgnoresMouseEvents(bool ignores);

    // The stacking level within the selector's group (higher is above).
    std::int64_t level() const { return m_level; }
    void setLevel(std::int64_t level);

    // Global frame in points.
    petrin::Rect frame() const;
    void setFrame(const petrin::Rect& frame);

    // A global rectangle where the window is no window at all: what lies below shows
    // through and is what a capture reads. None: the whole window.
    const std::optional<petrin::Rect>& cutOut() const { return m_cutOut; }
    void setCutOut(std::optional<petrin::Rect> cutOut);
    // While it ignores the mouse, the window with a cut-out keeps only the one-pixel
    // ring round it: without a compositing manager a still picture of the screen
    // around a live area would go stale while the user works in it.
    bool shrinksToFrameWhileIgnoringMouse() const { return m_shrinksToFrame; }
    void setShrinksToFrameWhileIgnoringMouse(bool shrinks);

protected:
    ScreenSelectorWindow();

    Qt::WindowFlags additionalWindowFlags() const override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    static void release(ScreenSelectorWindow* window);
    void adopt(const std::shared_ptr<ScreenSelectorWindow>& self);
    void orderIn();
    void orderOut();
    void configure();
    void applyShape();
    void post(std::string_view name);

    std::weak_ptr<ScreenSelectorWindow> m_self;
    WindowId m_number = 0;
    bool m_ignoresMouseEvents = false;
    std::int64_t m_level = 0;
    std::optional<petrin::Rect> m_cutOut;
    bool m_shrinksToFrame = false;
};

}
