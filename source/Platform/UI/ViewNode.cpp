#include "Platform/UI/ViewNode.hpp"

#include "Platform/UI/KeptImage.hpp"
#include "Platform/UI/MainThread.hpp"
#include "Platform/UI/ViewNodeHost.hpp"
#include "Platform/UI/Window.hpp"

#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <compare>
#include <map>

namespace platform::ui {

namespace {

bool meets(const geometry::Rect& a, const geometry::Rect& b)
{
    return !a.intersection(b).isEmpty();
}

geometry::Rect unite(const geometry::Rect& a, const geometry::Rect& b)
{
    double left = std::min(a.minX(), b.minX());
    double top = std::min(a.minY(), b.minY());
    return geometry::Rect::make(left, top, std::max(a.maxX(), b.maxX()) - left, std::max(a.maxY(), b.maxY()) - top);
}

// How far the blur of a shadow reaches past its outline: three standard deviations.
double shadowMargin(const Shadow& shadow)
{
    return std::ceil(shadow.blurRadius * 1.5) + 1;
}

// One box-blur pass of radius `radius` along rows (or columns) of a premultiplied image.
void boxBlur(QImage& image, int radius, bool rows)
{
    if (radius < 1)
        return;
    int width = image.width();
    int height = image.height();
    int lines = rows ? height : width;
    int length = rows ? width : height;
    int window = 2 * radius + 1;
    std::vector<QRgb> line(static_cast<std::size_t>(length));
    auto pixel = [&](int lineIndex, int index) -> QRgb& {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(rows ? lineIndex : index));
        return row[rows ? index : lineIndex];
    };
    for (int l = 0; l < lines; ++l) {
        for (int i = 0; i < length; ++i)
            line[static_cast<std::size_t>(i)] = pixel(l, i);
        int sums[4] = {0, 0, 0, 0};
        auto add = [&](int i, int sign) {
            if (i < 0 || i >= length)
                return;
            QRgb value = line[static_cast<std::size_t>(i)];
            sums[0] += sign * qAlpha(value);
            sums[1] += sign * qRed(value);
            sums[2] += sign * qGreen(value);
            sums[3] += sign * qBlue(value);
        };
        for (int i = -radius; i <= radius; ++i)
            add(i, 1);
        for (int i = 0; i < length; ++i) {
            pixel(l, i) = qRgba(sums[1] / window, sums[2] / window, sums[3] / window, sums[0] / window);
            add(i - radius, -1);
            add(i + radius + 1, 1);
        }
    }
}

}

// What one render call carries down the tree; lives on the caller's stack.
struct ViewNode::Walk {
    QPainter& painter;
    QTransform base;
    // The exposed rectangle, and whether the device or its system clip already keeps
    // drawing inside it: then a node only it cuts needs no clip of its own.
    geometry::Rect exposed;
    bool exposedIsBound = false;
};

namespace {

// The scratch image a node is drawn into before it is copied out, with a painter
// kept open on it: a clip path costs the raster engine a new clip (allocations) on every
// use, and opening a painter costs one too. Grows to the largest exposed part asked for
// and is kept for the life of the process. Main thread only.
class ScratchLayer {
public:
    static ScratchLayer& shared()
    {
        static auto* layer = new ScratchLayer;
        return *layer;
    }

    // The layer kept pictures are drawn in: the nodes drawn into them use the shared one.
    static ScratchLayer& forKeptImages()
    {
        static auto* layer = new ScratchLayer;
        return *layer;
    }

