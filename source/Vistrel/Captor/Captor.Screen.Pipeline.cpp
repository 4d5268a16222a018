#include "Vistrel/Captor/Captor.Screen.hpp"

#include "Vistrel/Utility/Utility.MainThread.hpp"

#include "Harkline/Observer/Event/EventObserver.hpp"
#include "Harkline/Observer/Notification/NotificationObserver.hpp"
#include "Internal/Extension/PixelBuffer.hpp"
#include "Internal/Extension/SampleBuffer.hpp"
#include "Internal/Extension/Thread.hpp"
#include "Media/ErrorText.hpp"
#include "Platform/Display/Event.hpp"
#include "Platform/Foundation/BlockCache.hpp"
#include "Platform/Foundation/MainQueue.hpp"
#include "Platform/Foundation/OperationQueue.hpp"
#include "Platform/Foundation/RingQueue.hpp"
#include "Platform/Foundation/SerialQueue.hpp"
#include "Platform/Graphics/ColorSpace.hpp"
#include "Platform/Graphics/ImageContext.hpp"
#include "Platform/Media/PixelBufferPool.hpp"
#include "Sturdel/Atomic.hpp"
#include "Vistrel/Interaction/Interaction.Manager.hpp"
#include "Vistrel/Screen/Screen.Link.hpp"
#include "Vistrel/Screen/Screen.Observer.hpp"
#include "Vistrel/Screen/Screen.hpp"
#include "Vistrel/Vistrel.hpp"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <limits>

namespace vistrel {

using platform::display::EventMasks::flagsChanged;
using platform::display::EventMasks::keyDown;
using platform::display::EventMasks::leftMouseDown;
using platform::display::EventMasks::otherMouseDown;
using platform::display::EventMasks::rightMouseDown;

// Named, not anonymous: ScreenCaptor::Private holds it.
namespace detail {

// One frame from its tick to its delivery: what its render needs, then what came
// of it. The render fields are the render operation's alone once it is queued (it
// lets go of them when done); the result fields belong to the access queue.
struct Frame {
    std::weak_ptr<ScreenCaptor> captor;
    std::shared_ptr<platform::media::PixelBufferPool> pool;
    std::shared_ptr<platform::graphics::ImageContext> context;
    platform::graphics::CIImage image;
    std::shared_ptr<const ScreenCaptor::FrameRenderer> renderer;
    double timestamp = 0;

    media::SampleBufferPtr sample;
    bool failed = false;
};

}

using detail::Frame;

namespace {

// Frames are made at frame rate and live a few frames each: their memory (with
// their shared count) is recycled, so a warm capture allocates none. Leaked on
// purpose: a frame may end on a thread that outlives static destructors.
std::shared_ptr<Frame> makeFrame()
{
    static auto* cache = new platform::foundation::BlockCache(32);
    return std::allocate_shared<Frame>(platform::foundation::BlockCacheAllocator<Frame>(cache));
}

void onMain(std::function<void()> block)
{
    if (onMainThread() || !QCoreApplication::instance())
        block();
    else
        platform::foundation::MainQueue::async(std::move(block));
}

// Seconds a pooled buffer made for a burst stays unused before it is freed.
constexpr double burstBufferAge = 1.0;

std::string seconds(double value)
{
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
    return std::string(buffer, result.ptr) + "s";
}

std::string stateName(media::Captor::State state)
{
    return std::string(media::Captor::name(state));
}

}

struct ScreenCaptor::Private {
    std::shared_ptr<sturdel::Lock> lock = sturdel::Lock::make();
    sturdel::Atomic<std::vector<platform::reactive::DisposablePtr>> harkline {{}, lock};
    sturdel::Atomic<std::optional<ScreenSelection>> initialSelection {std::nullopt, lock};
    sturdel::Atomic<std::optional<ScreenSelection>> currentSelection {std::nullopt, lock};
    sturdel::Atomic<std::shared_ptr<ScreenLink>> screenLink {nullptr, lock};
    sturdel::Atomic<std::int64_t> iterationCount {0, lock};
    sturdel::Atomic<std::shared_ptr<platform::graphics::ImageContext>> context {nullptr, lock};
    sturdel::Atomic<std::shared_ptr<platform::media::PixelBufferPool>> pixelBufferPool {nullptr, lock};
    sturdel::Atomic<std::shared_ptr<const FrameRenderer>> frameRenderer {nullptr, lock};

