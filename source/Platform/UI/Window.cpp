#include "Platform/UI/Window.hpp"

#include "Platform/Display/Event.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/CursorRectOwner.hpp"
#include "Platform/UI/MainThread.hpp"
#include "Platform/UI/Menu.hpp"
#include "Platform/UI/MenuItem.hpp"
#include "Platform/UI/Toolbar.hpp"
#include "Platform/UI/ViewController.hpp"
#include "Platform/UI/ViewWindow.hpp"
#include "Platform/UI/WindowCollectionBehavior.hpp"
#include "Platform/UI/WindowSizeHints.hpp"

#include <QCloseEvent>
#include <QCursor>
#include <QDebug>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>
#include <QUndoStack>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <optional>
#include <sstream>
#include <utility>

namespace platform::ui {

Window::Window()
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowFlag(Qt::Window);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Responder::addAction("performClose:", [this](QObject* sender) { performClose(sender); });
    Responder::addAction("miniaturize:", [this](QObject* sender) { miniaturize(sender); });
    Responder::addAction("undo:", [this](QObject*) { undoStack()->undo(); });
    Responder::addAction("redo:", [this](QObject*) { undoStack()->redo(); });
    Application::shared().windowCreated(this);
}

Window::~Window()
{
    Application::shared().windowDestroyed(this);
}

void Window::setUp(const std::shared_ptr<Window>& self, QRect contentRect, unsigned style)
{
    m_self = self;
    m_style = style;
    applyFlags();
    setGeometry(contentRect);
    mainMenuDidChange();
}

void Window::setStyleMask(unsigned style)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (style == m_style)
        return;
    m_style = style;
    applyFlags();
    mainMenuDidChange();
}

QRect Window::frameRect(QRect contentRect, unsigned style)
{
    if (!(style & styleMask::titled) || (style & styleMask::fullSizeContentView))
        return contentRect;
    return contentRect.adjusted(0, -titleBarHeight, 0, 0);
}

void Window::applyFlags()
{
    bool shown = QWidget::isVisible();
    Qt::WindowFlags flags = m_type;
    if (m_style == styleMask::borderless)
        flags |= Qt::FramelessWindowHint;
    else {
        flags |= Qt::WindowTitleHint | Qt::CustomizeWindowHint;
        if (m_style & styleMask::closable)
            flags |= Qt::WindowCloseButtonHint;
        if (m_style & styleMask::miniaturizable)
            flags |= Qt::WindowMinimizeButtonHint;
        if (m_style & styleMask::resizable)
            flags |= Qt::WindowMaximizeButtonHint;
    }
    if (m_level == WindowLevel::floating)
        flags |= Qt::WindowStaysOnTopHint;
    if (!canBecomeKey())
        flags |= Qt::WindowDoesNotAcceptFocus;
    flags |= additionalWindowFlags();
    setWindowFlags(flags);
    if (shown)
        QWidget::show();
}

void Window::post(const char* name)
{
    platform::foundation::NotificationCenter::defaultCenter().post(name, m_self.lock());
}

bool Window::isVisible() const
{
    return QWidget::isVisible() && !isMinimized();
}

void Window::order(WindowOrderingMode mode, int)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (mode == WindowOrderingMode::out) {
        if (QWidget::isVisible())
            AppearanceHooks::disappear(m_contentViewController.get(), [this] { QWidget::hide(); });
        return;
    }
    if (!QWidget::isVisible()) {
        if (auto parent = m_parentWindow.lock(); parent && !windowHandle()) {
            winId();
            windowHandle()->setTransientParent(parent->windowHandle());
        }
        AppearanceHooks::appear(m_contentViewController.get(), [this] { QWidget::show(); });
    }
    if (mode == WindowOrderingMode::below) {
        lower();
        return;
    }
    raise();
    raiseChildrenAbove();
}

void Window::orderFront(QObject*)
{
    order(WindowOrderingMode::above, 0);
}

void Window::orderBack(QObject*)
{
    order(WindowOrderingMode::below, 0);
}

