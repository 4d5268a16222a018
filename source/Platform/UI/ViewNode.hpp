#pragma once

#include "Platform/Geometry/Geometry.hpp"
#include "Platform/Graphics/EdgeInsets.hpp"
#include "Platform/Reactive/Signal.hpp"
#include "Platform/UI/Forward.hpp"

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QTransform>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace platform::ui {

class KeptImage;
class ViewNodeHost;

// The order two nodes should take, as a sort comparator answers it.
enum class ComparisonResult { orderedAscending = -1, orderedSame = 0, orderedDescending = 1 };

// What a shadow under a node looks like: the colour, the blur radius (the Gaussian's
// standard deviation is half of it) and the offset (y down).
struct Shadow {
    QColor color = QColor(0, 0, 0, 85);
    double blurRadius = 0;
    geometry::Point offset;
    friend bool operator==(const Shadow&, const Shadow&) = default;
};

// A light view drawn inside one widget (its ViewNodeHost), for views that overlap,
// reach outside their parents, restack themselves and are hit-tested by the code that
// edits them — none of which Qt child widgets allow. Every node is flipped (y down);
// a frame is in the superview's coordinates, the bounds are (0, 0, frame size).
// A node draws only inside its bounds (rounded by its corner radius); its subviews
// are clipped by it, to the rectangle of its bounds, only when it masks to bounds, so
// dragged nodes and shadows may reach out of their parents. Held by shared_ptr and made through `make`, which calls
// `initialize()` once the node is owned. Main thread only.
class ViewNode : public std::enable_shared_from_this<ViewNode> {
public:
    static constexpr double noIntrinsicMetric = -1;
    enum class Place { below = -1, above = 1 };

    template<class T = ViewNode, class... Arguments>
    static std::shared_ptr<T> make(Arguments&&... arguments)
    {
        std::shared_ptr<T> node(new T(std::forward<Arguments>(arguments)...));
        // Through the base, so a subclass may keep its override protected.
        static_cast<ViewNode*>(node.get())->initialize();
        return node;
    }
    virtual ~ViewNode();
    ViewNode(const ViewNode&) = delete;
    ViewNode& operator=(const ViewNode&) = delete;

    // ---- Geometry and the tree
    geometry::Rect frame() const { return m_frame; }
    virtual void setFrame(const geometry::Rect& frame);
    void setFrameOrigin(geometry::Point origin) { setFrame({origin, m_frame.size}); }
    void setFrameSize(geometry::Size size) { setFrame({m_frame.origin, size}); }
    geometry::Rect bounds() const { return {{0, 0}, m_frame.size}; }

    std::shared_ptr<ViewNode> superview() const { return m_superview.lock(); }
    // Bottom first.
    const std::vector<std::shared_ptr<ViewNode>>& subviews() const { return m_subviews; }
    // On top of the other subviews. A node in another tree leaves it first.
    void addSubview(const std::shared_ptr<ViewNode>& node);
    // Just above or below `relativeTo`, a subview; on top or at the bottom of all when
    // it is null or not a subview.
    void addSubview(const std::shared_ptr<ViewNode>& node, Place place, const ViewNode* relativeTo);
    void removeFromSuperview();
    // Restacks the subviews by `compare`, stable: nodes it calls the same keep their order.
    void sortSubviews(const std::function<ComparisonResult(const ViewNode&, const ViewNode&)>& compare);
    bool isDescendant(const ViewNode& ancestor) const;

    // The host drawing this node's tree, when its root has one.
    ViewNodeHost* host() const;
    // The Window of the host widget, if any.
    Window* window() const;

    // ---- Hit testing and coordinates
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden);
    // `point` is in the superview's coordinates. Null outside the frame (or hidden);
    // else the first answer of the subviews front to back; else this node. A part of
    // a subview outside this node's frame is therefore never hit through this node.
    virtual std::shared_ptr<ViewNode> hitTest(geometry::Point point);
    // Between this node's coordinates and `other`'s; null means the root of the tree.
    geometry::Point convertFrom(geometry::Point point, const ViewNode* other) const;
    geometry::Point convertTo(geometry::Point point, const ViewNode* other) const;
    geometry::Rect convertFrom(const geometry::Rect& rect, const ViewNode* other) const;
    geometry::Rect convertTo(const geometry::Rect& rect, const ViewNode* other) const;

    // ---- Measurement and layout
    // noIntrinsicMetric on an axis without a size of its own.
    virtual geometry::Size intrinsicContentSize() const { return {noIntrinsicMetric, noIntrinsicMetric}; }
    // Marks the superview for layout (the host, for the root).
    virtual void invalidateIntrinsicContentSize();
    virtual platform::graphics::EdgeInsets alignmentRectInsets() const { return {}; }
    bool needsLayout() const { return m_needsLayout; }
    virtual void setNeedsLayout(bool needsLayout);
    virtual void layout() { }
    // Lays out every node of the subtree that needs it, parents before children.
    void layoutSubtreeIfNeeded();

    // ---- Drawing
    void setNeedsDisplay();
    // `rect` in this node's coordinates.
    void setNeedsDisplay(const geometry::Rect& rect);
    // Called just before the node draws, while the walk reaches it.
    virtual void viewWillDraw() { }
    // The painter is in this node's coordinates and clipped to its bounds. A node with a
    // corner radius may be given a painter over a scratch layer instead of the walk's.
    virtual void draw(QPainter& /*painter*/, const geometry::Rect& /*dirtyRect*/) { }
    // True for classes that draw something of their own in draw(); others are not asked.
    virtual bool drawsContent() const { return false; }
    // True when draw() paints nothing outside the bounds. Such a node without a corner
    // radius draws unclipped when it is exposed whole, or cut only where the device or the
    // paint event's region cuts it anyway: each clip costs the raster engine an
    // allocation, and a long timeline draws hundreds of nodes a frame.
    virtual bool drawsWithinBounds() const { return false; }
    // True for a node of modest size drawn every frame that would need a clip: it is drawn
    // into a kept scratch layer cut to its exposed part instead, as a rounded node is.
    virtual bool prefersLayerToClip() const { return false; }
    // True when draw() covers every pixel lying wholly inside the bounds with opaque
    // paint. A layered node's inside is then copied out of its layer, not blended: only
    // its edges and rounded corners need the blend.
    virtual bool isOpaque() const { return false; }
    // True while the node and its subtree may be drawn once into a kept picture and copied
    // from it until something they show changes, which every change reports through
    // setNeedsDisplay() or a new frame, hidden flag or layout of a node in the subtree.
    // Only for a subtree that draws inside the node's bounds and whose every pixel not
    // left opaque is painted by one draw alone over nothing else of the subtree: such a
    // pixel, blended once from the picture, lands as it would drawn directly. While the
    // picture is copied, the subviews' viewWillDraw() is not called.
    virtual bool keepsImage() const { return false; }
    bool masksToBounds() const { return m_masksToBounds; }
    void setMasksToBounds(bool masks);
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);
    const std::optional<Shadow>& shadow() const { return m_shadow; }
    void setShadow(std::optional<Shadow> shadow);
    // The outline the shadow is cast from, in this node's coordinates: the bounds
    // rounded by the corner radius.
    virtual QPainterPath shadowPath() const;
    // The frame grown by what the shadow adds, in the superview's coordinates.
    geometry::Rect drawnFrame() const;

    // Paints this node and its subtree; the painter's coordinates are those of the
    // node's superview (the root's own for the root) and `exposedRect` is in them.
    // Nothing is allocated by a warm walk.
    void render(QPainter& painter, const geometry::Rect& exposedRect);

    // ---- Hooks the host runs on every node
    // When the host widget joins a window, or the node a tree in another window.
    virtual void viewDidMoveToWindow() { }
    // When the host's screen or device pixel ratio changes.
    virtual void viewDidChangeBackingProperties() { }

    // ---- Change signals, for nodes that follow others
    // The new frame after every change.
    platform::reactive::Signal<geometry::Rect> frameSignal() const { return m_framePipe.output; }
    // The new superview (null when removed) after every change.
    platform::reactive::Signal<std::shared_ptr<ViewNode>> superviewSignal() const { return m_superviewPipe.output; }

