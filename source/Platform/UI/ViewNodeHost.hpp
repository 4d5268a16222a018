#pragma once

#include "Platform/Geometry/Geometry.hpp"
#include "Platform/UI/Forward.hpp"

#include <memory>
#include <optional>

class QPointF;
class QRect;
class QRegion;
class QWidget;

namespace platform::ui {

class ViewNode;

// A widget that draws a tree of view nodes. Mixed into a widget class after the widget
// base and given that widget as `self`, it owns one root node whose frame follows the
// widget's rectangle, or the size set for it. The widget's paint events are taken over:
// each lays out the nodes that need it, then renders the exposed region (the widget's
// own paintEvent is not called; a background comes from autoFillBackground). A node's
// setNeedsDisplay becomes an update of that rectangle of the widget, handed to Qt at the
// next turn of the event loop together with the others asked for until then. The
// nodes' viewDidMoveToWindow runs when the widget joins another window, their
// viewDidChangeBackingProperties when the window's screen (and so its device pixel
// ratio) changes. Main thread only.
class ViewNodeHost {
public:
    virtual ~ViewNodeHost();
    ViewNodeHost(const ViewNodeHost&) = delete;
    ViewNodeHost& operator=(const ViewNodeHost&) = delete;

    const std::shared_ptr<ViewNode>& rootNode() const { return m_root; }
    QWidget* hostWidget() const { return m_self; }
    // The widget's Window, if it is inside one.
    Window* hostWindow() const;
    // The widget's device pixel ratio; 1 without a widget.
    virtual double backingScaleFactor() const;

    // What the root node asks of its widget when its own size may have changed: the
    // widget's geometry is updated (its layout asks for its size hint again).
    virtual void hostInvalidateIntrinsicContentSize();
    // A node needs layout: a paint is scheduled, which lays it out first.
    virtual void hostSetNeedsLayout();
    // `rect` in the root's coordinates.
    virtual void hostSetNeedsDisplay(const geometry::Rect& rect);

    // Where the widget's own origin lies in the root's coordinates: zero unless the widget
    // shows a part of the tree further in (a document drawing its visible part itself).
    geometry::Point rootOffset() const { return m_rootOffset; }
    // Repaints the widget whole when it changes.
    void setRootOffset(geometry::Point offset);
    // A point of the widget in the root's coordinates.
    geometry::Point rootPoint(QPointF point) const;
    // The root's size when it is not the widget's (a document larger than the widget that
    // shows part of it); none to follow the widget again.
    void setRootSize(std::optional<geometry::Size> size);

protected:
    explicit ViewNodeHost(QWidget* self);
    // With a root node of the host's own class (one that lays out or hit-tests the
    // widget's children itself); a null `root` gets a plain node.
    ViewNodeHost(QWidget* self, std::shared_ptr<ViewNode> root);

private:
    friend class ViewNodeHostWatcher;
    void paint(const QRegion& region);
    void noteUpdate(const QRect& rect);
    void noteWindow();
    void noteScreen();

    QWidget* m_self;
    class ViewNodeHostWatcher* m_watcher;
    std::shared_ptr<ViewNode> m_root;
    geometry::Point m_rootOffset;
    std::optional<geometry::Size> m_rootSize;
};

}