void Window::raiseChildrenAbove()
{
    for (const auto& child : childWindows()) {
        if (child->m_orderedAbove && child->QWidget::isVisible())
            child->raise();
    }
}

void Window::orderOut(QObject*)
{
    order(WindowOrderingMode::out, 0);
}

void Window::makeKeyAndOrderFront(QObject* sender)
{
    orderFront(sender);
    if (canBecomeKey())
        activateWindow();
}

void Window::close()
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    auto keepAlive = m_self.lock();
    post("NSWindowWillCloseNotification");
    if (auto delegate = m_delegate.lock())
        delegate->windowWillClose(*this);
    if (!m_frameAutosaveName.isEmpty())
        saveAutosavedFrame();
    orderOut(nullptr);
    Application::shared().windowClosed(this);
    if (auto parent = m_sheetParent.lock())
        parent->endSheet(keepAlive, modalResponse::abort);
    Q_EMIT closeCalls();
}

void Window::performClose(QObject*)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (auto delegate = m_delegate.lock(); delegate && !delegate->windowShouldClose(*this)) {
        Application::shared().beep();
        return;
    }
    close();
}

void Window::closeEvent(QCloseEvent* event)
{
    // The window manager's close goes the same way as performClose; the widget is
    // hidden by our close, never by Qt's.
    event->ignore();
    if (auto delegate = m_delegate.lock(); delegate && !delegate->windowShouldClose(*this))
        return;
    close();
}

bool Window::isKeyWindow() const
{
    return QWidget::isVisible() && isActiveWindow();
}

void Window::miniaturize(QObject*)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    showMinimized();
}

bool Window::isMiniaturized() const
{
    return isMinimized();
}

void Window::setLevel(WindowLevel level)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    m_level = level;
    applyFlags();
}

void Window::setCollectionBehavior(unsigned mask)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    m_collectionBehavior = mask;
    // Before the native window exists, the next show writes it.
    if (windowHandle())
        detail::applyCollectionBehavior(*this, mask, windowHandle()->isVisible());
}

namespace {
constexpr const char* restoreWhenFramedProperty = "platformRestoreWhenFramed";
// Enough for a window manager that frames in steps; bounded so that one keeping the
// window elsewhere is not fought for ever.
constexpr int maximumPlacementTries = 8;
}

bool Window::isFramed() const
{
    if (!QWidget::isVisible())
        return false;
    // While the manager reparents the window, Qt may report a passing frame (1×1 at the
    // origin): a real one holds the content.
    auto const frame = frameGeometry();
    auto const content = geometry();
    return frame != content && frame.contains(content);
}

QRect Window::knownFrame() const
{
    return isFramed() ? frameGeometry() : frameRect(geometry(), m_style);
}

void Window::moveFrameTo(QRect frame)
{
    // Qt places a native window not framed yet by its content, and one not made yet
    // (or framed) by its frame.
    move(!isFramed() && testAttribute(Qt::WA_WState_Created) ? contentRect(frame, m_style).topLeft() : frame.topLeft());
}

void Window::center()
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (!QGuiApplication::primaryScreen())
        return;
    beginPlacement(Placement::centred);
}

void Window::centerOver(const Window* reference)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    m_centeredOver = reference;
    beginPlacement(Placement::centredOver);
}

void Window::beginPlacement(Placement placement)
{
    // A borderless window has no frame to wait for.
    m_pendingPlacement = m_style == styleMask::borderless ? Placement::none : placement;
    m_placementTries = 0;
    if (auto target = placedFrame(placement))
        moveFrameTo(*target);
    // Native filters see the change before Qt does: settled once Qt has taken the
    // new frame in.
    detail::watchFrameExtents(*this, [this] { QMetaObject::invokeMethod(this, [this] { settlePlacement(); }, Qt::QueuedConnection); });
}