    // The painter over a transparent area of `size` pixels at the image's origin, or
    // null while the layer is in use further up the walk. The pixels of `covered`, which
    // the drawing will paint over opaquely, are left as they are. The painter's device
    // has the device pixel ratio `scale`, its world transform is the identity.
    QPainter* begin(QSize size, const QRect& covered = QRect(), double scale = 1)
    {
        if (m_busy)
            return nullptr;
        if (size.width() > m_image.width() || size.height() > m_image.height() || scale != m_image.devicePixelRatio()) {
            if (m_painter.isActive())
                m_painter.end();
            // Rounded up, so that a slowly growing exposed part does not reallocate each frame.
            auto grown = [](int have, int need) { return std::max(have, (need + 255) / 256 * 256); };
            if (size.width() > m_image.width() || size.height() > m_image.height())
                m_image = QImage(grown(m_image.width(), size.width()), grown(m_image.height(), size.height()), QImage::Format_ARGB32_Premultiplied);
            m_image.setDevicePixelRatio(scale);
            m_opaqueImage = QImage(m_image.bits(), m_image.width(), m_image.height(), m_image.bytesPerLine(), QImage::Format_RGB32);
        }
        if (!m_painter.isActive() && !m_painter.begin(&m_image))
            return nullptr;
        m_busy = true;
        m_painter.setClipping(false);
        m_painter.setOpacity(1);
        m_painter.setWorldTransform(QTransform::fromScale(1 / scale, 1 / scale));
        m_painter.setCompositionMode(QPainter::CompositionMode_Source);
        const QRect area(QPoint(0, 0), size);
        const QRect kept = covered & area;
        if (kept.isEmpty()) {
            m_painter.fillRect(area, Qt::transparent);
        } else {
            auto clear = [&](int left, int top, int width, int height) {
                if (width > 0 && height > 0)
                    m_painter.fillRect(QRect(left, top, width, height), Qt::transparent);
            };
            clear(0, 0, size.width(), kept.top());
            clear(0, kept.top(), kept.left(), kept.height());
            clear(kept.right() + 1, kept.top(), size.width() - kept.right() - 1, kept.height());
            clear(0, kept.bottom() + 1, size.width(), size.height() - kept.bottom() - 1);
        }
        m_painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        m_painter.setWorldTransform(QTransform());
        return &m_painter;
    }

    const QImage& image() const { return m_image; }
    // The same pixels read as opaque: where they are, Qt copies them over instead of
    // blending, and the painter's composition mode stays as it is.
    const QImage& opaqueImage() const { return m_opaqueImage; }
    // For changing pixels by hand while the painter is open: the raster engine writes
    // straight into the image, so its pixels are current between calls.
    QImage& pixels() { return m_image; }
    void end() { m_busy = false; }

private:
    QImage m_image;
    QImage m_opaqueImage;
    QPainter m_painter;
    bool m_busy = false;
};

// What filling a rounded corner's piece clears, kept as images: each alpha is the piece's
// coverage of that pixel. Each pixel under it is scaled by the coverage left, as the
// raster engine's DestinationOut fill does, without rasterising the path, or running
// a generic image blend, for every node and frame. A piece is kept per radii, scale,
// mirroring and placement within a pixel (what its coverage depends on). Main thread only.
class CornerMasks {
public:
    struct Mask {
        // Where the image lies from the whole pixel holding the piece's origin.
        QPoint offset;
        QImage image;
    };

    static CornerMasks& shared()
    {
        static auto* masks = new CornerMasks;
        return *masks;
    }

