#pragma once

#include "Platform/UI/Forward.hpp"
#include "Platform/UI/Responder.hpp"

#include <QAction>
#include <QColor>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <memory>
#include <utility>
#include <vector>

class QMenuBar;
class QPropertyAnimation;
class QToolBar;
class QUndoStack;

namespace platform::display {
struct Event;
}

namespace platform::ui {

// AppKit's raw values, so stored masks and frame arithmetic carry over unchanged.
namespace styleMask {
inline constexpr unsigned borderless = 0;
inline constexpr unsigned titled = 1;
inline constexpr unsigned closable = 2;
inline constexpr unsigned miniaturizable = 4;
inline constexpr unsigned resizable = 8;
// Kept in the mask only: the window manager draws the title bar and the toolbar strip
// sits inside the window whatever this bit says.
inline constexpr unsigned unifiedTitleAndToolbar = 0x1000;
inline constexpr unsigned fullScreen = 0x4000;
inline constexpr unsigned fullSizeContentView = 0x8000;
}

enum class WindowLevel { normal, floating };
enum class WindowTitleVisibility { visible, hidden };
enum class ChildOrdering { below = -1, above = 1 };
enum class WindowOrderingMode { below = -1, out = 0, above = 1 };

struct WindowDelegate {
    virtual ~WindowDelegate() = default;
    virtual bool windowShouldClose(Window&) { return true; }
    virtual void windowWillClose(Window&) { }
    virtual void windowDidBecomeKey(Window&) { }
    virtual void windowDidResignKey(Window&) { }
    virtual void windowDidResize(Window&) { }
    virtual void windowDidMove(Window&) { }
    virtual QRect willPositionSheet(Window&, Window& /*sheet*/, QRect proposed) { return proposed; }
    // The undo stack the window lends the views inside it (a document window answers
    // its document's); none lets the window use its own.
    virtual QUndoStack* windowWillReturnUndoStack(Window&) { return nullptr; }
};

// A top-level widget with AppKit's window model. Frames are in X root coordinates
// (origin top-left, y down) and views are flipped. Held by shared_ptr (the controller
// or owner keeps it; Application only watches); its deleter calls deleteLater. The
// window's notifications go to the default NotificationCenter with the window's own
// shared_ptr as object; "NSWindowDidUpdateNotification" follows every show, hide,
// miniaturise and restore. Main thread only.
class Window : public QWidget, public Responder {
    Q_OBJECT
    Q_PROPERTY(bool isVisible READ isVisible NOTIFY isVisibleChanged)
    Q_PROPERTY(bool isKeyWindow READ isKeyWindow NOTIFY isKeyWindowChanged)
    Q_PROPERTY(bool isMiniaturized READ isMiniaturized NOTIFY isMiniaturizedChanged)

public:
    static constexpr int titleBarHeight = 22;
    // Qt's actions; the responder's action map is filled through Responder::addAction.
    using QWidget::addAction;

    template<class T = Window, class... Arguments>
    static std::shared_ptr<T> make(QRect contentRect, unsigned style, Arguments&&... arguments)
    {
        std::shared_ptr<T> window(new T(std::forward<Arguments>(arguments)...), [](T* made) { made->deleteLater(); });
        window->setUp(window, contentRect, style);
        return window;
    }
    ~Window() override;

    static QRect frameRect(QRect contentRect, unsigned style);
    std::shared_ptr<Window> shared() const { return m_self.lock(); }
    unsigned styleMask() const { return m_style; }
    void setStyleMask(unsigned style);

    virtual QWidget* titlebarContainerView() const { return nullptr; }
    virtual QWidget* titlebarView() const { return nullptr; }