std::optional<QRect> Window::placedFrame(Placement placement) const
{
    if (placement == Placement::centred) {
        auto* screen = QGuiApplication::primaryScreen();
        if (!screen)
            return std::nullopt;
        QRect const area = screen->availableGeometry();
        QRect frame = knownFrame();
        frame.moveTopLeft(QPoint(area.x() + (area.width() - frame.width()) / 2, area.y() + (area.height() - frame.height()) / 3));
        return frame;
    }
    if (placement != Placement::centredOver)
        return std::nullopt;
    auto const* reference = m_centeredOver.data();
    bool const overReference = reference && reference->QWidget::isVisible();
    QRect area;
    QScreen* screen = nullptr;
    if (overReference) {
        area = reference->knownFrame();
        screen = QGuiApplication::screenAt(area.center());
        if (!screen)
            screen = reference->screen();
    } else {
        screen = QGuiApplication::screenAt(m_pointerSource ? m_pointerSource() : QCursor::pos());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (screen)
            area = screen->availableGeometry();
    }
    if (!screen)
        return std::nullopt;
    auto const available = screen->availableGeometry();
    QRect frame = knownFrame();
    frame.moveCenter(area.center());
    // The title bar stays reachable: right and bottom give way first.
    frame.moveLeft(std::max(available.left(), std::min(frame.left(), available.left() + available.width() - frame.width())));
    frame.moveTop(std::max(available.top(), std::min(frame.top(), available.top() + available.height() - frame.height())));
    return frame;
}

void Window::settlePlacement()
{
    if (m_pendingPlacement == Placement::none || !isFramed())
        return;
    auto target = placedFrame(m_pendingPlacement);
    if (!target || knownFrame().topLeft() == target->topLeft() || ++m_placementTries > maximumPlacementTries) {
        m_pendingPlacement = Placement::none;
        return;
    }
    moveFrameTo(*target);
}

void Window::queueFixedSizeHints()
{
    if (m_sizeHintsQueued || !(m_style & styleMask::titled) || (m_style & styleMask::resizable))
        return;
    // Qt writes the hints anew whenever the window's limits or geometry change: each
    // such write is followed by ours.
    detail::watchSizeHints(*this, [this] { queueFixedSizeHints(); });
    m_sizeHintsQueued = true;
    // After Qt has written its own hints for the change that led here.
    QMetaObject::invokeMethod(this, [this] {
        m_sizeHintsQueued = false;
        bool const animating = m_frameAnimation && m_frameAnimation->state() == QAbstractAnimation::Running;
        if (QWidget::isVisible() && !(m_style & styleMask::resizable) && !animating)
            detail::fixSizeHints(*this, size());
    }, Qt::QueuedConnection);
}

void Window::setTitle(QString title)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    m_title = std::move(title);
    setWindowTitle(m_title);
}

void Window::setTitleVisibility(WindowTitleVisibility visibility)
{
    m_titleVisibility = visibility;
    setTitle(m_title);
}

void Window::setBackgroundColor(QColor color)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    m_backgroundColor = color;
    auto colors = palette();
    colors.setColor(QPalette::Window, color);
    setPalette(colors);
    setAutoFillBackground(color.isValid());
}

