#include "Tavro/UI/StatusBar.hpp"

#include "Tavro/Accessory/Accessory.Image.hpp"
#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/Application/Preferences.hpp"
#include "Tavro/Extension/Extension.AppKit.hpp"
#include "Tavro/UI/Component/Component.ImportFilter.hpp"
#include "Tavro/UI/Popover.hpp"
#include "Tavro/UI/StatusBar.Menu.hpp"
#include "Tavro/UI/View/Library/View.Library.Controller.hpp"
#include "Tavro/UI/View/Library/View.Library.Import.hpp"

#include "Bindle/Autodisposable.hpp"
#include "Harkline/Keyboard/KeyboardModifier.hpp"
#include "Harkline/Observer/Event/EventObserver.hpp"
#include "Harkline/Observer/Notification/NotificationObserver.hpp"
#include "Internal/Log/Logger.hpp"
#include "Petrin/CoreGraphics/Geometry.hpp"
#include "Petrin/Foundation/TimerSchedule.hpp"
#include "Platform/Display/EventMonitor.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/Cursor.hpp"
#include "Platform/UI/MainThread.hpp"
#include "Platform/UI/Menu.hpp"
#include "Platform/UI/SharedHandle.hpp"
#include "Platform/UI/StatusItem.hpp"
#include "Platform/UI/Window.hpp"
#include "Platform/UI/WindowCollectionBehavior.hpp"
#include "Sturdel/Fatal.hpp"
#include "Vistrel/Recording/Recording.Session.Manager.hpp"
#include "Vistrel/Recording/Recording.Session.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <QStyleHints>

#include <algorithm>
#include <any>
#include <cmath>
#include <cstdio>

namespace tavro {

namespace display = platform::display;
using platform::ui::RectEdge;
using vistrel::ScreenRecordingSession;
using vistrel::ScreenRecordingSessionManager;

namespace {

constexpr double titleInterval = 0.04;
constexpr int anchorHeight = 5;
// Under StatusNotifierItem the host may take the focus before it calls Activate: an
// activation this soon after the popover closed for losing the focus is the click
// that closed it.
constexpr auto deactivationGrace = std::chrono::milliseconds(300);

// The application's mark, drawn in whatever colour stands out from the tray's panel.
platform::ui::Image idleImage()
{
    return construct(Image::Icon::StatusBar::pelko, true);
}

// The stop mark, drawn in red (made as light or dark as the panel needs), told apart
// from the idle mark at a glance.
platform::ui::Image recordingImage()
{
    return construct(Image::Icon::StatusBar::stop, true);
}

const QColor recordingRed(0xff, 0x00, 0x00);

std::chrono::milliseconds doubleClickInterval()
{
    return std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval());
}

bool inLowerHalf(QRect itemFrame, QRect screen)
{
    return !screen.isEmpty() && itemFrame.center().y() > screen.center().y();
}

}

namespace statusbar {

QString title(std::optional<Clock::time_point> recordingTime, Clock::time_point now, std::optional<double> limit)
{
    auto start = recordingTime.value_or(now);
    // The stored limit is whatever the preference holds: one that no clock could count
    // down (not a number, infinite, negative or beyond a century) counts as none rather
    // than overflowing the conversion to the clock's ticks.
    constexpr double longestLimit = 100 * 365.25 * 24 * 3600;
    if (limit && !(std::isfinite(*limit) && *limit >= 0 && *limit <= longestLimit))
        limit.reset();
    Clock::duration shown = limit ? (start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*limit))) - now
                                  : now - start;
    auto nanoseconds = std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(shown).count());
    std::int64_t totalSeconds = nanoseconds / 1'000'000'000;
    int hours = static_cast<int>(totalSeconds / 3600);
    int minutes = static_cast<int>(totalSeconds / 60 % 60);
    int seconds = static_cast<int>(totalSeconds % 60);
    int tenths = static_cast<int>(nanoseconds % 1'000'000'000 / 100'000'000);
    char text[32];
    if (hours > 0)
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", hours, minutes, seconds);
    else
        std::snprintf(text, sizeof text, "%02d:%02d.%01d", minutes, seconds, tenths);
    return QString::fromLatin1(text);
}

