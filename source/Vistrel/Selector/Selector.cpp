#include "Vistrel/Selector/Selector.hpp"

#include "Vistrel/Screen/Screen.hpp"
#include "Platform/Foundation/MainQueue.hpp"
#include "Platform/Foundation/SerialQueue.hpp"
#include "Platform/Display/WindowWatch.hpp"
#include "Vistrel/Screen/Screen.Link.hpp"
#include "Vistrel/Selector/Selector.Manager.Event.hpp"
#include "Vistrel/Selector/Selector.Manager.Keyboard.hpp"
#include "Vistrel/Selector/Selector.Manager.Mouse.hpp"
#include "Vistrel/Selector/Selector.Manager.UI.hpp"
#include "Vistrel/Utility/Utility.Window.hpp"
#include "Vistrel/Vistrel.hpp"

#include <charconv>

#include <algorithm>

namespace vistrel {

void ScreenSelectorDelegate::screenSelectorStoreSelection(ScreenSelector&, std::optional<ScreenSelection>,
    std::optional<ScreenSelection::Mode>)
{
}

std::optional<ScreenSelection> ScreenSelectorDelegate::screenSelectorRestoreSelection(ScreenSelector&,
    std::optional<ScreenSelection::Mode>)
{
    return std::nullopt;
}

std::shared_ptr<ScreenSelector> ScreenSelector::make(std::shared_ptr<ScreenSelectorUIManager> uiManager)
{
    auto selector = std::shared_ptr<ScreenSelector>(new ScreenSelector(std::move(uiManager)));
    selector->m_mouseManager->setSelector(selector);
    selector->m_uiManager->setSelector(selector);
    selector->m_tracker->setSelector(selector);
    return selector;
}

ScreenSelector::ScreenSelector(std::shared_ptr<ScreenSelectorUIManager> uiManager)
    : m_tracker(Tracker::make())
    , m_keyboardManager(ScreenSelectorKeyboardManager::make())
    , m_mouseManager(ScreenSelectorMouseManager::make())
    , m_uiManager(std::move(uiManager))
{
}

void ScreenSelector::update()
{
    const bool visible = isVisible();
    const bool active = visible && isEnabled();
    auto events = ScreenSelectorEventManager::defaultInstance();
    auto self = shared_from_this();
    if (active && !events->contains(self))
        events->insert(self);
    else if (!active && events->contains(self))
        events->remove(self);
    m_keyboardManager->setEnabled(active);
    m_mouseManager->setEnabled(active);
    m_uiManager->setLocked(!active);
    m_uiManager->setVisible(visible);
    // A window selection keeps following its window while counting and recording.
    m_tracker->setEnabled(visible);
}

void ScreenSelector::setVisible(bool visible)
{
    if (m_synchronized.isVisible.get() == visible)
        return;
    m_synchronized.isVisible.set(visible);
    auto delegate = this->delegate();
    if (visible)
        setSelection(delegate ? delegate->screenSelectorRestoreSelection(*this, mode()) : std::nullopt);
    else if (delegate)
        delegate->screenSelectorStoreSelection(*this, selection(), mode());
    setEnabled(visible);
    update();
}

void ScreenSelector::setEnabled(bool enabled)
{
    if (m_synchronized.isEnabled.get() == enabled)
        return;
    m_synchronized.isEnabled.set(enabled);
    update();
}

void ScreenSelector::setMode(std::optional<Mode> mode)
{
    const auto previous = m_synchronized.mode.get();
    if (previous == mode)
        return;
    m_synchronized.mode.set(mode);
    m_mouseManager->setMode(mode);
    m_uiManager->setMode(mode);

    const auto current = selection();
    if (previous == Mode::window && current && current->frame().local()) {
        setSelection(ScreenSelection::withFrame(*current->frame().local(), current->screen()));
    } else if (current && mode && current->mode() == *mode) {
        // A selection of the new mode was set just now (a window picked while in
        // area mode): it is what the user chose, not to be replaced by a stored one.
    } else {
        auto delegate = this->delegate();
        setSelection(delegate ? delegate->screenSelectorRestoreSelection(*this, mode) : std::nullopt);
    }
    update();
    if (this->mode() == mode)
        m_pipe.mode.input.send(mode);
}

void ScreenSelector::setSelection(std::optional<ScreenSelection> selection)
{
    std::optional<ScreenSelection> candidate;
    if (selection)
        candidate = selection->configure(configuration());
    if (m_synchronized.selection.get() == candidate)
        return;
    m_synchronized.selection.set(candidate);
    forward(candidate);
    if (candidate && candidate->mode() != mode())
        setMode(candidate->mode());
    if (m_synchronized.selection.get() == candidate)
        m_pipe.selection.input.send(candidate);
}

void ScreenSelector::forward(const std::optional<ScreenSelection>& selection)
{
    const auto unconfigured = selection ? std::optional(selection->configure(std::nullopt)) : std::nullopt;
    m_mouseManager->setSelection(unconfigured);
    m_uiManager->setSelection(unconfigured);
    m_tracker->setSelection(unconfigured);
}

void ScreenSelector::setConfiguration(std::optional<Configuration> configuration)
{
    if (m_synchronized.configuration.get() == configuration)
        return;
    m_synchronized.configuration.set(configuration);
    auto current = selection();
    if (!current || current->configuration() == configuration)
        return;
    auto configured = current->configure(configuration);
    m_synchronized.selection.set(configured);
    forward(configured);
    m_pipe.selection.input.send(configured);
}

void ScreenSelector::select(const petrin::Rect& frame, const ScreenPtr& screen)
{
    if (screen) {
        setSelection(ScreenSelection::withLocal(frame, screen));
        return;
    }
    if (auto found = Screen::containing(frame))
        setSelection(ScreenSelection::withGlobal(frame, found));
}

std::optional<petrin::Rect> ScreenSelector::adjustableFrame() const
{
    if (mode() != Mode::area)
        return std::nullopt;
    auto current = selection();
    if (!current)
        return std::nullopt;
    return current->frame().local();
}

void ScreenSelector::move(Axis along, double by)
{
    auto frame = adjustableFrame();
    if (!frame)
        return;
    if (along == Axis::horizontal)
        frame->origin.x += by;
    else
        frame->origin.y -= by;
    select(*frame, selection()->screen());
}

void ScreenSelector::resize(Axis along, double by, bool centered)
{
    auto frame = adjustableFrame();
    if (!frame)
        return;
    const auto before = *frame;
    const double grow = centered ? 2 * by : by;
    // A shrink stops at 1 point, around the edge or centre that the resize keeps:
    // a selection of no area would reach the captor and the encoders.
    if (along == Axis::horizontal) {
        frame->size.width = std::max(1.0, before.size.width + grow);
        frame->origin.x = centered ? before.midX() - frame->size.width / 2 : before.origin.x;
    } else {
        frame->size.height = std::max(1.0, before.size.height + grow);
        frame->origin.y = centered ? before.midY() - frame->size.height / 2 : before.maxY() - frame->size.height;
    }
    select(*frame, selection()->screen());
}

std::shared_ptr<ScreenSelector::ModeProperty> ScreenSelector::reactiveMode()
{
    return bindle::property<ScreenSelector, std::optional<Mode>>(shared_from_this(),
        bindle::PropertyAccessor<ScreenSelector, std::optional<Mode>>::of(&ScreenSelector::mode, std::string("mode")),
        m_pipe.mode.output);
}

std::shared_ptr<ScreenSelector::SelectionProperty> ScreenSelector::reactiveSelection()
{
    return bindle::property<ScreenSelector, std::optional<ScreenSelection>>(shared_from_this(),
        bindle::PropertyAccessor<ScreenSelector, std::optional<ScreenSelection>>::of(&ScreenSelector::selection,
            std::string("selection")),
        m_pipe.selection.output);
}

// Tracker

namespace {

// Ticks a still, watched window goes without a look (a second at 60 Hz).
constexpr int quietTicks = 60;

std::string describe(const petrin::Rect& r)
{
    auto whole = [](double v) { return std::to_string(static_cast<long long>(v)); };
    return "x:" + whole(r.minX()) + " y:" + whole(r.maxY()) + " w:" + whole(r.width()) + " h:" + whole(r.height());
}

// A decimal number as the logs print it: at least one fraction digit ("2.0", "1.5").
std::string decimal(double value)
{
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, error == std::errc() ? end : buffer);
    if (text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

}

std::string ScreenSelector::Tracker::Selection::description() const
{
    const auto owner = window.owner.name ? "`" + *window.owner.name + "`" : std::string("nil");
    const auto main = Screen::main();
    const bool isMain = main && Screen::id(main) == Screen::id(screen);
    const auto config = configuration && configuration->contains(Configuration::shadow()) ? "shadow" : "none";
    return "Selection(owner: " + owner + " screen: <" + (isMain ? "main" : "non-main") + ", " + describe(Screen::frame(screen))
        + ">, scale: " + decimal(Screen::backingScaleFactor(screen)) + ", config: " + config + ")";
}

std::shared_ptr<ScreenSelector::Tracker> ScreenSelector::Tracker::make(WindowLookup lookup)
{
    const bool watchesWindow = !lookup;
    if (!lookup) {
        // A tick's lookup reads the frame alone and answers with the last full
        // description while the frame is unchanged: owner, name and process are read
        // only when there is a new frame to hand back. Runs on the tracker's queue only.
        lookup = [last = std::optional<ScreenWindow>()](WindowId id) mutable -> std::optional<ScreenWindow> {
            if (last && last->id == id) {
                auto frame = ScreenWindowUtility::frame(id);
                if (frame && *frame == last->frame)
                    return last;
            }
            last = ScreenWindowUtility::window(id);
            return last;
        };
    }
    return std::shared_ptr<Tracker>(new Tracker(std::move(lookup), watchesWindow));
}

ScreenSelector::Tracker::Tracker(WindowLookup lookup, bool watchesWindow)
    : m_queue(platform::foundation::SerialQueue::make("Tracker"))
    , m_lookup(std::move(lookup))
    , m_watchesWindow(watchesWindow)
{
}

ScreenSelector::Tracker::~Tracker()
{
    if (m_screenLink)
        m_screenLink->stop();
}

void ScreenSelector::Tracker::setEnabled(bool enabled)
{
    if (m_synchronized.isEnabled.get() == enabled)
        return;
    m_synchronized.isEnabled.set(enabled);
    update();
}

std::optional<ScreenSelection> ScreenSelector::Tracker::selection() const
{
    auto record = m_synchronized.selection.get();
    if (!record)
        return std::nullopt;
    return ScreenSelection::withWindow(record->window, record->screen, record->configuration);
}

void ScreenSelector::Tracker::setSelection(std::optional<ScreenSelection> selection)
{
    auto record = m_synchronized.selection.get();
    const auto& window = selection ? selection->window() : std::nullopt;
    const bool sameWindow = (!window && !record) || (window && record && window->id == record->window.id);
    const auto screen = selection ? selection->screen() : nullptr;
    const bool sameScreen = (!screen && !record) || (record && screen == record->screen);
    const auto configuration = selection ? selection->configuration() : std::nullopt;
    const bool sameConfiguration = record ? configuration == record->configuration : !configuration;
    if (sameWindow && sameScreen && sameConfiguration) {
        if (record && window) {
            record->window = *window;
            m_synchronized.selection.set(record);
        }
        return;
    }
    if (selection && window)
        m_synchronized.selection.set(Selection {*window, screen, configuration});
    else
        m_synchronized.selection.set(std::nullopt);
    update();
}

void ScreenSelector::Tracker::update()
{
    std::shared_ptr<ScreenLink> link;
    auto record = m_synchronized.selection.get();
    if (isEnabled() && record) {
        logInfo([&] {
            return "Update screen link for screen id: " + std::to_string(Screen::id(record->screen)) + ", selection: " + record->description()
                + ".";
        });
        std::weak_ptr<Tracker> weak = weak_from_this();
        // A still window is not asked about sixty times a second: without a
        // notification from the server it cannot have moved. One tick a second
        // looks all the same, in case a notification never comes.
        auto watch = m_watchesWindow ? platform::display::WindowWatch::make(record->window.id) : nullptr;
        try {
            link = ScreenLink::make(Screen::id(record->screen), std::nullopt, [weak, watch, quiet = 0](const auto&) mutable {
                if (watch && !watch->takeChange() && ++quiet < quietTicks)
                    return;
                quiet = 0;
                if (auto self = weak.lock())
                    self->synchronizeSelection();
            });
        } catch (...) {
            logError([] { return std::string("Could not recreate screen link."); });
        }
    }
    if (m_screenLink)
        m_screenLink->stop();
    m_screenLink = std::move(link);
    if (m_screenLink)
        m_screenLink->start();
}

void ScreenSelector::Tracker::synchronizeSelection()
{
    // One block at most waits: slow lookups skip ticks instead of piling up.
    if (m_isWaiting.exchange(true))
        return;
    m_queue->async([self = shared_from_this()] {
        self->m_isWaiting.store(false);
        self->check();
    });
}

void ScreenSelector::Tracker::check()
{
    // The selector is never held here: its last owner may let go meanwhile, and
    // tearing it down (windows, event observers) must happen on the main thread.
    std::weak_ptr<ScreenSelector> weakSelector = m_selector;
    if (weakSelector.expired())
        return;
    auto record = m_synchronized.selection.get();
    if (!record)
        return;
    auto found = m_lookup(record->window.id);
    if (found && found->frame == record->window.frame)
        return;
    std::optional<ScreenSelection> next;
    if (found)
        next = ScreenSelection::withWindow(*found, record->screen, record->configuration);
    const WindowId followed = record->window.id;
    platform::foundation::MainQueue::async([weakSelector, next, followed] {
        auto selector = weakSelector.lock();
        if (!selector)
            return;
        // A late result for a window no longer selected would bring it back.
        auto current = selector->selection();
        if (!current || !current->window() || current->window()->id != followed)
            return;
        selector->setSelection(next);
    });
}

}