namespace {

std::string frameKey(const QString& name)
{
    return "NSWindow Frame " + name.toStdString();
}

// A saved frame as stored, in 64 bits: a hand-edited or damaged entry may hold
// numbers whose sums pass the int range a QRect computes in.
struct SavedFrame {
    long long x = 0, y = 0, width = 0, height = 0;
};

// Where a saved frame comes back: as it was when it overlaps a screen's area (and
// fits in a QRect), else moved inside the screen whose area lies nearest to it,
// no larger than that area.
QRect ontoNearestScreen(SavedFrame frame)
{
    constexpr long long lowest = std::numeric_limits<int>::min(), highest = std::numeric_limits<int>::max();
    bool const representable = frame.x >= lowest && frame.y >= lowest && frame.x + frame.width <= highest && frame.y + frame.height <= highest
        && frame.width <= highest && frame.height <= highest;
    QScreen* nearest = nullptr;
    double nearestDistance = 0;
    for (auto* screen : QGuiApplication::screens()) {
        auto area = screen->availableGeometry();
        long long const left = area.x(), top = area.y(), right = left + area.width(), bottom = top + area.height();
        if (representable && frame.x < right && frame.x + frame.width > left && frame.y < bottom && frame.y + frame.height > top)
            return QRect(int(frame.x), int(frame.y), int(frame.width), int(frame.height));
        // Distances in doubles: their squares pass 64 bits for frames near the limits.
        double const centreX = double(frame.x) + double(frame.width) / 2, centreY = double(frame.y) + double(frame.height) / 2;
        double const dx = std::max({ double(left) - centreX, 0.0, centreX - double(right) });
        double const dy = std::max({ double(top) - centreY, 0.0, centreY - double(bottom) });
        auto distance = dx * dx + dy * dy;
        if (!nearest || distance < nearestDistance) {
            nearest = screen;
            nearestDistance = distance;
        }
    }
    if (!nearest) {
        if (representable)
            return QRect(int(frame.x), int(frame.y), int(frame.width), int(frame.height));
        return QRect(0, 0, int(std::min(frame.width, highest)), int(std::min(frame.height, highest)));
    }
    auto area = nearest->availableGeometry();
    long long const width = std::min<long long>(frame.width, area.width()), height = std::min<long long>(frame.height, area.height());
    long long const x = std::clamp<long long>(frame.x, area.x(), (long long)area.x() + area.width() - width);
    long long const y = std::clamp<long long>(frame.y, area.y(), (long long)area.y() + area.height() - height);
    return QRect(int(x), int(y), int(width), int(height));
}

}

QRect Window::contentRect(QRect frame, unsigned style)
{
    if (!(style & styleMask::titled) || (style & styleMask::fullSizeContentView))
        return frame;
    return frame.adjusted(0, titleBarHeight, 0, 0);
}

bool Window::setFrameAutosaveName(QString name)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (!name.isEmpty()) {
        for (const auto& other : Application::shared().windows()) {
            if (other.get() != this && other->m_frameAutosaveName == name)
                return false;
        }
    }
    m_frameAutosaveName = std::move(name);
    if (!m_frameAutosaveName.isEmpty() && !setFrameUsingName(m_frameAutosaveName))
        saveFrame(m_frameAutosaveName);
    return true;
}

bool Window::setFrameUsingName(const QString& name)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    auto stored = platform::foundation::UserDefaults::standard()->string(frameKey(name));
    if (!stored)
        return false;
    std::istringstream fields(*stored);
    SavedFrame saved;
    // A damaged entry is ignored: the window keeps its frame and overwrites it.
    if (!(fields >> saved.x >> saved.y >> saved.width >> saved.height) || saved.width <= 0 || saved.height <= 0) {
        qWarning().noquote() << QStringLiteral("Ignoring the stored frame of window \"%1\": \"%2\" is no frame.")
                                    .arg(name, QString::fromStdString(*stored));
        return false;
    }
    // Far beyond any screen is as far as this: the sums below then stay in 64 bits.
    constexpr long long farthest = 1LL << 40;
    saved = { std::clamp(saved.x, -farthest, farthest), std::clamp(saved.y, -farthest, farthest), std::min(saved.width, farthest),
        std::min(saved.height, farthest) };
    auto frame = ontoNearestScreen(saved);
    // A window the user cannot resize keeps its size: only the place comes back.
    if (!(m_style & styleMask::resizable))
        frame.setSize(this->frame().size());
    m_pendingPlacement = Placement::none;
    setGeometry(contentRect(frame, m_style));
    // A window manager framing a new window may put its frame, not the window, at the
    // place asked for: the frame is placed again once it is framed.
    setProperty(restoreWhenFramedProperty, isFramed() || m_style == styleMask::borderless ? QVariant() : QVariant(frame));
    return true;
}

double Window::animationResizeTime(QRect newFrame) const
{
    auto current = frame();
    int change = std::max(std::abs(newFrame.width() - current.width()), std::abs(newFrame.height() - current.height()));
    return 0.2 * change / 150.0;
}