QString title(const ScreenRecordingSession* session)
{
    if (!session)
        return {};
    return title(session->recordingTime(), session->now(), session->recordingDuration());
}

QRect anchorStrip(QRect itemFrame, QRect screen)
{
    QRect strip = inLowerHalf(itemFrame, screen) ? QRect(itemFrame.x(), itemFrame.y() - anchorHeight, itemFrame.width(), anchorHeight)
                                                 : QRect(itemFrame.x(), itemFrame.y() + itemFrame.height(), itemFrame.width(), anchorHeight);
    if (screen.isEmpty())
        return strip;
    auto rect = petrin::Rect::make(strip.x(), strip.y(), strip.width(), strip.height());
    auto bounds = petrin::Rect::make(screen.x(), screen.y(), screen.width(), screen.height());
    auto contained = rect.containedIn(bounds);
    if (!contained)
        return strip;
    return QRect(static_cast<int>(std::lround(contained->origin.x)), static_cast<int>(std::lround(contained->origin.y)), strip.width(),
                 strip.height());
}

RectEdge anchorEdge(QRect itemFrame, QRect screen)
{
    return inLowerHalf(itemFrame, screen) ? RectEdge::maxY : RectEdge::minY;
}

ButtonAction buttonAction(display::EventType type, display::ModifierFlags modifiers, bool recording, bool popoverShown, bool sameScreen)
{
    auto keys = harkline::KeyboardModifier::fromModifierFlags(modifiers).subtracting(harkline::KeyboardModifier::capsLockKey);
    if (type == display::EventType::rightMouseDown)
        return ButtonAction::menu;
    if (type == display::EventType::leftMouseDown && keys == harkline::KeyboardModifier::optionKey)
        return ButtonAction::menu;
    if (recording)
        return ButtonAction::stop;
    if (!popoverShown || !sameScreen)
        return ButtonAction::show;
    return ButtonAction::toggle;
}

bool popoverShouldClose(const std::optional<display::Event>& current, std::uint32_t itemWindow)
{
    if (!current || itemWindow == 0 || current->windowId != itemWindow)
        return true;
    auto keys = harkline::KeyboardModifier::fromEvent(*current).subtracting(harkline::KeyboardModifier::capsLockKey);
    return keys == harkline::KeyboardModifier::commandKey;
}

}

// Answers whether the popover may close; notes when it closed for losing the focus.
class StatusBarController::PopoverDelegate : public platform::ui::PopoverDelegate {
public:
    explicit PopoverDelegate(StatusBarController& owner)
        : m_owner(owner)
    {
    }

    bool popoverShouldClose(platform::ui::Popover&) override
    {
        auto current = platform::ui::Application::currentEvent();
        bool answer = statusbar::popoverShouldClose(current, m_owner.itemWindow());
        if (answer && !current && m_owner.m_statusItem
            && m_owner.m_statusItem->protocol() == platform::ui::StatusItem::Protocol::statusNotifierItem)
            m_owner.m_closedForDeactivation = Clock::now();
        return answer;
    }

private:
    StatusBarController& m_owner;
};

// Files dragged over the item: a copy while importable files hover over the idle item,
// which opens the popover with its import panel to drop them on; nothing is ever dropped
// on the item itself.
class StatusBarController::DropView : public platform::ui::DraggingDestination {
public:
    explicit DropView(StatusBarController& owner)
        : m_owner(owner)
    {
    }

    ~DropView() override
    {
        if (m_interaction)
            CursorOverride::setDefaultCursor(std::nullopt);
    }