    // Shown and not minimised (Qt counts a minimised widget visible).
    bool isVisible() const;
    // Every showing and hiding passes through order(), so a subclass sees each one
    // before the content view controller's appearance hooks run. `relativeTo` is kept
    // for AppKit's signature: windows are ordered against all others.
    virtual void order(WindowOrderingMode mode, int relativeTo);
    void orderFront(QObject* sender);
    void orderBack(QObject* sender);
    void orderOut(QObject* sender);
    void makeKeyAndOrderFront(QObject* sender);
    // Nothing is restored between launches on Linux: the calls are only counted.
    virtual void invalidateRestorableState() { ++m_restorableStateInvalidations; }
    int restorableStateInvalidations() const { return m_restorableStateInvalidations; }
    // Sizes the window so its content view (below any menu bar and toolbar) gets `size`.
    void setContentSize(QSize size);
    // Shown as a fixed strip across the top of the window, above the content view.
    std::shared_ptr<Toolbar> toolbar() const { return m_toolbar; }
    void setToolbar(std::shared_ptr<Toolbar> toolbar);
    // The strip showing the toolbar, null without one.
    QToolBar* toolbarView() const { return m_toolbarView; }
    // Posts the will-close notification, orders out and sends closeCalls.
    virtual void close();
    void performClose(QObject* sender);
    bool isKeyWindow() const;
    virtual bool canBecomeKey() const { return true; }
    virtual bool canBecomeMain() const { return true; }
    void miniaturize(QObject* sender);
    bool isMiniaturized() const;
    // Not drawn on screen: hidden, minimised or not exposed.
    bool isOccluded() const;

    WindowLevel level() const { return m_level; }
    void setLevel(WindowLevel level);
    // AppKit's raw collection behaviour (WindowCollectionBehavior.hpp): joining all
    // spaces makes the window sticky on every desktop, transient and ignoresCycle keep
    // it out of taskbars and pagers. Written on the X window now and at every later
    // show; a bit taken away later is not undone.
    unsigned collectionBehavior() const { return m_collectionBehavior; }
    void setCollectionBehavior(unsigned mask);
    // The window manager draws the title bar, and taskbars and pagers name the window
    // by it: the title goes to the window manager whatever its visibility, which is
    // kept only.
    QString title() const { return m_title; }
    void setTitle(QString title);
    WindowTitleVisibility titleVisibility() const { return m_titleVisibility; }
    void setTitleVisibility(WindowTitleVisibility visibility);
    // Kept only: the window manager draws the title bar.
    bool titlebarAppearsTransparent() const { return m_titlebarAppearsTransparent; }
    void setTitlebarAppearsTransparent(bool transparent) { m_titlebarAppearsTransparent = transparent; }
    // Centred horizontally on the primary screen's available area, a third of the free
    // height above the window and two thirds below; nothing without a screen.
    void center();
    // Centres the frame on `reference`'s frame when that is shown, else on the
    // available area of the screen holding the pointer; the frame, title bar included,
    // is kept inside that screen's available area. Placed again once the window
    // manager has framed the window, when the real frame is known.
    void centerOver(const Window* reference);
    bool isMovableByWindowBackground() const { return m_movableByBackground; }
    void setMovableByWindowBackground(bool movable) { m_movableByBackground = movable; }
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(QColor color);

    // With a name, the frame is kept in the standard user defaults under
    // "NSWindow Frame <name>" as "x y w h sx sy sw sh" (the window's frame, then its
    // screen's, root coordinates): restored when the name is set, saved after moves and
    // resizes (at most one write per half second) and at close. A name another live
    // window holds is refused (false): that window alone restores and saves it.
    QString frameAutosaveName() const { return m_frameAutosaveName; }
    bool setFrameAutosaveName(QString name);
    // Places the window at the frame saved under `name`; a frame on no screen now is
    // moved onto the nearest one. False when nothing usable is saved.
    bool setFrameUsingName(const QString& name);
    void saveFrame(const QString& name) const;
    static void removeFrame(const QString& name);
    // The frame (root coordinates, title bar included) and its change: at once, or
    // animated through the geometry over animationResizeTime(frame) seconds.
    // `display` is kept for AppKit's signature: Qt repaints what changed anyway.
    QRect frame() const { return frameRect(geometry(), m_style); }
    void setFrame(QRect frame, bool display, bool animate);
    // The time an animated change to `newFrame` takes: 0.2 s per 150 pixels of the
    // larger of the width and the height change.
    virtual double animationResizeTime(QRect newFrame) const;
    // Sees every animated frame change of this window (window, target frame, seconds), as
    // tests do; none by default.
    using FrameAnimationHook = std::function<void(Window&, QRect, double)>;
    void setFrameAnimationHook(FrameAnimationHook hook) { m_frameAnimationHook = std::move(hook); }
    static QRect contentRect(QRect frameRect, unsigned style);
    // Asks `widget`, when it owns cursor rectangles, for them again.
    void invalidateCursorRects(QWidget* widget);

