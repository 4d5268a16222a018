#include "Vistrel/Interaction/Interaction.Manager.hpp"

#include "Vistrel/Utility/Utility.MainThread.hpp"

#include "Platform/Display/Event.hpp"
#include "Platform/Foundation/MainQueue.hpp"
#include "Sturdel/Atomic.hpp"
#include "Vistrel/Interaction/Interaction.Manager.View.hpp"
#include "Vistrel/Interaction/Interaction.Renderer.Metal.hpp"
#include "Vistrel/Interaction/Interaction.Renderer.OpenGL.hpp"
#include "Vistrel/Interaction/Interaction.hpp"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>

#include <mutex>

namespace vistrel {

using platform::display::EventMask;
using platform::display::EventMasks::keyboard;
using platform::graphics::LayerItem;
using platform::graphics::LayerSnapshot;

namespace {

constexpr EventMask mouseTypes = platform::display::EventMasks::mouse;

}

struct InteractionManager::State {
    sturdel::Atomic<petrin::Point> offset;
    mutable std::mutex snapshotMutex;
    std::shared_ptr<const LayerSnapshot> snapshot = std::make_shared<const LayerSnapshot>();
    QMetaObject::Connection step;
    bool publishedEmpty = true;
};

InteractionManager::InteractionManager(petrin::Size size, double scale)
    : m_state(std::make_unique<State>())
    , m_size(size)
    , m_scale(scale)
{
}

std::shared_ptr<InteractionManager> InteractionManager::make(std::optional<petrin::Point> offset, petrin::Size size,
    std::optional<double> scale, std::optional<Renderer> renderer, std::shared_ptr<InteractionTimers> timers)
{
    std::shared_ptr<InteractionManager> manager(new InteractionManager(size, scale.value_or(1.0)));
    auto* view = new InteractionView(size, timers ? timers : InteractionTimers::mainLoop());
    manager->m_view = view;
    std::weak_ptr<InteractionManager> weak = manager;
    InteractionRenderer::SnapshotSource source = [weak]() -> std::shared_ptr<const LayerSnapshot> {
        if (auto strong = weak.lock())
            return strong->snapshot();
        return nullptr;
    };
    try {
        if (renderer.value_or(defaultRenderer) == Renderer::openGL)
            manager->m_renderer = std::make_unique<OpenGLInteractionRenderer>(source, manager->pixelSize());
        else
            manager->m_renderer = std::make_unique<MetalInteractionRenderer>(source, manager->pixelSize());
    } catch (...) {
        delete view;
        manager->m_view = nullptr;
        throw;
    }
    manager->m_state->offset.set(offset.value_or(petrin::Point {}));
    {
        LayerSnapshot empty;
        empty.size = {size.width, size.height};
        empty.scale = manager->m_scale;
        manager->m_state->snapshot = std::make_shared<const LayerSnapshot>(std::move(empty));
    }
    if (auto* dispatcher = QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread())) {
        manager->m_state->step = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, view, [weak] {
            if (auto strong = weak.lock())
                strong->step();
        });
    }
    return manager;
}

std::shared_ptr<InteractionManager> InteractionManager::make(const petrin::Rect& frame, std::optional<double> scaleFactor)
{
    return make(frame.origin, frame.size, scaleFactor);
}

InteractionManager::~InteractionManager()
{
    QObject::disconnect(m_state->step);
    m_renderer.reset();
    if (!m_view)
        return;
    if (onMainThread() || !QCoreApplication::instance()) {
        delete m_view;
    } else {
        // Widgets are made and destroyed on the main thread only.
        auto* view = m_view;
        platform::foundation::MainQueue::async([view] { delete view; });
    }
}

void InteractionManager::handle(const platform::display::Event& event)
{
    auto mask = event.mask();
    if (mask & keyboard) {
        if (auto interaction = KeyboardInteraction::make(event)) {
            m_view->addKeyboardInteraction(*interaction);
            return;
        }
    }
    if (mask & mouseTypes) {
        if (auto interaction = MouseInteraction::make(event, offset()))
            m_view->addMouseInteraction(*interaction);
    }
}

platform::graphics::CIImage InteractionManager::render()
{
    return m_renderer->render();
}

petrin::Point InteractionManager::offset() const
{
    return m_state->offset.get();
}

void InteractionManager::setOffset(petrin::Point offset)
{
    m_state->offset.set(offset);
}

std::shared_ptr<const LayerSnapshot> InteractionManager::snapshot() const
{
    std::lock_guard guard(m_state->snapshotMutex);
    return m_state->snapshot;
}

void InteractionManager::step()
{
    auto& view = *m_view;
    // Nothing shown and nothing pending: one count and one flag, no snapshot (the
    // empty overlay is published once, when the last label or marker went).
    if (!view.hasSubviews() && !view.needsRedraw() && m_state->publishedEmpty)
        return;
    view.layoutSubtreeIfNeeded();
    view.redrawIfNeeded();

    auto snapshot = std::make_shared<LayerSnapshot>();
    snapshot->size = {m_size.width, m_size.height};
    snapshot->scale = m_scale;
    for (auto* child : view.children()) {
        if (auto* marker = dynamic_cast<MouseView*>(child)) {
            auto frame = view.frameOf(*marker);
            // The disc keeps its inset while the marker grows and shrinks.
            double inset = MouseView::inset * frame.size.width / MouseView::side;
            if (frame.size.width <= 2 * inset || frame.size.height <= 2 * inset)
                continue;
            LayerItem disc;
            disc.kind = LayerItem::Kind::oval;
            disc.rect = platform::graphics::Rect::make(frame.origin.x + inset, frame.origin.y + inset,
                frame.size.width - 2 * inset, frame.size.height - 2 * inset);
            disc.red = 1;
            disc.alpha = MouseView::alpha;
            snapshot->items.push_back(std::move(disc));
        } else if (auto* label = dynamic_cast<KeyboardView*>(child)) {
            if (!label->isInView())
                continue;
            auto frame = label->frame();
            LayerItem capsule;
            capsule.kind = LayerItem::Kind::roundedRectangle;
            capsule.rect = platform::graphics::Rect::make(frame.origin.x, frame.origin.y, frame.size.width, frame.size.height);
            capsule.cornerRadius = std::min(frame.size.height / 2, frame.size.width / 2);
            capsule.alpha = KeyboardView::alpha;
            snapshot->items.push_back(capsule);
            LayerItem text;
            text.kind = LayerItem::Kind::image;
            text.rect = capsule.rect;
            text.image = label->textImage(m_scale);
            snapshot->items.push_back(std::move(text));
        }
    }
    m_state->publishedEmpty = snapshot->items.empty();
    std::lock_guard guard(m_state->snapshotMutex);
    m_state->snapshot = std::move(snapshot);
}

}