    // Clears the piece (placed by `transform`, a scale and a shift into device pixels)
    // out of `image`, premultiplied ARGB32.
    void clear(QImage& image, const QPainterPath& piece, QSizeF radii, const QTransform& transform, bool antialiased)
    {
        const double wholeX = std::floor(transform.dx());
        const double wholeY = std::floor(transform.dy());
        const Key key {radii.width(), radii.height(), transform.m11(), transform.m22(), transform.dx() - wholeX, transform.dy() - wholeY, antialiased};
        auto found = m_masks.find(key);
        if (found == m_masks.end()) {
            if (m_masks.size() >= limit)
                m_masks.clear();
            found = m_masks.emplace(key, make(key, piece)).first;
        }
        const auto& mask = found->second;
        const QPoint at = QPoint(int(wholeX), int(wholeY)) + mask.offset;
        const QRect area = QRect(at, mask.image.size()) & image.rect();
        for (int y = area.top(); y <= area.bottom(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            const auto* coverage = reinterpret_cast<const QRgb*>(mask.image.constScanLine(y - at.y()));
            for (int x = area.left(); x <= area.right(); ++x)
                if (const int covered = qAlpha(coverage[x - at.x()]))
                    row[x] = byteMultiply(row[x], 255 - covered);
        }
    }

private:
    struct Key {
        double radiusX, radiusY, scaleX, scaleY, phaseX, phaseY;
        bool antialiased;
        friend auto operator<=>(const Key&, const Key&) = default;
    };
    // Masks are few (one per radius, scale and placement in use); a bound keeps a stream
    // of odd sizes from growing the cache without end.
    static constexpr std::size_t limit = 256;

    // Each channel of a premultiplied pixel times `factor` / 255, rounded as the raster
    // engine rounds it.
    static QRgb byteMultiply(QRgb pixel, int factor)
    {
        const auto a = unsigned(factor);
        unsigned t = (pixel & 0xff00ffu) * a;
        t = ((t + ((t >> 8) & 0xff00ffu) + 0x800080u) >> 8) & 0xff00ffu;
        unsigned u = ((pixel >> 8) & 0xff00ffu) * a;
        u = (u + ((u >> 8) & 0xff00ffu) + 0x800080u) & 0xff00ff00u;
        return u | t;
    }

    static Mask make(const Key& key, const QPainterPath& piece)
    {
        const QTransform placed(key.scaleX, 0, 0, key.scaleY, key.phaseX, key.phaseY);
        const QRectF reach = placed.mapRect(QRectF(0, 0, key.radiusX, key.radiusY));
        const QPoint offset(int(std::floor(reach.left())), int(std::floor(reach.top())));
        const QSize size(int(std::ceil(reach.right())) - offset.x(), int(std::ceil(reach.bottom())) - offset.y());
        Mask mask {offset, QImage(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied)};
        mask.image.fill(Qt::transparent);
        QPainter painter(&mask.image);
        painter.setRenderHint(QPainter::Antialiasing, key.antialiased);
        painter.setWorldTransform(placed * QTransform::fromTranslate(-offset.x(), -offset.y()));
        painter.fillPath(piece, Qt::black);
        return mask;
    }

    std::map<Key, Mask> m_masks;
};

}

ViewNode::ViewNode()
    : m_framePipe(platform::reactive::Signal<geometry::Rect>::pipe())
    , m_superviewPipe(platform::reactive::Signal<std::shared_ptr<ViewNode>>::pipe())
{
}

ViewNode::~ViewNode()
{
    m_kept.reset();
    for (auto& subview : m_subviews) {
        subview->m_superview.reset();
        subview->m_superviewNode = nullptr;
        subview->m_superviewPipe.input.send(nullptr);
    }
}

void ViewNode::setFrame(const geometry::Rect& frame)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (frame == m_frame)
        return;
    invalidateDrawnArea();
    m_frame = frame;
    invalidateDrawnArea();
    m_framePipe.input.send(m_frame);
}

// ---- The tree ---------------------------------------------------------------------

void ViewNode::addSubview(const std::shared_ptr<ViewNode>& node)
{
    addSubview(node, Place::above, nullptr);
}

void ViewNode::addSubview(const std::shared_ptr<ViewNode>& node, Place place, const ViewNode* relativeTo)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (!node || node.get() == this || isDescendant(*node))
        return;
    Window* before = node->window();
    auto keep = node;
    node->detach();
    auto sibling = std::find_if(m_subviews.begin(), m_subviews.end(), [&](const auto& subview) { return subview.get() == relativeTo; });
    std::size_t index;
    if (sibling == m_subviews.end())
        index = place == Place::above ? m_subviews.size() : 0;
    else
        index = static_cast<std::size_t>(sibling - m_subviews.begin()) + (place == Place::above ? 1 : 0);
    insertSubview(node, index);
    node->moveToWindowIfChanged(before);
}

void ViewNode::insertSubview(const std::shared_ptr<ViewNode>& node, std::size_t index)
{
    m_subviews.insert(m_subviews.begin() + static_cast<std::ptrdiff_t>(index), node);
    node->m_superview = weak_from_this();
    node->m_superviewNode = this;
    node->invalidateDrawnArea();
    node->m_superviewPipe.input.send(shared_from_this());
}

void ViewNode::detach()
{
    auto superview = m_superview.lock();
    if (!superview)
        return;
    invalidateDrawnArea();
    auto& siblings = superview->m_subviews;
    auto self = std::find_if(siblings.begin(), siblings.end(), [this](const auto& subview) { return subview.get() == this; });
    auto keep = *self;
    siblings.erase(self);
    m_superview.reset();
    m_superviewNode = nullptr;
    // A node out of its tree is off screen: its picture would only hold memory.
    if (m_kept)
        m_kept->release();
}

