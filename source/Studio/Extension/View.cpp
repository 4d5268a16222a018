#include "Studio/Extension/View.hpp"

#include <QEvent>
#include <QObject>

namespace studio {

namespace {

petrin::Rect rectOf(const QRect& rect)
{
    return petrin::Rect::make(rect.x(), rect.y(), rect.width(), rect.height());
}

// Lives as a child of the widget, so it goes with it; the pipe's input goes too,
// which ends the signal.
class GeometryFilter final : public QObject {
public:
    using Input = platform::reactive::Signal<petrin::Rect, platform::reactive::NoError>::ObserverType;

    GeometryFilter(QWidget& view, bool framesToo, std::shared_ptr<ViewGeometry> geometry, Input input)
        : QObject(&view)
        , m_framesToo(framesToo)
        , m_geometry(std::move(geometry))
        , m_input(std::move(input))
    {
        view.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* view = qobject_cast<QWidget*>(watched);
        if (!view)
            return false;
        // Reading through the base also keeps its last frame for after the widget.
        if (event->type() == QEvent::Resize)
            m_input.send(m_framesToo ? m_geometry->frame() : m_geometry->bounds());
        else if (m_framesToo && event->type() == QEvent::Move)
            m_input.send(m_geometry->frame());
        return false;
    }

private:
    bool m_framesToo;
    std::shared_ptr<ViewGeometry> m_geometry;
    Input m_input;
};

std::shared_ptr<ViewGeometryProxy> geometryProxy(QWidget& view, bool isFrame)
{
    auto pipe = platform::reactive::Signal<petrin::Rect, platform::reactive::NoError>::pipe();
    auto base = std::make_shared<ViewGeometry>(&view);
    new GeometryFilter(view, isFrame, base, pipe.input);
    if (isFrame)
        return ViewGeometryProxy::make(base, bindle::PropertyAccessor<ViewGeometry, petrin::Rect>::of(&ViewGeometry::frame, "frame"), pipe.output);
    return ViewGeometryProxy::make(base, bindle::PropertyAccessor<ViewGeometry, petrin::Rect>::of(&ViewGeometry::bounds, "bounds"), pipe.output);
}

}

std::vector<QWidget*> superviews(QWidget* view, bool withSelf)
{
    std::vector<QWidget*> result;
    for (QWidget* current = view ? (withSelf ? view : view->parentWidget()) : nullptr; current; current = current->parentWidget())
        result.push_back(current);
    return result;
}

petrin::Rect ViewGeometry::frame() const
{
    if (m_view)
        m_lastFrame = rectOf(m_view->geometry());
    return m_lastFrame;
}

petrin::Rect ViewGeometry::bounds() const
{
    const auto last = frame();
    return petrin::Rect::make(0, 0, last.size.width, last.size.height);
}

std::shared_ptr<ViewGeometryProxy> reactiveFrame(QWidget& view)
{
    return geometryProxy(view, true);
}

std::shared_ptr<ViewGeometryProxy> reactiveBounds(QWidget& view)
{
    return geometryProxy(view, false);
}

}