protected:
    ViewNode();
    virtual void initialize() { }

private:
    friend class ViewNodeHost;
    struct Walk;
    void insertSubview(const std::shared_ptr<ViewNode>& node, std::size_t index);
    void detach();
    geometry::Point originInRoot() const;
    ViewNode* root();
    void invalidateDrawnArea();
    void moveToWindowIfChanged(Window* before);
    void forEachNode(const std::function<void(ViewNode&)>& visit);
    void renderNode(Walk& walk, double x, double y, const geometry::Rect& clip);
    // The node's own drawing and its subviews', `frame` in the walk's coordinates.
    void renderContent(Walk& walk, const geometry::Rect& frame, const geometry::Rect& clip);
    // Copies the kept picture over the part `own` of the node, made first if it is worth it;
    // false, with nothing drawn, when the node is to be drawn directly.
    bool drawKept(Walk& walk, const geometry::Rect& frame, const geometry::Rect& own);
    // The node and its ancestors show something new: their kept pictures are out of date.
    void invalidateKeptImages();
    // The bounds rounded by the corner radius, kept with its corners' path until either changes.
    const QPainterPath& roundedPath();
    const QPainterPath& cornerPiece(double radiusX, double radiusY);
    bool drawInLayer(Walk& walk, const geometry::Rect& frame, const geometry::Rect& own, const geometry::Rect& dirty);
    const QImage& shadowImage();

    geometry::Rect m_frame;
    std::weak_ptr<ViewNode> m_superview;
    // The same node, for walks up the tree that run on every change: a superview outlives
    // its subviews' membership, and clears this when it lets them go.
    ViewNode* m_superviewNode = nullptr;
    std::vector<std::shared_ptr<ViewNode>> m_subviews;
    ViewNodeHost* m_host = nullptr;
    bool m_hidden = false;
    bool m_needsLayout = false;
    bool m_masksToBounds = false;
    double m_cornerRadius = 0;
    std::optional<Shadow> m_shadow;
    QImage m_shadowImage;
    geometry::Size m_shadowImageSize;
    platform::reactive::Signal<geometry::Rect>::Pipe m_framePipe;
    platform::reactive::Signal<std::shared_ptr<ViewNode>>::Pipe m_superviewPipe;
    // Reused by every walk from this node, so that a warm walk allocates nothing.
    QPainterPath m_clipPath;
    // One corner outside the rounded outline, at the origin, for the radii it was made with.
    QPainterPath m_cornerPiece;
    QSizeF m_cornerPieceRadii;
    geometry::Size m_clipPathSize;
    double m_clipPathRadius = 0;
    // Made the first time the node is drawn while it keepsImage().
    std::unique_ptr<KeptImage> m_kept;
};

}