void ViewNode::removeFromSuperview()
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (m_superview.expired())
        return;
    auto keep = shared_from_this();
    Window* before = window();
    detach();
    m_superviewPipe.input.send(nullptr);
    moveToWindowIfChanged(before);
}

void ViewNode::sortSubviews(const std::function<ComparisonResult(const ViewNode&, const ViewNode&)>& compare)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    std::stable_sort(m_subviews.begin(), m_subviews.end(),
        [&](const auto& a, const auto& b) { return compare(*a, *b) == ComparisonResult::orderedAscending; });
    setNeedsDisplay();
    for (const auto& subview : m_subviews)
        subview->invalidateDrawnArea();
}

bool ViewNode::isDescendant(const ViewNode& ancestor) const
{
    for (auto node = m_superview.lock(); node; node = node->m_superview.lock()) {
        if (node.get() == &ancestor)
            return true;
    }
    return false;
}

ViewNode* ViewNode::root()
{
    ViewNode* node = this;
    while (auto superview = node->m_superview.lock())
        node = superview.get();
    return node;
}

ViewNodeHost* ViewNode::host() const
{
    return const_cast<ViewNode*>(this)->root()->m_host;
}

Window* ViewNode::window() const
{
    auto* host = this->host();
    return host ? host->hostWindow() : nullptr;
}

void ViewNode::moveToWindowIfChanged(Window* before)
{
    if (window() != before)
        forEachNode([](ViewNode& node) {
            node.invalidateKeptImages();
            node.viewDidMoveToWindow();
        });
}

void ViewNode::forEachNode(const std::function<void(ViewNode&)>& visit)
{
    auto keep = shared_from_this();
    visit(*this);
    auto subviews = m_subviews;
    for (const auto& subview : subviews)
        subview->forEachNode(visit);
}

// ---- Hit testing and coordinates ------------------------------------------------------

void ViewNode::setHidden(bool hidden)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (hidden == m_hidden)
        return;
    m_hidden = hidden;
    // The area is marked while the node counts as shown, so it is repainted either way.
    m_hidden = false;
    invalidateDrawnArea();
    m_hidden = hidden;
}

std::shared_ptr<ViewNode> ViewNode::hitTest(geometry::Point point)
{
    if (m_hidden)
        return nullptr;
    if (point.x < m_frame.minX() || point.x >= m_frame.maxX() || point.y < m_frame.minY() || point.y >= m_frame.maxY())
        return nullptr;
    geometry::Point local = point - m_frame.origin;
    for (auto subview = m_subviews.rbegin(); subview != m_subviews.rend(); ++subview) {
        if (auto hit = (*subview)->hitTest(local))
            return hit;
    }
    return shared_from_this();
}

geometry::Point ViewNode::originInRoot() const
{
    // The root's own coordinates are the tree's: its frame origin does not count.
    geometry::Point origin;
    const ViewNode* node = this;
    for (auto superview = m_superview.lock(); superview; superview = superview->m_superview.lock()) {
        origin += node->m_frame.origin;
        node = superview.get();
    }
    return origin;
}

geometry::Point ViewNode::convertFrom(geometry::Point point, const ViewNode* other) const
{
    geometry::Point from = other ? other->originInRoot() : geometry::Point {};
    return point + from - originInRoot();
}

geometry::Point ViewNode::convertTo(geometry::Point point, const ViewNode* other) const
{
    geometry::Point to = other ? other->originInRoot() : geometry::Point {};
    return point + originInRoot() - to;
}

geometry::Rect ViewNode::convertFrom(const geometry::Rect& rect, const ViewNode* other) const
{
    return {convertFrom(rect.origin, other), rect.size};
}

geometry::Rect ViewNode::convertTo(const geometry::Rect& rect, const ViewNode* other) const
{
    return {convertTo(rect.origin, other), rect.size};
}

// ---- Measurement and layout -----------------------------------------------------------

void ViewNode::invalidateIntrinsicContentSize()
{
    if (auto superview = m_superview.lock())
        superview->setNeedsLayout(true);
    else if (m_host)
        m_host->hostInvalidateIntrinsicContentSize();
}

void ViewNode::setNeedsLayout(bool needsLayout)
{
    m_needsLayout = needsLayout;
    if (needsLayout) {
        if (auto* host = this->host())
            host->hostSetNeedsLayout();
    }
}

