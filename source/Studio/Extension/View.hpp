#pragma once

#include "Bindle/PropertyProxy.hpp"
#include "Petrin/CoreGraphics/Geometry.hpp"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

namespace studio {

// The chain of ancestors of `view`: from the view itself when `withSelf`, else from
// its parent, up to the top-level widget. Empty for a null view. Main thread.
std::vector<QWidget*> superviews(QWidget* view, bool withSelf);

// What the geometry proxies read: the widget while it exists, and the geometry it
// had last once it is gone. Main thread, like the widget.
class ViewGeometry {
public:
    explicit ViewGeometry(QWidget* view) : m_view(view) { }
    // In the parent's coordinates (y down, as the widget tree lays out).
    petrin::Rect frame() const;
    // The widget's own rectangle, at the origin.
    petrin::Rect bounds() const;

private:
    QPointer<QWidget> m_view;
    mutable petrin::Rect m_lastFrame;
};

using ViewGeometryProxy = bindle::PropertyProxy<ViewGeometry, petrin::Rect>;

// Read-only properties of a widget's frame and bounds whose changes follow its move
// and resize events (bounds: resizes only), on the main thread. They end when the
// widget is destroyed.
std::shared_ptr<ViewGeometryProxy> reactiveFrame(QWidget& view);
std::shared_ptr<ViewGeometryProxy> reactiveBounds(QWidget& view);

}