    platform::ui::DragOperation draggingEntered(const platform::ui::DraggingInfo& info) override
    {
        ++m_entries;
        bool importable = !m_owner.recordingSession() && importing::isImportable(info);
        setInteraction(importable ? platform::ui::dragOperation::copy : platform::ui::dragOperation::none);
        return draggingUpdated(info);
    }

    platform::ui::DragOperation draggingUpdated(const platform::ui::DraggingInfo&) override
    {
        updateInteraction();
        return m_interaction.value_or(platform::ui::dragOperation::none);
    }

    void draggingExited() override { finish(); }
    void draggingEnded(const platform::ui::DraggingInfo&) override { finish(); }
    bool performDragOperation(const platform::ui::DraggingInfo&) override { return false; }

    std::optional<platform::ui::DragOperation> lastInteraction() const { return m_lastInteraction; }
    int entries() const { return m_entries; }

private:
    void finish()
    {
        setInteraction(std::nullopt);
        updateInteraction();
    }

    void updateInteraction()
    {
        if (!m_interaction) {
            CursorOverride::setDefaultCursor(std::nullopt);
            return;
        }
        CursorOverride::setDefaultCursor(*m_interaction == platform::ui::dragOperation::copy ? platform::ui::Cursor::dragCopy()
                                                                                             : platform::ui::Cursor::operationNotAllowed());
    }

    void setInteraction(std::optional<platform::ui::DragOperation> interaction)
    {
        bool becomesCopy = interaction == platform::ui::dragOperation::copy && m_interaction != platform::ui::dragOperation::copy;
        m_interaction = interaction;
        if (interaction)
            m_lastInteraction = interaction;
        if (!interaction) {
            m_asked = false;
            return;
        }
        // The output folder is asked for once, when the drag turns into a copy: the
        // folder dialog would otherwise come up again at every step of the drag.
        if (!becomesCopy || m_asked)
            return;
        m_asked = true;
        if (!Preferences::general().canOutput(true))
            return;
        m_owner.showPopover(true);
    }

    StatusBarController& m_owner;
    std::optional<platform::ui::DragOperation> m_interaction;
    std::optional<platform::ui::DragOperation> m_lastInteraction;
    bool m_asked = false;
    int m_entries = 0;
};

// The controller's observers: the session manager's slots, the item's clicks, presses
// elsewhere, menu tracking, the popover's showing and closing, the item's moves and the
// application's modal runs.
class StatusBarController::Harkline {
public:
    explicit Harkline(StatusBarController& owner);
    ~Harkline();

    bool isWatchingPresses() const { return m_mouse->isActive(); }

private:
    bool requiresExclusiveEvents(const platform::ui::Window& window);
    void handleModalSession(const platform::foundation::Notification& notification);
    void handleButtonAction();
    void handleMouseEvent(const display::Event& event);
    void handleMenuNotification(const platform::foundation::Notification& notification);
    void handlePopoverNotification(const platform::foundation::Notification& notification);
    void handleStatusWindowNotification();
    void watchPressesUnlessModal();

    StatusBarController& m_owner;
    std::shared_ptr<harkline::NotificationObserver> m_application;
    bindle::AutodisposablePtr m_sessionManager;
    std::shared_ptr<harkline::EventObserver> m_mouse;
    std::shared_ptr<harkline::NotificationObserver> m_menu;
    std::shared_ptr<harkline::NotificationObserver> m_popover;
    std::shared_ptr<harkline::NotificationObserver> m_statusItemWindow;
};

namespace {

// Whether a press belongs to this process: a press delivered to one of its windows
// does; a press seen on the desktop does when one of its windows is under the pointer,
// the item docked inside the tray's panel among them.
bool isForCurrentProcess(const display::Event& event)
{
    return event.windowId != 0 || display::EventMonitor::pointerOverOwnWindow();
}

std::string describe(const platform::ui::Window& window)
{
    return "<" + std::string(window.metaObject()->className()) + ": \"" + window.title().toStdString() + "\">";
}

}