    // The captor's own state changes, which switch the observers below.
    platform::reactive::DisposablePtr monitoring;

    // Main thread.
    std::shared_ptr<harkline::NotificationObserver> screen;
    std::shared_ptr<harkline::EventObserver> keyboard;
    std::shared_ptr<harkline::EventObserver> mouse;

    // Set while a start makes and starts the link: its first ticks may come before
    // the captor reports capturing, and must not take that link down.
    std::atomic<bool> starting {false};
    // Warm-ups under way on the render queue: until a started link's pool is made,
    // its ticks take nothing.
    std::atomic<int> warming {0};

    // Frames taken whose sample the access queue has not stored yet: rendering,
    // or rendered while the access queue runs behind.
    std::atomic<std::int64_t> unstored {0};
    // Frames taken and not yet handed to the consumer (nor skipped as failed): those
    // on their way, which the consumer's room must hold besides.
    std::atomic<std::int64_t> undelivered {0};

    // The tick's thread only.
    std::optional<std::int64_t> startDate;
    // Ticks left out since the last report because the consumer had no room, and
    // when the next report is due: one line a second at most, never one a frame.
    std::int64_t roomSkips = 0;
    std::int64_t roomSkipsReportDue = std::numeric_limits<std::int64_t>::min();
    // The access queue only: the frames in tick order, waiting for delivery.
    platform::foundation::RingQueue<std::shared_ptr<Frame>> sampleBuffers;
};

std::shared_ptr<ScreenCaptor> ScreenCaptor::make(std::optional<ScreenSelection> selection,
    std::optional<Configuration> configuration)
{
    return make(std::make_shared<ScreenCaptorDefaultSource>(), std::move(selection), std::move(configuration));
}

std::shared_ptr<ScreenCaptor> ScreenCaptor::make(std::shared_ptr<ScreenCaptorSource> source,
    std::optional<ScreenSelection> selection, std::optional<Configuration> configuration)
{
    std::shared_ptr<ScreenCaptor> captor(new ScreenCaptor(std::move(source), configuration.value_or(Configuration {})));
    captor->initialize();
    std::weak_ptr<ScreenCaptor> weak = captor;
    captor->mediator()->start = [weak] {
        if (auto self = weak.lock())
            self->run([&] { self->startCapturing(); });
    };
    captor->mediator()->stop = [weak] {
        if (auto self = weak.lock())
            self->run([&] { self->stopCapturing(); });
    };
    auto& p = *captor->m_private;
    p.screen = harkline::NotificationObserver::make(false);
    p.screen->add(std::string(didChangeVisibleScreenParametersNotification), {}, nullptr, std::function<void()>([weak] {
        if (auto self = weak.lock())
            self->run([&] { self->createScreenLink(std::nullopt); });
    }));
    auto handle = [weak](const platform::display::Event& event) {
        auto self = weak.lock();
        // An event that arrives before the monitors are switched off is not the
        // recording's any more.
        if (!self || self->state() != State::capturing)
            return;
        if (auto manager = self->m_source->interactionManager())
            manager->handle(event);
    };
    p.keyboard = harkline::EventObserver::make(false);
    p.keyboard->add(keyDown | flagsChanged, handle, true);
    p.mouse = harkline::EventObserver::make(false);
    p.mouse->add(leftMouseDown | rightMouseDown | otherMouseDown, handle, true);
    // Every change of state passes here first, whoever reported it: the link, a
    // step that threw inside `run()`, or the base captor's own checks.
    p.monitoring = captor->reactiveState()->signal().observeValues([weak](State) {
        if (auto self = weak.lock())
            self->updateMonitors();
    });
    captor->setSelection(std::move(selection));
    return captor;
}

ScreenCaptor::ScreenCaptor(std::shared_ptr<ScreenCaptorSource> source, Configuration configuration)
    : media::Captor(Mediator::make())
    , m_source(std::move(source))
    , m_configuration(std::move(configuration))
    , m_renderQueue(platform::foundation::OperationQueue::make())
    , m_accessQueue(platform::foundation::SerialQueue::make("ScreenCaptor"))
    , m_private(std::make_unique<Private>())
{
    m_renderQueue->setMaxConcurrentOperationCount(int(m_configuration.renderLaneCount()));
}

std::int64_t ScreenCaptor::Configuration::renderLaneCount() const
{
    return std::max<std::int64_t>(1, renderLanes.value_or(internal::processorCount()));
}

std::int64_t ScreenCaptor::Configuration::steadyFrameCount() const
{
    const auto renders = renderLaneCount();
    return renders + 1 + std::max<std::int64_t>(0, consumerFrames.value_or(renders + 1));
}

ScreenCaptor::~ScreenCaptor()
{
    if (m_private->monitoring)
        m_private->monitoring->dispose();
    for (auto& subscription : m_private->harkline.swap({}))
        subscription->dispose();
    // Observers are main-thread objects: the closure takes the only references, so
    // they end wherever it ends — never here, after the main thread has let go of them.
    onMain([screen = std::move(m_private->screen), keyboard = std::move(m_private->keyboard),
               mouse = std::move(m_private->mouse)] {});
}

std::optional<ScreenSelection> ScreenCaptor::selection() const
{
    return m_private->currentSelection.get();
}

bool ScreenCaptor::endsOrdinarily(const std::exception_ptr& error) const
{
    auto const* typed = media::errorAs<ScreenCaptorError>(error);
    if (!typed || typed->kind() != ScreenCaptorError::Kind::noSelection)
        return false;
    auto const initial = m_private->initialSelection.get();
    return initial && initial->window().has_value();
}

namespace {

std::optional<std::uint32_t> displayOf(const std::optional<ScreenSelection>& selection)
{
    if (!selection)
        return std::nullopt;
    if (selection->window()) {
        if (auto display = selection->window()->display())
            return display;
    }
    return std::uint32_t(Screen::id(selection->screen()));
}

std::optional<double> rateOf(std::optional<std::uint32_t> display)
{
    if (!display)
        return std::nullopt;
    return Screen::refreshRate(Screen::with(*display));
}

}

void ScreenCaptor::setSelection(std::optional<ScreenSelection> selection)
{
    auto& p = *m_private;
    auto previous = p.currentSelection.get();
    p.lock->locked([&] {
        if (!p.currentSelection.unwrapped())
            p.initialSelection.unwrapped() = selection;
        auto& initial = p.initialSelection.unwrapped();
        p.currentSelection.unwrapped() = selection
            ? std::optional<ScreenSelection>(selection->configure(initial ? initial->configuration() : std::nullopt))
            : std::nullopt;
    });
    auto before = displayOf(previous);
    auto after = displayOf(selection);
    if (before != after || rateOf(before) != rateOf(after))
        run([&] { updateScreenLink(); });
}

platform::graphics::CIImage ScreenCaptor::capture()
{
    return composeFrame(m_private->initialSelection.get(), m_private->currentSelection.get(), m_configuration.capture,
        *m_source);
}

void ScreenCaptor::setFrameRenderer(FrameRenderer renderer)
{
    m_private->frameRenderer.set(renderer ? std::make_shared<const FrameRenderer>(std::move(renderer)) : nullptr);
}

std::shared_ptr<ScreenLink> ScreenCaptor::screenLink() const
{
    return m_private->screenLink.get();
}

std::shared_ptr<platform::media::PixelBufferPool> ScreenCaptor::pixelBufferPool() const
{
    return m_private->pixelBufferPool.get();
}

void ScreenCaptor::startCapturing()
{
    auto& p = *m_private;
    p.iterationCount.set(0);
    p.starting = true;
    struct Started {
        std::atomic<bool>& starting;
        ~Started() { starting = false; }
    } started {p.starting};
    createScreenLink(true);
}

void ScreenCaptor::stopCapturing()
{
    destroyScreenLink(true);
}

void ScreenCaptor::createScreenLink(std::optional<bool> start)
{
    auto& p = *m_private;
    auto selection = p.currentSelection.get();
    if (!selection)
        throw ScreenCaptorError(ScreenCaptorError::Kind::noSelection);
    auto global = selection->frame().global();
    if (!global)
        throw ScreenCaptorError(ScreenCaptorError::Kind::cannotCalculateSelectionArea);
    logInfo([&selection] {
        return "ScreenCaptor creating screen link for screen id: " + std::to_string(Screen::id(selection->screen()))
            + ", selection: " + selection->description() + ".";
    });
    bool shouldStart = start.value_or(state() == State::capturing);
    for (auto& subscription : p.harkline.swap({}))
        subscription->dispose();
    if (auto old = p.screenLink.get())
        old->stop();
    setScreenLink(nullptr);

    std::weak_ptr<ScreenCaptor> weak = std::static_pointer_cast<ScreenCaptor>(shared_from_this());
    auto healthCheck = std::make_shared<std::int64_t>(std::numeric_limits<std::int64_t>::min());
    auto handler = [weak, healthCheck](const platform::display::DisplayTimeStamp& stamp) {
        std::int64_t now = stamp.hostTime;
        if (*healthCheck < now) {
            *healthCheck = now + 1'000'000'000;
            // A line a second is no news: kept for chasing a stalled capture.
            logDebug([] { return std::string("ScreenCaptor health check…"); });
        }
        if (auto self = weak.lock())
            self->tick(now);
    };

    double scale = Screen::backingScaleFactor(selection->screen());
    // The overlay is a main-thread widget tree. Off the main thread it is made
    // there later (below), never waited for: the main thread may itself be waiting
    // for this thread, as a display clock's stop joins its thread.
    std::shared_ptr<InteractionManager> manager;
    const bool interactions = m_configuration.capture.containsInteractions();
    const bool overlayHere = onMainThread() || !QCoreApplication::instance();
    if (interactions && overlayHere)
        manager = InteractionManager::make(*global, scale);
    auto link = ScreenLink::make(Screen::id(selection->screen()), m_configuration.frameRate, handler,
        m_configuration.clockDriving);
    auto sRGB = platform::graphics::ColorSpace::createWithName(platform::graphics::kCGColorSpaceSRGB);
    auto context = platform::graphics::ImageContext::make({sRGB, sRGB});
    platform::media::Dictionary attributes = m_configuration.pixelBufferAttributes.value_or(platform::media::Dictionary {});
    // The captor's own keys win over the configured ones.
    attributes[platform::media::kCVPixelBufferWidthKey] = global->size.width * scale;
    attributes[platform::media::kCVPixelBufferHeightKey] = global->size.height * scale;
    attributes[platform::media::kCVPixelBufferMetalCompatibilityKey] = true;
    // What a steady recording holds at once (as configured) is made and kept from
    // here. A buffer made while capturing is a fresh picture's worth of page faults
    // inside a frame's render, so that much is warm before the first tick. A burst (a
    // writer running behind fills its queue) makes more; they are freed once they have
    // waited a second unused. Bounded by bytes: at 4K the warm buffers stop at what
    // 1080p would take.
    const double bytes = std::max(1.0, double(global->size.width * scale) * double(global->size.height * scale) * 4);
    const auto renders = m_configuration.renderLaneCount();
    const auto inFlight = double(m_configuration.steadyFrameCount());
    const double warm = std::clamp(std::floor(192.0 * 1024 * 1024 / bytes), 4.0, std::max(4.0, inFlight));
    auto makePool = [attributes, warm] {
        return internal::CVPixelBufferPool::create(
            platform::media::Dictionary {{platform::media::kCVPixelBufferPoolMinimumBufferCountKey, warm},
                {platform::media::kCVPixelBufferPoolMaximumBufferAgeKey, burstBufferAge}},
            attributes);
    };
    // A link that starts gets its pool from the warm-up below.
    auto pool = shouldStart ? nullptr : makePool();
    if (shouldStart)
        ++p.warming;
    m_source->setInteractionManager(manager);
    setScreenLink(link);
    p.context.set(context);
    p.pixelBufferPool.set(pool);
    if (interactions && !overlayHere) {
        platform::foundation::MainQueue::async([weak, link = std::weak_ptr<ScreenLink>(link), frame = *global, scale] {
            auto self = weak.lock();
            auto current = link.lock();
            // A link made since has its own overlay.
            if (!self || !current || self->m_private->screenLink.get() != current)
                return;
            self->run([&] { self->m_source->setInteractionManager(InteractionManager::make(frame, scale)); });
        });
    }
    if (!shouldStart)
        return;
    // The pool's buffers, the first captures (the server's shared images, as many as
    // renders hold at once) and the first render's paths are page faults and set-up
    // worth hundreds of milliseconds: made on the render queue, they are the first
    // frame's wait and never the caller's. The link runs meanwhile, so the captor
    // reports capturing at once; its ticks take nothing until the pool is in.
    auto warmUp = [weak, made = std::weak_ptr<ScreenLink>(link), context, makePool, renders] {
        auto self = weak.lock();
        if (!self)
            return;
        auto& p = *self->m_private;
        struct Warmed {
            std::atomic<int>& warming;
            ~Warmed() { --warming; }
        } warmed {p.warming};
        auto current = [&p, &made] {
            auto link = made.lock();
            return link && p.screenLink.get() == link;
        };
        // Stopped or rebuilt before the warm-up began: nothing is wanted of it.
        if (!current())
            return;
        std::shared_ptr<platform::media::PixelBufferPool> pool;
        std::exception_ptr failure;
        try {
            pool = makePool();
        } catch (...) {
            failure = std::current_exception();
        }
        // A capture or render that fails here is left to the first tick, which
        // reports it as capturing would.
        if (pool) {
            try {
                std::vector<platform::graphics::CIImage> held;
                for (std::int64_t i = 0; i <= renders; ++i)
                    held.push_back(self->capture());
                auto buffer = internal::CVPixelBufferPool::pixelBuffer(*pool);
                for (const auto& image : held)
                    renderFrame(*context, image, *buffer);
                // Samples are made at frame rate from recycled blocks: as many as the
                // pool's pictures can be on their way at once are made and let go here,
                // so a recording never reaches for a new block.
                std::vector<media::SampleBufferPtr> samples;
                samples.reserve(2 * pool->minimumBufferCount());
                for (std::size_t i = 0; i < 2 * pool->minimumBufferCount(); ++i)
                    samples.push_back(internal::CMSampleBuffer::create(buffer, 0.0));
            } catch (...) {
            }
        }
        // Only the link it was made for takes the pool; a stop or a rebuild since
        // has dropped that link, and its failure is no longer the captor's.
        bool taken = false;
        auto link = made.lock();
        p.lock->locked([&] {
            taken = link && p.screenLink.unwrapped() == link;
            if (taken && pool)
                p.pixelBufferPool.unwrapped() = pool;
        });
        if (taken && failure)
            self->run([&] { std::rethrow_exception(failure); });
    };
    // The start switches the monitors on, which asks the X server and waits for its
    // answers on the main thread: asked before the warm-up's first pictures fill the
    // server, not behind them.
    link->start();
    m_renderQueue->addOperation(std::move(warmUp));
}

void ScreenCaptor::destroyScreenLink(std::optional<bool> stop)
{
    auto& p = *m_private;
    if (stop.value_or(false)) {
        if (auto link = p.screenLink.get())
            link->stop();
    }
    m_source->setInteractionManager(nullptr);
    setScreenLink(nullptr);
}

void ScreenCaptor::updateScreenLink()
{
    auto current = state();
    logInfo([current] { return std::string("ScreenCaptor updating screen link with current state: ") + stateName(current); });
    if (current == State::capturing)
        createScreenLink(std::nullopt);
    else
        destroyScreenLink(std::nullopt);
}

void ScreenCaptor::setScreenLink(std::shared_ptr<ScreenLink> link)
{
    auto& p = *m_private;
    for (auto& subscription : p.harkline.swap({}))
        subscription->dispose();
    std::shared_ptr<ScreenLink> released;
    std::vector<platform::reactive::DisposablePtr> subscriptions;
    if (link) {
        std::weak_ptr<ScreenCaptor> weak = std::static_pointer_cast<ScreenCaptor>(shared_from_this());
        subscriptions.push_back(link->reactiveError().observeValues([weak](const std::exception_ptr& error) {
            if (auto self = weak.lock())
                self->synchronizeState(int(ScreenLink::State::interrupted), error);
        }));
        subscriptions.push_back(link->reactiveState()->signal().observeValues([weak](ScreenLink::State state) {
            if (auto self = weak.lock())
                self->synchronizeState(int(state), nullptr);
        }));
    }
    bool linkRuns = link && link->state() != ScreenLink::State::idle;
    auto linkState = link ? link->state() : ScreenLink::State::idle;
    p.lock->locked([&] {
        released = std::exchange(p.screenLink.unwrapped(), link);
        p.harkline.unwrapped() = subscriptions;
    });
    if (linkRuns)
        synchronizeState(int(linkState), nullptr);
    // The old link goes outside the lock: releasing it stops its clock.
    released.reset();
}

void ScreenCaptor::synchronizeState(int linkStateValue, std::exception_ptr error)
{
    auto linkState = ScreenLink::State(linkStateValue);
    auto current = state();
    std::optional<State> next;
    switch (linkState) {
    case ScreenLink::State::idle:
        if (current == State::capturing)
            next = State::idle;
        break;
    case ScreenLink::State::running:
        if (current != State::capturing)
            next = State::capturing;
        break;
    case ScreenLink::State::interrupted:
        if (current != State::interrupted)
            next = State::interrupted;
        break;
    }
    if (!next)
        return;
    auto to = *next;
    logInfo([current, to] {
        return std::string("ScreenCaptor synchronizing with screen link state from: ") + stateName(current) + ", to: "
            + stateName(to);
    });
    mediator()->state(to, to == State::interrupted ? error : nullptr);
}

void ScreenCaptor::updateMonitors()
{
    // The switch reads the state when it runs on the main thread, so switches
    // queued by changes in quick succession end as the last state says.
    std::weak_ptr<ScreenCaptor> weak = std::static_pointer_cast<ScreenCaptor>(shared_from_this());
    onMain([weak] {
        auto self = weak.lock();
        if (!self)
            return;
        const bool capturing = self->state() == State::capturing;
        const auto capture = self->m_configuration.capture;
        self->m_private->screen->setActive(capturing);
        self->m_private->keyboard->setActive(capturing && capture.contains(Capture::keyboardInteractions()));
        self->m_private->mouse->setActive(capturing && capture.contains(Capture::mouseInteractions()));
    });
}

void ScreenCaptor::tick(std::int64_t monotonicNanoseconds)
{
    iterate(monotonicNanoseconds);
}

void ScreenCaptor::iterate(std::int64_t now)
{
    auto& p = *m_private;
    // A warm-up holds the render queue and the pool is not in yet: not a frame's tick.
    if (p.warming.load() > 0)
        return;
    // A full render queue, or an access queue so far behind that the frames waiting
    // for it hold what a steady recording holds in all: each frame more would be
    // one more picture held, and its consumer would refuse such a burst anyway.
    if (m_renderQueue->operationCount() >= std::size_t(m_renderQueue->maxConcurrentOperationCount())
        || p.unstored.load() >= m_configuration.steadyFrameCount()) {
        double elapsed = p.startDate ? double(now - *p.startDate) / 1e9 : 0.0;
        logInfo([elapsed] { return "Skipping " + seconds(elapsed) + " ScreenCaptor iteration due to over-queuing…"; });
        return;
    }
    auto context = p.context.get();
    if (!context)
        throw ScreenCaptorError(ScreenCaptorError::Kind::noContext);
    auto pool = p.pixelBufferPool.get();
    if (!pool)
        throw ScreenCaptorError(ScreenCaptorError::Kind::noPixelBufferPool);
    auto count = p.iterationCount.get() + 1;
    p.iterationCount.set(count);
    if (count <= 3)
        return;
    if (state() != State::capturing) {
        if (!p.starting)
            updateScreenLink();
        return;
    }
    // A consumer running behind would refuse this frame, as it would any frame more
    // than it has room for beyond those on their way: not made, so the capture and
    // render it would cost go to the consumer's catching up.
    if (auto room = consumerRoom(); room && p.undelivered.load() >= *room) {
        // The frames that wait for a delivery go out all the same.
        m_accessQueue->async([self = std::static_pointer_cast<ScreenCaptor>(shared_from_this())] {
            self->deliverStored();
        });
        ++p.roomSkips;
        if (now >= p.roomSkipsReportDue) {
            p.roomSkipsReportDue = now + 1'000'000'000;
            const double elapsed = p.startDate ? double(now - *p.startDate) / 1e9 : 0.0;
            logInfo([skipped = p.roomSkips, elapsed] {
                return "Skipped " + std::to_string(skipped) + " ScreenCaptor iteration(s) up to " + seconds(elapsed)
                    + " as the consumer had no room…";
            });
            p.roomSkips = 0;
        }
        return;
    }
    auto image = capture();
    if (!p.startDate)
        p.startDate = now;
    double timestamp = double(now - *p.startDate) / 1e9;

    // Each closure below holds the frame (and the captor) only, so it fits in the
    // queues' blocks: handing a frame along allocates nothing.
    auto frame = makeFrame();
    ++p.unstored;
    ++p.undelivered;
    frame->captor = std::static_pointer_cast<ScreenCaptor>(shared_from_this());
    frame->pool = std::move(pool);
    frame->context = std::move(context);
    frame->image = std::move(image);
    frame->renderer = p.frameRenderer.get();
    frame->timestamp = timestamp;
    m_renderQueue->addOperation([frame] {
        auto self = frame->captor.lock();
        if (!self)
            return;
        media::SampleBufferPtr sample;
        bool rendered = self->run([&frame, &sample] {
            auto buffer = internal::CVPixelBufferPool::pixelBuffer(*frame->pool);
            if (frame->renderer)
                (*frame->renderer)(*frame->context, frame->image, *buffer);
            else
                renderFrame(*frame->context, frame->image, *buffer);
            sample = internal::CMSampleBuffer::create(std::move(buffer), frame->timestamp);
        });
        // The picture and its means go now, not when the frame is delivered.
        frame->pool = nullptr;
        frame->context = nullptr;
        frame->image = {};
        frame->renderer = nullptr;
        // A failed frame is skipped by delivery, so later frames still go out.
        self->m_accessQueue->async([frame, sample = std::move(sample), rendered] {
            if (rendered)
                frame->sample = sample;
            else
                frame->failed = true;
            if (auto owner = frame->captor.lock())
                --owner->m_private->unstored;
        });
    });
    m_accessQueue->async([self = std::static_pointer_cast<ScreenCaptor>(shared_from_this()), frame = std::move(frame)] {
        self->m_private->sampleBuffers.push(frame);
        self->deliverStored();
    });
}

void ScreenCaptor::deliverStored()
{
    auto& frames = m_private->sampleBuffers;
    while (!frames.empty() && (frames.front()->sample || frames.front()->failed)) {
        auto front = frames.pop();
        --m_private->undelivered;
        if (front->sample)
            mediator()->receive(front->sample);
    }
}

}