    // Shows the application's main menu as a menu bar at the top of this window (the
    // content view below it), its submenus in order, following every later main menu and
    // every submenu added to or removed from it. Off by default.
    bool showsMainMenu() const { return m_showsMainMenu; }
    void setShowsMainMenu(bool shows);
    // The bar while one is shown, else null.
    QMenuBar* mainMenuBar() const { return m_mainMenuBar; }
    // Whether the main menu's key equivalents act while this window is key: in a window
    // that shows the menu, and in every titled window that can become key (the library,
    // preferences, dialogs and panels), as the menu bar of a desktop answers in all of an
    // application's windows. Borderless windows (the selector's, anchors) never take them.
    bool answersMainMenuKeyEquivalents() const;

    QWidget* contentView() const { return m_contentView; }
    void setContentView(QWidget* view);
    std::shared_ptr<ViewController> contentViewController() const { return m_contentViewController; }
    void setContentViewController(std::shared_ptr<ViewController> controller);
    std::shared_ptr<WindowController> windowController() const { return m_windowController.lock(); }
    std::shared_ptr<WindowDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<WindowDelegate> delegate) { m_delegate = std::move(delegate); }

    // The delegate's stack, else one the window makes on first use and owns. The window
    // answers "undo:" and "redo:" with it and validates their menu items: enabled when
    // there is something to undo (redo), titled "Undo <text>" ("Redo <text>"), or
    // "Undo" ("Redo") when the command has no text.
    QUndoStack* undoStack();
    std::optional<bool> validate(QObject* item) override;

    QWidget* firstResponder() const;
    // Null makes the window itself the first responder. False when it cannot take focus.
    bool makeFirstResponder(QWidget* responder);
    // Where the pointer is, in window coordinates: from the window's pointer source, or
    // the real pointer without one.
    QPoint mouseLocationOutsideOfEventStream() const;
    // Answers where the pointer is, in root coordinates, for this window alone (tests
    // stand in for the pointer this way); none reads the real one.
    using PointerSource = std::function<QPoint()>;
    void setPointerSource(PointerSource source) { m_pointerSource = std::move(source); }
    double backingScaleFactor() const { return devicePixelRatioF(); }

    virtual void addChildWindow(const std::shared_ptr<Window>& child, ChildOrdering ordering);
    void removeChildWindow(const std::shared_ptr<Window>& child);
    std::vector<std::shared_ptr<Window>> childWindows() const;
    std::shared_ptr<Window> parentWindow() const { return m_parentWindow.lock(); }