void ViewNode::layoutSubtreeIfNeeded()
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    auto keep = shared_from_this();
    if (m_needsLayout) {
        m_needsLayout = false;
        // A layout may change what a node shows without a new frame.
        invalidateKeptImages();
        layout();
    }
    for (std::size_t index = 0; index < m_subviews.size(); ++index) {
        auto subview = m_subviews[index];
        subview->layoutSubtreeIfNeeded();
    }
}

// ---- Drawing --------------------------------------------------------------------------

void ViewNode::setNeedsDisplay()
{
    setNeedsDisplay(bounds());
}

void ViewNode::setNeedsDisplay(const geometry::Rect& rect)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    invalidateKeptImages();
    if (auto* host = this->host())
        host->hostSetNeedsDisplay(convertTo(rect, nullptr));
}

void ViewNode::invalidateKeptImages()
{
    for (auto* node = this; node; node = node->m_superviewNode)
        if (node->m_kept)
            node->m_kept->invalidate();
}

void ViewNode::invalidateDrawnArea()
{
    if (m_hidden)
        return;
    invalidateKeptImages();
    auto superview = m_superview.lock();
    auto* host = this->host();
    if (!host)
        return;
    auto area = drawnFrame();
    host->hostSetNeedsDisplay(superview ? superview->convertTo(area, nullptr) : area);
}

void ViewNode::setMasksToBounds(bool masks)
{
    if (masks == m_masksToBounds)
        return;
    m_masksToBounds = masks;
    invalidateDrawnArea();
}

void ViewNode::setCornerRadius(double radius)
{
    if (radius == m_cornerRadius)
        return;
    m_cornerRadius = radius;
    m_shadowImage = QImage();
    setNeedsDisplay();
}

void ViewNode::setShadow(std::optional<Shadow> shadow)
{
    if (shadow == m_shadow)
        return;
    invalidateDrawnArea();
    m_shadow = std::move(shadow);
    m_shadowImage = QImage();
    invalidateDrawnArea();
}

QPainterPath ViewNode::shadowPath() const
{
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, m_frame.size.width, m_frame.size.height), m_cornerRadius, m_cornerRadius);
    return path;
}

geometry::Rect ViewNode::drawnFrame() const
{
    auto frame = m_frame.standardized();
    if (!m_shadow)
        return frame;
    double margin = shadowMargin(*m_shadow);
    auto cast = frame.translating(m_shadow->offset.x, m_shadow->offset.y).insetBy(-margin, -margin);
    return unite(frame, cast);
}

const QImage& ViewNode::shadowImage()
{
    if (!m_shadowImage.isNull() && m_shadowImageSize == m_frame.size)
        return m_shadowImage;
    m_shadowImageSize = m_frame.size;
    int margin = static_cast<int>(shadowMargin(*m_shadow));
    QSize size(static_cast<int>(std::ceil(m_frame.size.width)) + 2 * margin, static_cast<int>(std::ceil(m_frame.size.height)) + 2 * margin);
    m_shadowImage = QImage(size, QImage::Format_ARGB32_Premultiplied);
    m_shadowImage.fill(Qt::transparent);
    {
        QPainter painter(&m_shadowImage);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(margin, margin);
        painter.fillPath(shadowPath(), m_shadow->color);
    }
    // Three box passes per axis come close to a Gaussian of the same variance.
    double sigma = m_shadow->blurRadius / 2;
    int radius = static_cast<int>(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2));
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(m_shadowImage, radius, true);
        boxBlur(m_shadowImage, radius, false);
    }
    return m_shadowImage;
}

const QPainterPath& ViewNode::roundedPath()
{
    if (m_clipPathSize != m_frame.size || m_clipPathRadius != m_cornerRadius) {
        m_clipPath.clear();
        m_clipPath.addRoundedRect(QRectF(0, 0, m_frame.size.width, m_frame.size.height), m_cornerRadius, m_cornerRadius);
        m_clipPathSize = m_frame.size;
        m_clipPathRadius = m_cornerRadius;
    }
    return m_clipPath;
}