void Window::setFrame(QRect frame, bool, bool animate)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    // A frame asked for outright ends any centring still waiting for the manager.
    m_pendingPlacement = Placement::none;
    if (m_frameAnimation)
        m_frameAnimation->stop();
    auto target = contentRect(frame, m_style);
    double seconds = animate ? animationResizeTime(frame) : 0.0;
    if (seconds <= 0 || target == geometry()) {
        setGeometry(target);
        return;
    }
    if (m_frameAnimationHook)
        m_frameAnimationHook(*this, frame, seconds);
    // The window manager lets the window through every size on the way; the one size
    // is told again when it has arrived.
    detail::releaseSizeHints(*this);
    auto* animation = new QPropertyAnimation(this, "geometry", this);
    animation->setDuration(static_cast<int>(seconds * 1000));
    animation->setStartValue(geometry());
    animation->setEndValue(target);
    m_frameAnimation = animation;
    connect(animation, &QAbstractAnimation::finished, this, [this] { queueFixedSizeHints(); });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void Window::saveFrame(const QString& name) const
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (name.isEmpty())
        return;
    auto frame = frameRect(geometry(), m_style);
    auto* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    auto screenFrame = screen ? screen->geometry() : QRect();
    std::string value;
    for (auto number : { frame.x(), frame.y(), frame.width(), frame.height(), screenFrame.x(), screenFrame.y(), screenFrame.width(), screenFrame.height() })
        value += (value.empty() ? "" : " ") + std::to_string(number);
    platform::foundation::UserDefaults::standard()->set(frameKey(name), value);
}

void Window::removeFrame(const QString& name)
{
    platform::foundation::UserDefaults::standard()->removeObject(frameKey(name));
}

void Window::frameChanged()
{
    // Moves come in bursts while the user drags: one write per half second is enough.
    if (m_frameAutosaveName.isEmpty() || m_frameSaveQueued)
        return;
    m_frameSaveQueued = true;
    QTimer::singleShot(500, this, [this] {
        m_frameSaveQueued = false;
        saveAutosavedFrame();
    });
}

void Window::saveAutosavedFrame()
{
    saveFrame(m_frameAutosaveName);
}

void Window::invalidateCursorRects(QWidget* widget)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (auto* owner = dynamic_cast<CursorRectOwner*>(widget))
        owner->invalidateCursorRects();
}

void Window::setShowsMainMenu(bool shows)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (shows == m_showsMainMenu)
        return;
    m_showsMainMenu = shows;
    mainMenuDidChange();
}

bool Window::answersMainMenuKeyEquivalents() const
{
    return m_showsMainMenu || ((m_style & styleMask::titled) && canBecomeKey());
}

void Window::mainMenuDidChange()
{
    Menu* main = Application::shared().mainMenu();
    Menu* menu = m_showsMainMenu ? main : nullptr;
    Menu* keyed = answersMainMenuKeyEquivalents() ? main : nullptr;
    if (m_watchedMainMenu != keyed) {
        if (m_watchedMainMenu)
            m_watchedMainMenu->removeEventFilter(this);
        m_watchedMainMenu = keyed;
        if (keyed)
            keyed->installEventFilter(this);
    }
    // The submenus join the window's own actions, unseen: Qt then matches their items'
    // keys while this window is active, with or without a bar.
    for (const auto& action : std::exchange(m_keyEquivalentActions, {})) {
        if (action)
            QWidget::removeAction(action);
    }
    if (keyed) {
        for (auto* action : keyed->actions()) {
            if (action->menu<QMenu*>()) {
                QWidget::addAction(action);
                m_keyEquivalentActions.emplace_back(action);
            }
        }
    }
    if (!menu) {
        if (m_mainMenuBar) {
            layout()->setMenuBar(nullptr);
            delete m_mainMenuBar;
            m_mainMenuBar = nullptr;
        }
        return;
    }
    if (!m_mainMenuBar) {
        m_mainMenuBar = new QMenuBar(this);
        layout()->setMenuBar(m_mainMenuBar);
    }
    // The bar holds the main menu's own items, so titles and enabling carry over.
    m_mainMenuBar->clear();
    for (auto* action : menu->actions()) {
        if (action->menu<QMenu*>())
            m_mainMenuBar->addAction(action);
    }
}