StatusBarController::Harkline::Harkline(StatusBarController& owner)
    : m_owner(owner)
{
    using harkline::NotificationObserver;
    auto* button = owner.m_statusItem->button();
    button->sendActionOn(display::EventMasks::leftMouseDown | display::EventMasks::rightMouseDown | display::EventMasks::otherMouseDown);
    button->setAction([this] { handleButtonAction(); });

    m_application = NotificationObserver::make(true);
    auto modal = [this](const platform::foundation::Notification& notification) { handleModalSession(notification); };
    m_application->add("NSApplicationWillBeginModalSessionNotification", {}, nullptr, modal);
    m_application->add("NSApplicationDidEndModalSessionNotification", {}, nullptr, modal);

    auto manager = ScreenRecordingSessionManager::defaultInstance();
    std::weak_ptr<ScreenRecordingSessionManager> weakManager = manager;
    std::weak_ptr<StatusBarController> weakOwner = owner.weak_from_this();
    auto sessionSignals = platform::reactive::Signal<ScreenRecordingSessionManager::SessionPtr, platform::reactive::NoError>::merge(
        manager->reactiveSelectingSession()->signal(), manager->reactiveRecordingSession()->signal());
    m_sessionManager = bindle::autodispose(sessionSignals.observeValues([weakManager, weakOwner](const ScreenRecordingSessionManager::SessionPtr&) {
        auto manager = weakManager.lock();
        auto owner = weakOwner.lock();
        if (!manager || !owner)
            return;
        auto shown = manager->selectingSession();
        owner->setRecordingSession(shown ? shown : manager->recordingSession());
    }));

    m_mouse = harkline::EventObserver::make(true);
    m_mouse->add(
        display::EventMasks::leftMouseDown | display::EventMasks::rightMouseDown | display::EventMasks::otherMouseDown,
        std::function<void(const display::Event&)>([this](const display::Event& event) { handleMouseEvent(event); }), true);

    m_menu = NotificationObserver::make(false);
    m_menu->add("NSMenuDidBeginTrackingNotification", {}, nullptr,
                std::function<void(const platform::foundation::Notification&)>(
                    [this](const platform::foundation::Notification& notification) { handleMenuNotification(notification); }));

    m_popover = NotificationObserver::make(true);
    std::weak_ptr<void> popover = std::shared_ptr<void>(platform::ui::sharedHandle(owner.m_popover.get()));
    m_popover->add(std::vector<std::string> { "NSPopoverDidShowNotification", "NSPopoverDidCloseNotification" }, popover, nullptr,
                   std::function<void(const platform::foundation::Notification&)>(
                       [this](const platform::foundation::Notification& notification) { handlePopoverNotification(notification); }));

    m_statusItemWindow = NotificationObserver::make(false);
    m_statusItemWindow->add(std::string(platform::ui::StatusItem::didMoveNotification), std::weak_ptr<void>(owner.m_statusItem), nullptr,
                            std::function<void()>([this] { handleStatusWindowNotification(); }));

    watchPressesUnlessModal();
}

StatusBarController::Harkline::~Harkline()
{
    if (auto* button = m_owner.m_statusItem ? m_owner.m_statusItem->button() : nullptr)
        button->setAction({});
}

bool StatusBarController::Harkline::requiresExclusiveEvents(const platform::ui::Window& window)
{
    internal::Logger::defaultInstance()->logInfo("Will disable global event monitor for " + describe(window) + " modal window…");
    return true;
}

void StatusBarController::Harkline::watchPressesUnlessModal()
{
    auto modal = platform::ui::Application::shared().modalWindow();
    m_mouse->setActive(!(modal && requiresExclusiveEvents(*modal)));
}