// The radii are those the rounded outline has: the corner radius, at most half the side.
const QPainterPath& ViewNode::cornerPiece(double radiusX, double radiusY)
{
    if (m_cornerPieceRadii != QSizeF(radiusX, radiusY)) {
        m_cornerPiece.clear();
        m_cornerPiece.moveTo(0, 0);
        m_cornerPiece.lineTo(radiusX, 0);
        m_cornerPiece.arcTo(QRectF(0, 0, 2 * radiusX, 2 * radiusY), 90, 90);
        m_cornerPiece.closeSubpath();
        m_cornerPieceRadii = QSizeF(radiusX, radiusY);
    }
    return m_cornerPiece;
}

namespace {

// The device pixels lying wholly inside `frame` (in the walk's coordinates, mapped by
// `toDevice`, a scale and a shift) in the rows that the rounded corners, `radiusY`
// points high, leave alone.
QRect opaqueInside(const QTransform& toDevice, const geometry::Rect& frame, double radiusY)
{
    const QRectF device = toDevice.mapRect(QRectF(frame.minX(), frame.minY(), frame.width(), frame.height()));
    const double cornerHeight = std::max(radiusY, 0.0) * toDevice.m22();
    const int left = int(std::ceil(device.left()));
    const int right = int(std::floor(device.right()));
    const int top = int(std::ceil(device.top() + cornerHeight));
    const int bottom = int(std::floor(device.bottom() - cornerHeight));
    if (right <= left || bottom <= top)
        return {};
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

}

// Draws the node into the shared layer, cut to the pixels of `own` (in the walk's
// coordinates), clears the corners outside a rounded outline there and copies the
// result over the painter. The pixels land where a clipped draw would put them: the layer
// keeps the node's offset within a pixel. False, with nothing drawn, where the painter is
// rotated or sheared, or the layer is in use.
bool ViewNode::drawInLayer(Walk& walk, const geometry::Rect& frame, const geometry::Rect& own, const geometry::Rect& dirty)
{
    auto& painter = walk.painter;
    const double scale = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    const QTransform toDevice = walk.base * QTransform::fromScale(scale, scale);
    if (toDevice.type() > QTransform::TxScale || toDevice.m11() <= 0 || toDevice.m22() <= 0)
        return false;
    const QRectF exposed = toDevice.mapRect(QRectF(own.minX(), own.minY(), own.width(), own.height()));
    const QPoint topLeft(int(std::lround(exposed.left())), int(std::lround(exposed.top())));
    const QSize size(int(std::lround(exposed.right())) - topLeft.x(), int(std::lround(exposed.bottom())) - topLeft.y());
    if (size.isEmpty())
        return true;
    const double width = m_frame.size.width;
    const double height = m_frame.size.height;
    const double radiusX = std::min(m_cornerRadius, width / 2);
    const double radiusY = std::min(m_cornerRadius, height / 2);
    const QRect area(topLeft, size);
    const QRect inside = isOpaque() ? opaqueInside(toDevice, frame, radiusY) & area : QRect();
    auto& layer = ScratchLayer::shared();
    QPainter* drawing = layer.begin(size, inside.translated(-topLeft));
    if (!drawing)
        return false;
    const auto hints = painter.renderHints();
    drawing->setRenderHints(~hints, false);
    drawing->setRenderHints(hints, true);
    if (drawing->pen() != painter.pen())
        drawing->setPen(painter.pen());
    if (drawing->brush() != painter.brush())
        drawing->setBrush(painter.brush());
    if (drawing->font() != painter.font())
        drawing->setFont(painter.font());
    const QPointF origin = toDevice.map(QPointF(frame.minX(), frame.minY())) - QPointF(topLeft);
    drawing->setWorldTransform(QTransform(toDevice.m11(), 0, 0, toDevice.m22(), origin.x(), origin.y()));
    draw(*drawing, dirty);
    // The four corners outside the rounded outline are cleared, each with one piece kept
    // per radius and mirrored into place, its coverage kept as a mask: a path per size
    // would be rebuilt, and converted again by the engine, at every zoom step.
    if (radiusX > 0 && radiusY > 0) {
        const auto& piece = cornerPiece(radiusX, radiusY);
        for (int corner = 0; corner < 4; ++corner) {
            const bool right = corner & 1;
            const bool bottom = corner & 2;
            const QTransform placed(toDevice.m11() * (right ? -1 : 1), 0, 0, toDevice.m22() * (bottom ? -1 : 1),
                origin.x() + (right ? toDevice.m11() * width : 0), origin.y() + (bottom ? toDevice.m22() * height : 0));
            CornerMasks::shared().clear(layer.pixels(), piece, QSizeF(radiusX, radiusY), placed, hints.testFlag(QPainter::Antialiasing));
        }
    }
    layer.end();

    painter.setClipping(false);
    painter.setWorldTransform(QTransform::fromScale(1 / scale, 1 / scale));
    const QImage& image = layer.image();
    auto blend = [&](const QRect& part) {
        if (!part.isEmpty())
            painter.drawImage(part.topLeft(), image, part.translated(-topLeft));
    };
    if (inside.isEmpty()) {
        blend(area);
        return true;
    }
    // The rows above and below the inside hold the corners; beside it lie the edges'
    // partly covered pixels. An opaque pixel blends to itself, so the inside is copied.
    blend(QRect(area.left(), area.top(), area.width(), inside.top() - area.top()));
    blend(QRect(area.left(), inside.top(), inside.left() - area.left(), inside.height()));
    blend(QRect(inside.right() + 1, inside.top(), area.right() - inside.right(), inside.height()));
    blend(QRect(area.left(), inside.bottom() + 1, area.width(), area.bottom() - inside.bottom()));
    painter.drawImage(inside.topLeft(), layer.opaqueImage(), inside.translated(-topLeft));
    return true;
}

namespace {

// Whether nothing `painter` draws can land outside `exposed` (in its world coordinates):
// the painter sets no clip, and the device's pixels, or the system clip a widget's paint
// event sets, lie inside it.
bool exposedBoundsDrawing(QPainter& painter, const geometry::Rect& exposed)
{
    if (painter.hasClipping() || !painter.paintEngine())
        return false;
    QRect drawable = painter.paintEngine()->systemClip().boundingRect();
    if (drawable.isEmpty()) {
        auto* device = painter.device();
        if (!device || device->devType() != QInternal::Image)
            return false;
        drawable = static_cast<QImage*>(device)->rect();
    }
    const QRectF area = painter.deviceTransform().mapRect(QRectF(exposed.minX(), exposed.minY(), exposed.width(), exposed.height()));
    return painter.deviceTransform().type() <= QTransform::TxScale && area.contains(QRectF(drawable));
}

}

void ViewNode::render(QPainter& painter, const geometry::Rect& exposedRect)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    Walk walk {painter, painter.worldTransform(), exposedRect.standardized()};
    walk.exposedIsBound = exposedBoundsDrawing(painter, walk.exposed);
    const double scale = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    const QRectF drawn = painter.worldTransform().mapRect(QRectF(walk.exposed.minX(), walk.exposed.minY(), walk.exposed.width(), walk.exposed.height()));
    KeptImage::beginFrame(drawn.width() * drawn.height() * scale * scale);
    renderNode(walk, 0, 0, walk.exposed);
    painter.setWorldTransform(walk.base);
    painter.setClipping(false);
}