void Window::setContentView(QWidget* view)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (view == m_contentView)
        return;
    if (m_contentView) {
        layout()->removeWidget(m_contentView);
        // A controller's view stays with its controller; a bare view goes with the window.
        if (ViewController::of(m_contentView))
            m_contentView->setParent(nullptr);
        else
            m_contentView->deleteLater();
    }
    m_contentView = view;
    if (view) {
        layout()->addWidget(view);
        view->show();
    }
}

void Window::setContentSize(QSize size)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    // The bars above the content take their preferred heights once laid out.
    int above = 0;
    if (m_mainMenuBar)
        above += m_mainMenuBar->sizeHint().height();
    if (m_toolbarView)
        above += std::max(m_toolbarView->minimumHeight(), m_toolbarView->sizeHint().height());
    resize(size.width(), size.height() + above);
}

void Window::setToolbar(std::shared_ptr<Toolbar> toolbar)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (toolbar == m_toolbar)
        return;
    if (m_toolbar)
        m_toolbar->m_strip = nullptr;
    delete m_toolbarView;
    m_toolbarView = nullptr;
    m_toolbar = std::move(toolbar);
    if (!m_toolbar)
        return;
    auto* strip = new ToolbarStrip(m_toolbar, this);
    m_toolbar->m_strip = strip;
    m_toolbarView = strip;
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, strip);
}

void Window::setContentViewController(std::shared_ptr<ViewController> controller)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    auto previous = std::move(m_contentViewController);
    m_contentViewController = std::move(controller);
    setContentView(m_contentViewController ? m_contentViewController->view() : nullptr);
}

QWidget* Window::firstResponder() const
{
    return ViewWindow::of(this).firstResponder();
}

bool Window::makeFirstResponder(QWidget* responder)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    return ViewWindow::of(this).makeFirstResponder(responder);
}

QPoint Window::mouseLocationOutsideOfEventStream() const
{
    if (m_pointerSource)
        return m_pointerSource() - geometry().topLeft();
    // Asked of the server against the window itself (QCursor asks the server as well):
    // Qt's idea of where the manager put a framed window can lag a title bar behind,
    // as for a window reopened at its saved frame, until the window is moved.
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (auto* connection = x11 ? x11->connection() : nullptr; connection && internalWinId()) {
        auto* pointer = xcb_query_pointer_reply(connection, xcb_query_pointer(connection, static_cast<xcb_window_t>(internalWinId())), nullptr);
        std::optional<QPoint> inWindow;
        if (pointer && pointer->same_screen)
            inWindow = (QPointF(pointer->win_x, pointer->win_y) / devicePixelRatioF()).toPoint();
        std::free(pointer);
        if (inWindow)
            return *inWindow;
    }
    return QCursor::pos() - geometry().topLeft();
}

void Window::addChildWindow(const std::shared_ptr<Window>& child, ChildOrdering ordering)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    removeChildWindow(child);
    m_childWindows.push_back(child);
    child->m_parentWindow = m_self;
    child->m_orderedAbove = ordering == ChildOrdering::above;
    // Qt writes WM_TRANSIENT_FOR only for dialog-like window types.
    if (child->m_type == Qt::Window) {
        child->m_type = Qt::Tool;
        child->applyFlags();
    }
    winId();
    child->winId();
    child->windowHandle()->setTransientParent(windowHandle());
    if (ordering == ChildOrdering::above && child->QWidget::isVisible())
        child->raise();
    else if (ordering == ChildOrdering::below)
        child->lower();
}

void Window::removeChildWindow(const std::shared_ptr<Window>& child)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    auto before = m_childWindows.size();
    std::erase_if(m_childWindows, [&](const auto& held) {
        auto live = held.lock();
        return !live || live == child;
    });
    if (before != m_childWindows.size() && child->windowHandle())
        child->windowHandle()->setTransientParent(nullptr);
    if (child->m_parentWindow.lock().get() == this)
        child->m_parentWindow.reset();
}