void StatusBarController::Harkline::handleModalSession(const platform::foundation::Notification& notification)
{
    if (notification.name == "NSApplicationWillBeginModalSessionNotification") {
        auto found = notification.userInfo.find("window");
        if (found == notification.userInfo.end())
            return;
        const auto* window = std::any_cast<std::shared_ptr<platform::ui::Window>>(&found->second);
        if (!window || !*window)
            return;
        if (requiresExclusiveEvents(**window))
            m_mouse->setActive(false);
        return;
    }
    watchPressesUnlessModal();
}

void StatusBarController::Harkline::handleButtonAction()
{
    auto keepAlive = m_owner.shared_from_this();
    auto event = platform::ui::Application::currentEvent().value_or(display::Event {});
    auto& popover = *m_owner.m_popover;
    if (!popover.isShown() && m_owner.m_closedForDeactivation
        && Clock::now() - *m_owner.m_closedForDeactivation < deactivationGrace
        && m_owner.m_statusItem->protocol() == platform::ui::StatusItem::Protocol::statusNotifierItem) {
        m_owner.m_closedForDeactivation.reset();
        return;
    }
    auto manager = ScreenRecordingSessionManager::defaultInstance();
    auto recording = manager->recordingSession();
    auto* itemScreen = m_owner.m_statusItem->screen();
    auto* anchorScreen = QGuiApplication::screenAt(m_owner.m_popoverAnchor->geometry().center());
    auto type = event.type;
    // A middle press acts as a plain one.
    if (type == display::EventType::otherMouseDown)
        type = display::EventType::leftMouseDown;
    switch (statusbar::buttonAction(type, event.modifierFlags, recording != nullptr, popover.isShown(), itemScreen == anchorScreen)) {
    case statusbar::ButtonAction::menu:
        m_owner.showMenu();
        break;
    case statusbar::ButtonAction::stop:
        recording->stop();
        break;
    case statusbar::ButtonAction::show:
        m_owner.showPopover(std::nullopt);
        m_owner.m_shownByPress = Clock::now();
        break;
    case statusbar::ButtonAction::toggle:
        // Many Linux users open a tray item with a double click: its second press finds
        // the popover that its first opened, and leaves it open.
        if (m_owner.m_shownByPress && Clock::now() - *m_owner.m_shownByPress < doubleClickInterval()) {
            m_owner.m_shownByPress.reset();
            break;
        }
        m_owner.togglePopover();
        break;
    }
}

void StatusBarController::Harkline::handleMouseEvent(const display::Event& event)
{
    if (m_owner.m_popover->isShown() && !isForCurrentProcess(event))
        m_owner.closePopover();
}

void StatusBarController::Harkline::handleMenuNotification(const platform::foundation::Notification& notification)
{
    auto* mainMenu = platform::ui::Application::shared().mainMenu();
    if (!notification.object || (mainMenu && notification.object.get() == static_cast<void*>(mainMenu)))
        m_owner.closePopover();
}

void StatusBarController::Harkline::handlePopoverNotification(const platform::foundation::Notification& notification)
{
    bool shown = notification.name == "NSPopoverDidShowNotification";
    m_mouse->setActive(shown);
    m_menu->setActive(shown);
    m_statusItemWindow->setActive(shown);
    m_owner.updateStatusItem();
}

void StatusBarController::Harkline::handleStatusWindowNotification()
{
    auto* itemScreen = m_owner.m_statusItem->screen();
    auto* anchorScreen = QGuiApplication::screenAt(m_owner.m_popoverAnchor->geometry().center());
    if (itemScreen && itemScreen != anchorScreen)
        return;
    m_owner.updatePopoverAnchor();
    // The popover keeps the place it was shown at: it is shown at the new strip again.
    if (m_owner.m_popover->isShown() && m_owner.m_statusItem->frame())
        m_owner.m_popover->show(m_owner.m_popoverAnchor->rect(), m_owner.m_popoverAnchor.get(), m_owner.m_anchorEdge);
}

StatusBarController::StatusBarController() = default;