// `x`, `y`: the superview's origin in the walk's coordinates; `clip`: where drawing
// may land there (the exposed rectangle cut by every masking ancestor).
void ViewNode::renderNode(Walk& walk, double x, double y, const geometry::Rect& clip)
{
    if (m_hidden)
        return;
    auto frame = m_frame.standardized().translating(x, y);
    if (meets(m_shadow ? drawnFrame().translating(x, y) : frame, clip)) {
        viewWillDraw();
        auto& painter = walk.painter;
        if (m_shadow && m_shadow->color.alpha() > 0 && !m_frame.isEmpty()) {
            const QImage& image = shadowImage();
            double margin = shadowMargin(*m_shadow);
            painter.setWorldTransform(walk.base);
            painter.setClipRect(QRectF(clip.minX(), clip.minY(), clip.width(), clip.height()), Qt::ReplaceClip);
            painter.drawImage(QPointF(frame.minX() + m_shadow->offset.x - margin, frame.minY() + m_shadow->offset.y - margin), image);
        }
        if (keepsImage() && drawKept(walk, frame, clip.intersection(frame)))
            return;
    }
    renderContent(walk, frame, clip);
}

// Whether `rect` lies on whole device pixels.
static bool onWholePixels(const QRectF& rect)
{
    auto whole = [](double value) { return value == std::round(value); };
    return whole(rect.left()) && whole(rect.top()) && whole(rect.right()) && whole(rect.bottom());
}