std::vector<std::shared_ptr<Window>> Window::childWindows() const
{
    std::vector<std::shared_ptr<Window>> live;
    for (const auto& held : m_childWindows) {
        if (auto child = held.lock())
            live.push_back(std::move(child));
    }
    return live;
}

void Window::beginSheet(const std::shared_ptr<Window>& sheet, std::function<void(int)> completion)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (m_attachedSheet)
        endSheet(m_attachedSheet, modalResponse::abort);
    post("NSWindowWillBeginSheetNotification");
    m_attachedSheet = sheet;
    m_sheetCompletion = std::move(completion);
    sheet->m_sheetParent = m_self;
    // X window managers honour WM_TRANSIENT_FOR only on dialog-like types, and Qt
    // writes it only for them.
    if (sheet->m_type != Qt::Sheet) {
        sheet->m_type = Qt::Sheet;
        sheet->applyFlags();
    }
    winId();
    sheet->winId();
    sheet->windowHandle()->setTransientParent(windowHandle());
    sheet->setWindowModality(Qt::WindowModal);
    auto content = geometry();
    auto size = sheet->size();
    QRect proposed(content.x() + (content.width() - size.width()) / 2, content.y(), size.width(), size.height());
    if (auto delegate = m_delegate.lock())
        proposed = delegate->willPositionSheet(*this, *sheet, proposed);
    sheet->setGeometry(proposed);
    sheet->makeKeyAndOrderFront(nullptr);
}

void Window::endSheet(const std::shared_ptr<Window>& sheet, int code)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (!sheet || sheet != m_attachedSheet)
        return;
    auto ended = std::move(m_attachedSheet);
    auto completion = std::exchange(m_sheetCompletion, nullptr);
    ended->m_sheetParent.reset();
    ended->orderOut(nullptr);
    if (completion)
        completion(code);
    // After the completion, so observers see what it did (a folder it stored, say).
    post("NSWindowDidEndSheetNotification");
}

void Window::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        bool key = isKeyWindow();
        if (key) {
            // Qt tells the newly active window first; the one that was key resigns first.
            for (const auto& other : Application::shared().windows()) {
                if (other.get() != this && other->m_wasKey)
                    other->noteKey(false);
            }
        }
        noteKey(key);
    } else if (event->type() == QEvent::WindowStateChange) {
        bool miniaturized = isMiniaturized();
        if (miniaturized == m_wasMiniaturized)
            return;
        m_wasMiniaturized = miniaturized;
        post(miniaturized ? "NSWindowDidMiniaturizeNotification" : "NSWindowDidDeminiaturizeNotification");
        Q_EMIT isMiniaturizedChanged();
        Q_EMIT isVisibleChanged();
        post("NSWindowDidUpdateNotification");
    }
}

void Window::noteKey(bool key)
{
    if (key == m_wasKey)
        return;
    m_wasKey = key;
    auto delegate = m_delegate.lock();
    if (key) {
        post("NSWindowDidBecomeKeyNotification");
        if (canBecomeMain())
            post("NSWindowDidBecomeMainNotification");
        if (delegate)
            delegate->windowDidBecomeKey(*this);
    } else {
        post("NSWindowDidResignKeyNotification");
        if (delegate)
            delegate->windowDidResignKey(*this);
    }
    Q_EMIT isKeyWindowChanged();
}

void Window::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    queueFixedSizeHints();
    // Grown or framed: a pending centring follows the new frame.
    settlePlacement();
    frameChanged();
    post("NSWindowDidResizeNotification");
    if (auto delegate = m_delegate.lock())
        delegate->windowDidResize(*this);
}