StatusBarController::~StatusBarController()
{
    setTimer(nullptr);
    m_harkline.reset();
    if (m_statusItem) {
        m_statusItem->setDraggingDestination(nullptr);
        platform::ui::StatusBar::system().removeStatusItem(m_statusItem);
    }
    if (m_popover)
        m_popover->close();
}

std::shared_ptr<StatusBarController> StatusBarController::make()
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    std::shared_ptr<StatusBarController> controller(new StatusBarController());
    controller->setUp();
    return controller;
}

void StatusBarController::setUp()
{
    m_popoverAnchor = platform::ui::Window::make(QRect(0, 0, 1, anchorHeight), platform::ui::styleMask::borderless);
    m_popoverAnchor->setLevel(platform::ui::WindowLevel::floating);
    m_popoverAnchor->setBackgroundColor(Qt::transparent);
    m_popoverAnchor->setCollectionBehavior(platform::ui::collectionBehavior::ignoresCycle | platform::ui::collectionBehavior::moveToActiveSpace
                                           | platform::ui::collectionBehavior::transient);

    m_statusItem = platform::ui::StatusBar::system().statusItem(platform::ui::StatusItem::variableLength);
    auto* button = m_statusItem->button();
    button->setImage(idleImage());

    m_altMenu = object<StatusBarMenu>(Nib(Nib::Name::statusBarMenu));
    if (!m_altMenu)
        sturdel::fatal("The nib status-bar-menu holds no StatusBarMenu.");

    m_popover = LibraryPopover::make();
    m_popoverDelegate = std::make_shared<PopoverDelegate>(*this);
    m_harkline = std::make_unique<Harkline>(*this);
    m_popover->setBehavior(platform::ui::PopoverBehavior::transient);
    m_popover->setDelegate(m_popoverDelegate);

    m_dropView = std::make_unique<DropView>(*this);
    m_statusItem->setDraggingDestination(m_dropView.get());

    // The button's highlight follows the popover and the menu whatever else sets it.
    m_highlightConnection = QObject::connect(button, &platform::ui::StatusItemButton::didHighlight, button, [this](bool flag) {
        if (flag == m_lastHighlight)
            return;
        m_lastHighlight = flag;
        updateStatusItem();
    });

    updateStatusItem();
    // Without a tray nothing would show the library at all: its window stands in from
    // the start, and stays when a tray docks the item later.
    if (m_statusItem->protocol() == platform::ui::StatusItem::Protocol::none)
        showLibraryWindow(false);
}

std::optional<platform::ui::DragOperation> StatusBarController::lastDragInteraction() const
{
    return m_dropView ? m_dropView->lastInteraction() : std::nullopt;
}

int StatusBarController::dragEntries() const
{
    return m_dropView ? m_dropView->entries() : 0;
}

bool StatusBarController::isWatchingPresses() const
{
    return m_harkline && m_harkline->isWatchingPresses();
}

std::uint32_t StatusBarController::itemWindow() const
{
    auto* widget = m_statusItem ? m_statusItem->trayWidget() : nullptr;
    return widget ? static_cast<std::uint32_t>(widget->internalWinId()) : 0;
}

void StatusBarController::showPopover(std::optional<bool> withImportPanel)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (!m_statusItem || !m_statusItem->frame()) {
        showLibraryWindow(withImportPanel.value_or(false));
        return;
    }
    updatePopoverAnchor();
    platform::ui::Application::shared().activate(true);
    m_popover->show(m_popoverAnchor->rect(), m_popoverAnchor.get(), m_anchorEdge);
    updateStatusItem();
    if (withImportPanel.value_or(false))
        m_popover->openImportPanel();
}