bool ViewNode::drawKept(Walk& walk, const geometry::Rect& frame, const geometry::Rect& own)
{
    auto& painter = walk.painter;
    if (own.isEmpty() || painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() != 1)
        return false;
    const double scale = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    const QTransform toDevice = walk.base * QTransform::fromScale(scale, scale);
    if (toDevice.type() > QTransform::TxScale || toDevice.m11() <= 0 || toDevice.m22() <= 0)
        return false;
    // Only on whole pixels is a picture at a pixel's corner what the node would draw there.
    const QRectF device = toDevice.mapRect(QRectF(frame.minX(), frame.minY(), frame.width(), frame.height()));
    const QRectF shown = toDevice.mapRect(QRectF(own.minX(), own.minY(), own.width(), own.height()));
    if (!onWholePixels(device) || !onWholePixels(shown))
        return false;
    const QSize size = device.size().toSize();
    if (!m_kept)
        m_kept = std::make_unique<KeptImage>();
    if (!m_kept->serves(painter, toDevice, size)) {
        // A part cut by the exposed area would make a picture of pixels nobody asked for.
        if (!m_kept->holdsStill(painter, toDevice, size) || own != frame)
            return false;
        auto& layer = ScratchLayer::forKeptImages();
        QPainter* drawing = layer.begin(size, QRect(), scale);
        if (!drawing)
            return false;
        // The layer's painter is kept open: hints a former picture was drawn with go first.
        drawing->setRenderHints(~painter.renderHints(), false);
        drawing->setRenderHints(painter.renderHints(), true);
        drawing->setPen(painter.pen());
        drawing->setBrush(painter.brush());
        drawing->setFont(painter.font());
        // The same scale as the walk's, with the node at the layer's origin.
        Walk build {*drawing, QTransform(walk.base.m11(), 0, 0, walk.base.m22(), -frame.minX() * walk.base.m11(), -frame.minY() * walk.base.m22()), frame};
        m_kept->beginStore();
        renderContent(build, frame, frame);
        layer.end();
        m_kept->store(layer.image(), size);
    }
    painter.setClipping(false);
    painter.setWorldTransform(QTransform::fromScale(1 / scale, 1 / scale));
    const QRect part = shown.toRect();
    painter.drawImage(part.topLeft(), m_kept->image(), part.translated(-device.topLeft().toPoint()));
    m_kept->noteShown();
    return true;
}

void ViewNode::renderContent(Walk& walk, const geometry::Rect& frame, const geometry::Rect& clip)
{
    auto& painter = walk.painter;
    if (meets(frame, clip)) {
        auto own = clip.intersection(frame);
        if (drawsContent() && !own.isEmpty()) {
            auto dirty = own.translating(-frame.minX(), -frame.minY());
            const bool cutOnlyByExposure = walk.exposedIsBound && clip == walk.exposed;
            const bool unclipped = m_cornerRadius <= 0 && (own == frame || cutOnlyByExposure) && drawsWithinBounds();
            const bool layered = m_cornerRadius > 0 || (!unclipped && prefersLayerToClip());
            if (!layered || !drawInLayer(walk, frame, own, dirty)) {
                painter.setWorldTransform(QTransform::fromTranslate(frame.minX(), frame.minY()) * walk.base);
                if (unclipped)
                    painter.setClipping(false);
                else
                    painter.setClipRect(QRectF(dirty.minX(), dirty.minY(), dirty.width(), dirty.height()), Qt::ReplaceClip);
                if (m_cornerRadius > 0)
                    painter.setClipPath(roundedPath(), Qt::IntersectClip);
                draw(painter, dirty);
            }
        }
    }
    if (m_subviews.empty())
        return;
    if (m_masksToBounds) {
        auto inner = clip.intersection(frame);
        if (inner.isEmpty())
            return;
        for (std::size_t index = 0; index < m_subviews.size(); ++index)
            m_subviews[index]->renderNode(walk, frame.minX(), frame.minY(), inner);
    } else {
        for (std::size_t index = 0; index < m_subviews.size(); ++index)
            m_subviews[index]->renderNode(walk, frame.minX(), frame.minY(), clip);
    }
}

}