void Window::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    settlePlacement();
    if (auto restored = property(restoreWhenFramedProperty); restored.isValid() && isFramed()) {
        setProperty(restoreWhenFramedProperty, QVariant());
        auto content = contentRect(restored.toRect(), m_style);
        if (content.topLeft() != geometry().topLeft())
            move(pos() + content.topLeft() - geometry().topLeft());
    }
    frameChanged();
    post("NSWindowDidMoveNotification");
    if (auto delegate = m_delegate.lock())
        delegate->windowDidMove(*this);
}

void Window::mousePressEvent(QMouseEvent* event)
{
    // Reached only when no control took the press: the background itself.
    if (m_movableByBackground && event->button() == Qt::LeftButton && windowHandle()) {
        windowHandle()->startSystemMove();
        return;
    }
    QWidget::mousePressEvent(event);
}

void Window::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Sent before the window is mapped: the window manager reads the states as it maps
    // it (and drops them whenever the window is withdrawn).
    if (m_collectionBehavior && !event->spontaneous())
        detail::applyCollectionBehavior(*this, m_collectionBehavior, false);
    if (auto* handle = windowHandle(); handle && !m_watchingExposure) {
        m_watchingExposure = true;
        handle->installEventFilter(this);
    }
    watchWindowHandle();
    queueFixedSizeHints();
    Q_EMIT isVisibleChanged();
    noteOcclusion();
    post("NSWindowDidUpdateNotification");
}

void Window::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    Q_EMIT isVisibleChanged();
    noteOcclusion();
    post("NSWindowDidUpdateNotification");
}

void Window::watchWindowHandle()
{
    auto* handle = windowHandle();
    if (!handle || m_watchingScreen)
        return;
    m_watchingScreen = true;
    connect(handle, &QWindow::screenChanged, this, [this] { post("NSWindowDidChangeScreenNotification"); });
}

bool Window::isOccluded() const
{
    auto* handle = windowHandle();
    return !handle || !handle->isVisible() || !handle->isExposed();
}

void Window::noteOcclusion()
{
    bool occluded = isOccluded();
    if (occluded == m_wasOccluded)
        return;
    m_wasOccluded = occluded;
    post("NSWindowDidChangeOcclusionStateNotification");
}

bool Window::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ActionAdded:
    case QEvent::ActionRemoved:
    case QEvent::ActionChanged:
        // A menu being destroyed is no longer a Menu while it drops its items.
        if (watched == m_watchedMainMenu && qobject_cast<Menu*>(watched))
            mainMenuDidChange();
        break;
    default:
        break;
    }
    // Framed where the manager put it, which need not move the content: placed by its
    // real frame now.
    if (watched == windowHandle() && event->type() == QEvent::Expose)
        settlePlacement();
    if (watched == windowHandle() && event->type() == QEvent::Expose) {
        // The platform updates the exposure only after the event is handled.
        QMetaObject::invokeMethod(this, [this] { noteOcclusion(); }, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

QUndoStack* Window::undoStack()
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (auto delegate = m_delegate.lock()) {
        if (auto* stack = delegate->windowWillReturnUndoStack(*this))
            return stack;
    }
    if (!m_undoStack)
        m_undoStack = new QUndoStack(this);
    return m_undoStack;
}

std::optional<bool> Window::validate(QObject* item)
{
    auto* menuItem = qobject_cast<MenuItem*>(item);
    if (!menuItem)
        return Responder::validate(item);
    bool undo = menuItem->action() == QLatin1String("undo:");
    if (!undo && menuItem->action() != QLatin1String("redo:"))
        return Responder::validate(item);
    auto* stack = undoStack();
    QString text = undo ? stack->undoText() : stack->redoText();
    QString verb = undo ? QStringLiteral("Undo") : QStringLiteral("Redo");
    menuItem->setText(text.isEmpty() ? verb : verb + QLatin1Char(' ') + text);
    return undo ? stack->canUndo() : stack->canRedo();
}

QUndoStack* undoStack(const QWidget& widget)
{
    auto* window = qobject_cast<Window*>(widget.window());
    return window ? window->undoStack() : nullptr;
}

Window* windowOf(const platform::display::Event& event)
{
    return qobject_cast<Window*>(event.window.data());
}

}