void StatusBarController::showLibraryWindow(bool withImportPanel)
{
    if (!m_toldNoTray) {
        m_toldNoTray = true;
        internal::Logger::defaultInstance()->logInfo("No system tray is available: the status item shows when one starts.");
    }
    auto controller = construct<LibraryWindowController>();
    if (!controller)
        return;
    controller->showWindow(nullptr);
    if (!withImportPanel)
        return;
    auto window = controller->window();
    auto library = window ? std::dynamic_pointer_cast<LibraryViewController>(window->contentViewController()) : nullptr;
    if (library && library->importPanelViewController)
        library->importPanelViewController->open();
}

void StatusBarController::closePopover()
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (!m_popover)
        return;
    m_popover->close();
    m_popoverAnchor->orderOut(nullptr);
    updateStatusItem();
}

void StatusBarController::togglePopover()
{
    if (m_popover && m_popover->isShown())
        closePopover();
    else
        showPopover(std::nullopt);
}

void StatusBarController::showMenu()
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (!m_statusItem)
        return;
    auto keepAlive = weak_from_this().lock();
    closePopover();
    m_menuOpen = true;
    updateStatusItem();
    // The highlight ends as the menu goes: an item's action (an alert) may run on before
    // the call returns.
    std::weak_ptr<StatusBarController> weak = weak_from_this();
    auto closed = QObject::connect(m_altMenu.get(), &QMenu::aboutToHide, m_altMenu.get(), [weak] {
        if (auto self = weak.lock(); self && self->m_menuOpen) {
            self->m_menuOpen = false;
            self->updateStatusItem();
        }
    });
    m_statusItem->popUpMenu(*m_altMenu);
    QObject::disconnect(closed);
    if (m_menuOpen) {
        m_menuOpen = false;
        updateStatusItem();
    }
}

void StatusBarController::setRecordingSession(const std::shared_ptr<ScreenRecordingSession>& session)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    m_recordingSession = session;
    updateStatusItem();
    updateStatusItemButton();
    if (session && session->isRecording()) {
        std::weak_ptr<StatusBarController> weak = weak_from_this();
        ++m_timerStarts;
        setTimer(petrin::TimerSchedule::schedule(titleInterval, titleInterval, [weak] {
            if (auto self = weak.lock()) {
                ++self->m_timerFires;
                self->updateStatusItemButton();
            }
        }));
    } else {
        setTimer(nullptr);
    }
}

void StatusBarController::setTimer(std::shared_ptr<platform::foundation::Timer> timer)
{
    if (m_timer)
        m_timer->invalidate();
    m_timer = std::move(timer);
}

void StatusBarController::updatePopoverAnchor()
{
    if (!m_statusItem)
        return;
    auto frame = m_statusItem->frame();
    if (!frame)
        return;
    auto* screen = m_statusItem->screen();
    if (!screen)
        screen = QGuiApplication::screenAt(m_popoverAnchor->geometry().center());
    if (!screen)
        return;
    m_anchorEdge = statusbar::anchorEdge(*frame, screen->geometry());
    m_popoverAnchor->setFrame(statusbar::anchorStrip(*frame, screen->geometry()), false, false);
}

void StatusBarController::updateStatusItem()
{
    if (!m_statusItem)
        return;
    static const auto pelko = idleImage();
    static const auto stop = recordingImage();
    auto* button = m_statusItem->button();
    auto session = recordingSession();
    button->highlight((m_popover && m_popover->isShown()) || m_menuOpen);
    if (!session) {
        button->setImagePosition(platform::ui::StatusItemButton::ImagePosition::imageOnly);
        button->setImage(pelko);
        button->setAccentColor(std::nullopt);
        button->setAppearsDisabled(false);
    } else {
        button->setImagePosition(platform::ui::StatusItemButton::ImagePosition::imageLeft);
        button->setImage(stop);
        button->setAccentColor(recordingRed);
        button->setAppearsDisabled(session->isSelecting());
    }
}

void StatusBarController::updateStatusItemButton()
{
    if (!m_statusItem)
        return;
    auto session = recordingSession();
    m_statusItem->button()->setTitle(statusbar::title(session.get()));
}

}
