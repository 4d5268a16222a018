#include "Tavro/UI/View.hpp"

#include "Motari/Layer/Layer.hpp"
#include "Platform/UI/MainThread.hpp"
#include "Platform/UI/ViewWindow.hpp"

namespace tavro {

bool ViewController::shouldPerformSegue(const QString& identifier, QObject*)
{
    auto destinations = m_segueDestinations.get();
    auto found = destinations.find(identifier);
    return found == destinations.end() || found->second.expired();
}

void ViewController::prepare(const platform::ui::StoryboardSegue& segue, QObject*)
{
    auto destination = std::dynamic_pointer_cast<platform::ui::ViewController>(segue.destination);
    if (segue.identifier.isEmpty() || !destination)
        return;
    // Read, change, write back: two critical sections of the record's lock.
    auto destinations = m_segueDestinations.get();
    destinations[segue.identifier] = destination;
    m_segueDestinations.set(std::move(destinations));
}

void ViewController::dismiss(const std::shared_ptr<platform::ui::ViewController>& child)
{
    auto destinations = m_segueDestinations.get();
    std::erase_if(destinations, [&](const auto& entry) {
        auto shown = entry.second.lock();
        return !shown || shown == child;
    });
    m_segueDestinations.set(std::move(destinations));
    platform::ui::ViewController::dismiss(child);
}

View::View(QWidget* parent)
    : QWidget(parent)
{
}

void View::setWantsLayer(bool wants)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    m_wantsLayer = wants;
    if (wants && !motari::Layer::of(this))
        makeBackingLayer();
}

std::shared_ptr<motari::Layer> View::makeBackingLayer()
{
    return motari::Layer::attach(this);
}

bool overlapTest(const QWidget& view, QPoint windowPoint)
{
    auto window = platform::ui::ViewWindow::of(&view);
    // Only a platform window or a popover lays other views over its content; a loose
    // top-level has nothing that could cover the view.
    if (!window.platformWindow() && !window.popover())
        return true;
    auto* content = window.contentView();
    if (!content)
        return true;
    auto inContent = content->mapFrom(window.widget(), windowPoint);
    if (!content->rect().contains(inContent))
        return true;
    const QWidget* hit = content->childAt(inContent);
    if (!hit)
        hit = content;
    for (; hit; hit = hit->parentWidget()) {
        if (hit == &view)
            return false;
    }
    return true;
}

}