    // A window-modal top-level, transient for this window, at the rect the delegate
    // approves (centred on the content, top at its top edge). The completion runs
    // once, with the code given to endSheet. The parent posts
    // "NSWindowWillBeginSheetNotification" before the sheet shows and
    // "NSWindowDidEndSheetNotification" after the completion has run.
    void beginSheet(const std::shared_ptr<Window>& sheet, std::function<void(int)> completion);
    void endSheet(const std::shared_ptr<Window>& sheet, int code);
    std::shared_ptr<Window> attachedSheet() const { return m_attachedSheet; }
    std::shared_ptr<Window> sheetParent() const { return m_sheetParent.lock(); }

Q_SIGNALS:
    void isVisibleChanged();
    void isKeyWindowChanged();
    void isMiniaturizedChanged();
    // Sent after every close call.
    void closeCalls();

protected:
    Window();
    // Gives a window made outside `make` (with an owner of its own) its shared owner,
    // style and frame.
    void setUp(const std::shared_ptr<Window>& self, QRect contentRect, unsigned style);
    // Flags a subclass adds to those of its style and level (kept whenever they change).
    virtual Qt::WindowFlags additionalWindowFlags() const { return {}; }
    // Posts "NSWindowDidChangeScreenNotification" whenever the native window changes
    // screen; called when it is shown, or earlier by a subclass that made it.
    void watchWindowHandle();
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class Application;
    friend class WindowController;
    void post(const char* name);
    void mainMenuDidChange();
    void applyFlags();
    void noteKey(bool key);
    void noteOcclusion();
    void frameChanged();
    void saveAutosavedFrame();
    void raiseChildrenAbove();
    enum class Placement { none, centred, centredOver };
    // The frame the window manager drew, once it has drawn one.
    bool isFramed() const;
    // The drawn frame, else the one the style will give.
    QRect knownFrame() const;
    void moveFrameTo(QRect frame);
    void beginPlacement(Placement placement);
    std::optional<QRect> placedFrame(Placement placement) const;
    // A centring is done again as the window manager frames the window (in steps, on a
    // loaded machine) until the frame lies where the centring puts it.
    void settlePlacement();
    // A titled window the user cannot resize tells the window manager its one size.
    void queueFixedSizeHints();

    std::weak_ptr<Window> m_self;
    unsigned m_style = styleMask::borderless;
    Qt::WindowType m_type = Qt::Window;
    WindowLevel m_level = WindowLevel::normal;
    unsigned m_collectionBehavior = 0;
    QString m_title;
    WindowTitleVisibility m_titleVisibility = WindowTitleVisibility::visible;
    bool m_movableByBackground = false;
    bool m_titlebarAppearsTransparent = false;
    QColor m_backgroundColor;
    QWidget* m_contentView = nullptr;
    std::shared_ptr<ViewController> m_contentViewController;
    std::weak_ptr<WindowController> m_windowController;
    std::weak_ptr<WindowDelegate> m_delegate;
    std::vector<std::weak_ptr<Window>> m_childWindows;
    std::weak_ptr<Window> m_parentWindow;
    bool m_orderedAbove = true;
    std::shared_ptr<Window> m_attachedSheet;
    std::function<void(int)> m_sheetCompletion;
    std::weak_ptr<Window> m_sheetParent;
    bool m_wasKey = false;
    bool m_wasMiniaturized = false;
    bool m_wasOccluded = true;
    bool m_watchingExposure = false;
    bool m_watchingScreen = false;
    QString m_frameAutosaveName;
    bool m_frameSaveQueued = false;
    bool m_showsMainMenu = false;
    QMenuBar* m_mainMenuBar = nullptr;
    QPointer<QObject> m_watchedMainMenu;
    std::vector<QPointer<QAction>> m_keyEquivalentActions;
    QUndoStack* m_undoStack = nullptr;
    int m_restorableStateInvalidations = 0;
    std::shared_ptr<Toolbar> m_toolbar;
    QToolBar* m_toolbarView = nullptr;
    QPointer<QPropertyAnimation> m_frameAnimation;
    FrameAnimationHook m_frameAnimationHook;
    PointerSource m_pointerSource;
    QPointer<const Window> m_centeredOver;
    Placement m_pendingPlacement = Placement::none;
    int m_placementTries = 0;
    bool m_sizeHintsQueued = false;
};

// The undo stack of the Window `widget` is in; null outside any.
QUndoStack* undoStack(const QWidget& widget);

// The Window an event was delivered in, if any.
Window* windowOf(const platform::display::Event& event);

}
