#include "Platform/UI/KeptImage.hpp"
#include "Platform/UI/ViewNode.hpp"
#include "Platform/UI/ViewNodeHost.hpp"
#include "Platform/UI/Window.hpp"
#include "Support/PaintRecorder.hpp"
#include "Support/WidgetApplication.hpp"
#include "Support/WindowManagerTest.hpp"

#include <QImage>
#include <QWindow>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using geometry::Point;
using geometry::Rect;

// A node that fills its bounds and counts what it is asked.
class FilledNode : public ViewNode {
public:
    explicit FilledNode(QColor color = Qt::red) : color(color) { }
    QColor color;
    int draws = 0;
    int layouts = 0;
    int windowMoves = 0;
    int backingChanges = 0;
    bool drawsContent() const override { return true; }
    void draw(QPainter& painter, const Rect&) override
    {
        ++draws;
        // Twice the bounds: what lands outside shows whether the drawing is clipped.
        painter.fillRect(QRectF(-width(), -height(), 3 * width(), 3 * height()), color);
    }
    void layout() override { ++layouts; }
    void viewDidMoveToWindow() override { ++windowMoves; }
    void viewDidChangeBackingProperties() override { ++backingChanges; }

private:
    double width() const { return frame().size.width; }
    double height() const { return frame().size.height; }
};

// root 400 × 300; A (30, 35, 200, 100); B in A (10, 20, 50, 60); a hidden C over B;
// D in A at (190, 90, 40, 40), reaching out of A.
struct Tree {
    std::shared_ptr<FilledNode> root = ViewNode::make<FilledNode>(Qt::white);
    std::shared_ptr<FilledNode> a = ViewNode::make<FilledNode>(Qt::blue);
    std::shared_ptr<FilledNode> b = ViewNode::make<FilledNode>(Qt::green);
    std::shared_ptr<FilledNode> c = ViewNode::make<FilledNode>(Qt::yellow);
    std::shared_ptr<FilledNode> d = ViewNode::make<FilledNode>(Qt::red);

    Tree()
    {
        root->setFrame(Rect::make(0, 0, 400, 300));
        a->setFrame(Rect::make(30, 35, 200, 100));
        b->setFrame(Rect::make(10, 20, 50, 60));
        c->setFrame(Rect::make(10, 20, 50, 60));
        c->setHidden(true);
        d->setFrame(Rect::make(190, 90, 40, 40));
        root->addSubview(a);
        a->addSubview(b);
        a->addSubview(c);
        a->addSubview(d);
    }
};

QImage paint(ViewNode& root, std::optional<Rect> exposed = std::nullopt)
{
    QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    root.render(painter, exposed.value_or(Rect::make(0, 0, 400, 300)));
    return image;
}

TEST(ViewNode, HitTestingFindsTheFrontmostShownNodeInsideEveryAncestor)
{
    Tree tree;
    struct Case {
        Point point;
        ViewNode* expected;
    };
    const Case cases[] = {
        {{45, 60}, tree.b.get()}, // under the hidden C
        {{29, 60}, tree.root.get()},
        {{-1, 0}, nullptr},
        {{225, 130}, tree.d.get()},
        {{250, 150}, tree.root.get()}, // D's part outside A
        {{30, 35}, tree.a.get()},
        {{229, 134}, tree.d.get()},
        {{230, 60}, tree.root.get()}, // right edge of A is outside it
    };
    for (const auto& c : cases) {
        auto hit = tree.root->hitTest(c.point);
        EXPECT_EQ(hit.get(), c.expected) << c.point.x << ", " << c.point.y;
    }
}

TEST(ViewNode, ConvertsPointsAndRectanglesThroughTheTree)
{
    Tree tree;
    EXPECT_EQ(tree.root->convertFrom(Point {5, 5}, tree.b.get()), (Point {45, 60}));
    EXPECT_EQ(tree.b->convertTo(Point {5, 5}, nullptr), (Point {45, 60}));
    EXPECT_EQ(tree.b->convertFrom(Point {45, 60}, nullptr), (Point {5, 5}));
    EXPECT_EQ(tree.d->convertFrom(Point {0, 0}, tree.b.get()), (Point {-180, -70}));
    auto rect = Rect::make(3, 4, 20, 10);
    auto inD = tree.b->convertTo(rect, tree.d.get());
    EXPECT_EQ(tree.b->convertFrom(inD, tree.d.get()), rect);
    EXPECT_EQ(tree.d->convertTo(inD, tree.b.get()), rect);
}

TEST(ViewNode, SubviewsStackAndSortStably)
{
    auto parent = ViewNode::make();
    std::vector<std::shared_ptr<ViewNode>> nodes;
    for (int index = 0; index < 4; ++index) {
        nodes.push_back(ViewNode::make());
        parent->addSubview(nodes.back());
    }
    auto order = [&] {
        std::vector<ViewNode*> stack;
        for (const auto& node : parent->subviews())
            stack.push_back(node.get());
        return stack;
    };
    EXPECT_EQ(order(), (std::vector<ViewNode*> {nodes[0].get(), nodes[1].get(), nodes[2].get(), nodes[3].get()}));

    parent->sortSubviews([](const ViewNode&, const ViewNode&) { return ComparisonResult::orderedSame; });
    EXPECT_EQ(order(), (std::vector<ViewNode*> {nodes[0].get(), nodes[1].get(), nodes[2].get(), nodes[3].get()}));

    // The flagged node last: in front.
    ViewNode* flagged = nodes[1].get();
    parent->sortSubviews([&](const ViewNode& a, const ViewNode& b) {
        if (&a == flagged && &b != flagged)
            return ComparisonResult::orderedDescending;
        if (&b == flagged && &a != flagged)
            return ComparisonResult::orderedAscending;
        return ComparisonResult::orderedSame;
    });
    EXPECT_EQ(order(), (std::vector<ViewNode*> {nodes[0].get(), nodes[2].get(), nodes[3].get(), nodes[1].get()}));

    auto extra = ViewNode::make();
    parent->addSubview(extra, ViewNode::Place::below, nodes[3].get());
    EXPECT_EQ(order(), (std::vector<ViewNode*> {nodes[0].get(), nodes[2].get(), extra.get(), nodes[3].get(), nodes[1].get()}));
    parent->addSubview(extra, ViewNode::Place::above, nodes[0].get());
    EXPECT_EQ(order(), (std::vector<ViewNode*> {nodes[0].get(), extra.get(), nodes[2].get(), nodes[3].get(), nodes[1].get()}));

    extra->removeFromSuperview();
    EXPECT_EQ(extra->superview(), nullptr);
    EXPECT_EQ(parent->subviews().size(), 4u);
    // A node cannot become its own ancestor's parent.
    nodes[0]->addSubview(parent);
    EXPECT_EQ(parent->superview(), nullptr);
}

// A node that builds its subviews once it is owned, as views made in code do.
class ComposedNode : public ViewNode {
public:
    int initializations = 0;

protected:
    void initialize() override
    {
        ++initializations;
        addSubview(ViewNode::make());
    }
};

TEST(ViewNode, MadeNodesAreInitializedOnceOwnedAndHaveNoSizeOfTheirOwn)
{
    auto node = ViewNode::make<ComposedNode>();
    EXPECT_EQ(node->initializations, 1);
    ASSERT_EQ(node->subviews().size(), 1u);
    EXPECT_EQ(node->subviews().front()->superview(), node);
    EXPECT_EQ(node->intrinsicContentSize(), (geometry::Size {ViewNode::noIntrinsicMetric, ViewNode::noIntrinsicMetric}));
    EXPECT_EQ(node->alignmentRectInsets(), platform::graphics::EdgeInsets {});
    EXPECT_FALSE(node->masksToBounds());
    EXPECT_FALSE(node->drawsContent());
    node->setFrame(Rect::make(7, 8, 30, 40));
    EXPECT_EQ(node->bounds(), Rect::make(0, 0, 30, 40));
}

TEST(ViewNode, FrameAndSuperviewChangesAreSignalled)
{
    auto parent = ViewNode::make();
    auto other = ViewNode::make();
    auto node = ViewNode::make();
    std::vector<Rect> frames;
    std::vector<ViewNode*> superviews;
    auto frameObservation = node->frameSignal().observeValues([&](const Rect& frame) { frames.push_back(frame); });
    auto superviewObservation = node->superviewSignal().observeValues([&](const std::shared_ptr<ViewNode>& superview) { superviews.push_back(superview.get()); });
    node->setFrame(Rect::make(1, 2, 3, 4));
    node->setFrame(Rect::make(1, 2, 3, 4)); // unchanged: nothing sent
    node->setFrameOrigin({5, 6});
    parent->addSubview(node);
    other->addSubview(node);
    node->removeFromSuperview();
    EXPECT_EQ(frames, (std::vector<Rect> {Rect::make(1, 2, 3, 4), Rect::make(5, 6, 3, 4)}));
    EXPECT_EQ(superviews, (std::vector<ViewNode*> {parent.get(), other.get(), nullptr}));
}

// ---- Painting ---------------------------------------------------------------------------

TEST(ViewNodeRendering, ChildrenReachOutOfTheirParentUnlessItMasks)
{
    for (bool masks : {false, true}) {
        Tree tree;
        tree.a->setMasksToBounds(masks);
        auto image = paint(*tree.root);
        // D covers (220…260, 125…165) in the root; A ends at x 230, y 135.
        EXPECT_EQ(image.pixelColor(225, 130), QColor(Qt::red)) << masks;
        EXPECT_EQ(image.pixelColor(245, 150), masks ? QColor(Qt::white) : QColor(Qt::red)) << masks;
        // Each node's own drawing stays inside its bounds: A's blue is not drawn past it.
        EXPECT_EQ(image.pixelColor(232, 60), QColor(Qt::white)) << masks;
        // The hidden C draws nothing over B.
        EXPECT_EQ(image.pixelColor(45, 60), QColor(Qt::green)) << masks;
        EXPECT_EQ(tree.c->draws, 0);
    }
}

TEST(ViewNodeRendering, CornerRadiusClipsTheNodesOwnDrawing)
{
    auto root = ViewNode::make();
    root->setFrame(Rect::make(0, 0, 400, 300));
    auto node = ViewNode::make<FilledNode>(Qt::red);
    node->setFrame(Rect::make(100, 100, 40, 40));
    node->setCornerRadius(10);
    root->addSubview(node);
    auto image = paint(*root);
    EXPECT_EQ(image.pixelColor(100, 100).alpha(), 0);
    EXPECT_EQ(image.pixelColor(139, 139).alpha(), 0);
    EXPECT_EQ(image.pixelColor(120, 120), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(120, 100), QColor(Qt::red));
}

TEST(ViewNodeRendering, AShadowFallsBelowTheNode)
{
    auto root = ViewNode::make<FilledNode>(Qt::white);
    root->setFrame(Rect::make(0, 0, 400, 300));
    auto node = ViewNode::make<FilledNode>(Qt::red);
    node->setFrame(Rect::make(100, 100, 100, 40));
    node->setShadow(Shadow {Qt::black, 12.5, {0, 7.5}});
    root->addSubview(node);
    auto image = paint(*root);
    auto below = image.pixelColor(150, 145);
    auto above = image.pixelColor(150, 95);
    EXPECT_LT(below.lightness(), above.lightness());
    EXPECT_LT(below.lightness(), 255);
    EXPECT_EQ(image.pixelColor(150, 120), QColor(Qt::red));
    // The shadow reaches out of the frame, so the drawn frame does too.
    EXPECT_GT(node->drawnFrame().maxY(), node->frame().maxY() + 7.5);
}

// Counts how often its shadow's outline is asked for.
class ShadowedNode : public FilledNode {
public:
    mutable int outlines = 0;
    QPainterPath shadowPath() const override
    {
        ++outlines;
        return ViewNode::shadowPath();
    }
};

TEST(ViewNodeRendering, AShadowIsBlurredOncePerSize)
{
    auto root = ViewNode::make();
    root->setFrame(Rect::make(0, 0, 400, 300));
    auto node = ViewNode::make<ShadowedNode>();
    node->setFrame(Rect::make(100, 100, 100, 40));
    node->setShadow(Shadow {Qt::black, 12.5, {0, 7.5}});
    root->addSubview(node);
    paint(*root);
    paint(*root);
    EXPECT_EQ(node->outlines, 1);
    node->setFrameOrigin({120, 90});
    paint(*root);
    EXPECT_EQ(node->outlines, 1);
    node->setFrameSize({80, 40});
    paint(*root);
    EXPECT_EQ(node->outlines, 2);
    node->setShadow(std::nullopt);
    paint(*root);
    EXPECT_EQ(node->outlines, 2);
    EXPECT_EQ(node->drawnFrame(), node->frame());
}

TEST(ViewNodeRendering, NodesOutsideTheExposedRectangleAreNotAskedToDraw)
{
    Tree tree;
    // Only the top-left corner, which meets the root and nothing else.
    paint(*tree.root, Rect::make(0, 0, 20, 20));
    EXPECT_EQ(tree.root->draws, 1);
    EXPECT_EQ(tree.a->draws, 0);
    EXPECT_EQ(tree.b->draws, 0);
    EXPECT_EQ(tree.d->draws, 0);
    // D's part outside A is exposed: D draws though A does not.
    paint(*tree.root, Rect::make(240, 140, 10, 10));
    EXPECT_EQ(tree.a->draws, 0);
    EXPECT_EQ(tree.d->draws, 1);
}

TEST(ViewNodeRendering, ATreeOfOverlappingShadowedRoundedAndMaskedNodes)
{
    auto root = ViewNode::make<FilledNode>(QColor(235, 235, 235));
    root->setFrame(Rect::make(0, 0, 400, 300));
    auto strip = ViewNode::make<FilledNode>(QColor(60, 60, 70));
    strip->setFrame(Rect::make(20, 100, 360, 80));
    root->addSubview(strip);
    auto track = ViewNode::make<FilledNode>(QColor(70, 130, 200));
    track->setFrame(Rect::make(20, 15, 150, 50));
    track->setCornerRadius(3.5);
    strip->addSubview(track);
    auto dragged = ViewNode::make<FilledNode>(QColor(220, 120, 40));
    dragged->setFrame(Rect::make(140, -40, 120, 50));
    dragged->setCornerRadius(8);
    dragged->setShadow(Shadow {Qt::black, 12.5, {0, 7.5}});
    strip->addSubview(dragged);
    auto masked = ViewNode::make<FilledNode>(QColor(90, 170, 90));
    masked->setFrame(Rect::make(280, 10, 60, 60));
    masked->setMasksToBounds(true);
    masked->setCornerRadius(12);
    strip->addSubview(masked);
    auto clipped = ViewNode::make<FilledNode>(QColor(200, 60, 60));
    clipped->setFrame(Rect::make(30, 30, 60, 60));
    masked->addSubview(clipped);
    auto image = paint(*root);
    support::writeScreenshot(image, "tree");
    EXPECT_EQ(image.pixelColor(200 + 20, 100 - 30), QColor(220, 120, 40)); // out of the strip
    EXPECT_EQ(image.pixelColor(20 + 280 + 70, 100 + 10 + 70), QColor(235, 235, 235)); // masked away
}

// ---- The host widget ---------------------------------------------------------------------

// A node that says it paints within its bounds, noting whether its drawing is confined:
// by a clip, or by being given a painter over something else than the image (the scratch
// layer a rounded node draws into).
class ContainedNode : public FilledNode {
public:
    using FilledNode::FilledNode;
    bool contained = true;
    bool layered = false;
    std::vector<bool> clipped;
    const QPaintDevice* target = nullptr;
    bool drawsWithinBounds() const override { return contained; }
    bool prefersLayerToClip() const override { return layered; }
    void draw(QPainter& painter, const Rect& dirty) override
    {
        clipped.push_back(painter.hasClipping() || painter.device() != target);
        if (contained)
            painter.fillRect(QRectF(0, 0, frame().size.width, frame().size.height), color);
        else
            FilledNode::draw(painter, dirty);
    }
};

TEST(ViewNodeRendering, OnlyANodeContainedInItsBoundsAndCutByNothingButTheDeviceDrawsUnclipped)
{
    struct Case {
        const char* name;
        bool contained;
        Rect frame;
        Rect exposed;
        double cornerRadius;
        bool masked;
        bool clipped;
        bool layered = false;
    };
    const Case cases[] = {
        {"contained, exposed whole", true, Rect::make(100, 100, 40, 40), Rect::make(0, 0, 400, 300), 0, false, false},
        {"contained, exposed in part", true, Rect::make(100, 100, 40, 40), Rect::make(0, 0, 120, 300), 0, false, true},
        {"contained, cut by the image's edge", true, Rect::make(380, 100, 40, 40), Rect::make(0, 0, 400, 300), 0, false, false},
        {"contained, cut by the image's edge and a masking parent", true, Rect::make(380, 100, 40, 40), Rect::make(0, 0, 400, 300), 0, true, true},
        {"contained, rounded", true, Rect::make(100, 100, 40, 40), Rect::make(0, 0, 400, 300), 6, false, true},
        {"not contained", false, Rect::make(100, 100, 40, 40), Rect::make(0, 0, 400, 300), 0, false, true},
        {"not contained, cut by the layer", false, Rect::make(100, 100, 40, 40), Rect::make(0, 0, 400, 300), 0, false, true, true},
        {"not contained, in part, cut by the layer", false, Rect::make(100, 100, 40, 40), Rect::make(0, 0, 120, 300), 0, false, true, true},
    };
    for (const auto& c : cases) {
        auto root = ViewNode::make();
        root->setFrame(Rect::make(0, 0, 400, 300));
        // A clipped neighbour drawn first leaves its clip on the painter.
        auto before = ViewNode::make<FilledNode>(Qt::blue);
        before->setFrame(Rect::make(0, 0, 20, 20));
        auto parent = ViewNode::make();
        parent->setFrame(Rect::make(0, 0, 390, 300));
        parent->setMasksToBounds(c.masked);
        auto node = ViewNode::make<ContainedNode>(Qt::red);
        node->contained = c.contained;
        node->layered = c.layered;
        node->setFrame(c.frame);
        node->setCornerRadius(c.cornerRadius);
        root->addSubview(before);
        root->addSubview(parent);
        parent->addSubview(node);
        QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        node->target = &image;
        {
            QPainter painter(&image);
            root->render(painter, c.exposed);
        }
        ASSERT_EQ(node->clipped, std::vector<bool> {c.clipped}) << c.name;
        // Whichever way it was drawn, nothing lands outside the node, its parent's mask
        // or the exposed rectangle.
        const QRect allowed = QRect(int(c.frame.minX()), int(c.frame.minY()), int(c.frame.width()), int(c.frame.height()))
                                  .intersected(QRect(0, 0, int(c.exposed.width()), int(c.exposed.height())))
                                  .intersected(c.masked ? QRect(0, 0, 390, 300) : QRect(0, 0, 400, 300));
        for (int y = 80; y < 160; ++y) {
            for (int x = 60; x < 400; ++x) {
                if (!allowed.contains(x, y)) {
                    ASSERT_EQ(image.pixelColor(x, y).alpha(), 0) << c.name << " at " << x << ", " << y;
                }
            }
        }
        EXPECT_EQ(image.pixelColor(allowed.center()), QColor(Qt::red)) << c.name;
    }
}

// The reference a rounded node must match: its fill drawn through the painter's own
// clips, to its exposed part and to the rounded outline.
QImage clippedReference(const QTransform& transform, const QRectF& frame, double radius, const QRectF& exposed, bool antialiased)
{
    QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, antialiased);
    painter.setTransform(transform);
    painter.setClipRect(exposed.intersected(frame));
    QPainterPath outline;
    outline.addRoundedRect(frame, radius, radius);
    painter.setClipPath(outline, Qt::IntersectClip);
    painter.fillRect(frame, Qt::red);
    return image;
}

// The largest difference of a channel between two images, and where it is.
struct Difference {
    int largest = 0;
    QPoint at;
};

Difference largestDifference(const QImage& a, const QImage& b)
{
    Difference difference;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            const int largest = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q)),
                std::abs(qAlpha(p) - qAlpha(q))});
            if (largest > difference.largest)
                difference = {largest, QPoint(x, y)};
        }
    return difference;
}

TEST(ViewNodeRendering, ARoundedNodeLooksAsIfClippedToItsOutlineWhereverAndHoweverItIsDrawn)
{
    struct Case {
        const char* name;
        QTransform transform;
        Rect frame;
        double radius;
        Rect exposed;
        bool antialiased;
        // A pixel a straight side crosses gets the fill's coverage where the clips gave its
        // square: between pixels the two differ by up to a quarter of full.
        int tolerance;
    };
    const Case cases[] = {
        {"whole pixels", QTransform(), Rect::make(100, 100, 60, 40), 10, Rect::make(0, 0, 400, 300), true, 24},
        {"between pixels", QTransform(), Rect::make(100.5, 100.25, 60, 40), 10, Rect::make(0, 0, 400, 300), true, 64},
        {"aliased", QTransform(), Rect::make(100.5, 100.25, 60, 40), 10, Rect::make(0, 0, 400, 300), false, 0},
        {"radius past half the height", QTransform(), Rect::make(100, 100, 60, 16), 12, Rect::make(0, 0, 400, 300), true, 24},
        {"exposed in part", QTransform(), Rect::make(100, 100, 60, 40), 10, Rect::make(0, 0, 130, 125), true, 24},
        {"scaled", QTransform::fromScale(2, 2), Rect::make(50.25, 50, 40, 30), 6, Rect::make(0, 0, 200, 150), true, 64},
        {"rotated", QTransform().rotate(10), Rect::make(100, 50, 60, 40), 10, Rect::make(0, 0, 400, 300), true, 0},
    };
    for (const auto& c : cases) {
        auto root = ViewNode::make();
        root->setFrame(Rect::make(0, 0, 400, 300));
        // Filling its bounds, as a thumbnail strip does.
        auto node = ViewNode::make<ContainedNode>(Qt::red);
        node->setFrame(c.frame);
        node->setCornerRadius(c.radius);
        root->addSubview(node);
        QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing, c.antialiased);
            painter.setTransform(c.transform);
            root->render(painter, c.exposed);
        }
        const QRectF frame(c.frame.minX(), c.frame.minY(), c.frame.width(), c.frame.height());
        const QRectF exposed(c.exposed.minX(), c.exposed.minY(), c.exposed.width(), c.exposed.height());
        const auto reference = clippedReference(c.transform, frame, c.radius, exposed, c.antialiased);
        // The corners' edge pixels may differ by a rounding of the coverage.
        const auto difference = largestDifference(image, reference);
        EXPECT_LE(difference.largest, c.tolerance) << c.name << " at " << difference.at.x() << ", " << difference.at.y() << ": "
                                          << std::hex << image.pixel(difference.at) << " for " << reference.pixel(difference.at);
        const QPointF corner = c.transform.map(frame.topLeft()) + QPointF(0.5, 0.5);
        EXPECT_EQ(image.pixelColor(corner.toPoint()).alpha(), 0) << c.name;
    }
}

// A rounded node covering its bounds with opaque paint, with a translucent band over it
// that reaches past its right side; it says it is opaque only when asked to.
class OpaqueNode : public ViewNode {
public:
    bool opaque = false;
    bool drawsContent() const override { return true; }
    bool isOpaque() const override { return opaque; }
    void draw(QPainter& painter, const Rect&) override
    {
        const double width = frame().size.width;
        const double height = frame().size.height;
        painter.fillRect(QRectF(0, 0, width, height), QColor(30, 90, 160));
        painter.fillRect(QRectF(width / 3, height / 4, width, height / 3), QColor(255, 255, 255, 100));
    }
};

TEST(ViewNodeRendering, AnOpaqueRoundedNodeDrawsTheSamePixelsAsOneBlendedWhole)
{
    const Rect everything = Rect::make(0, 0, 400, 300);
    struct Case {
        const char* name;
        Rect frame;
        double radius;
        Rect exposed;
        QTransform transform = {};
        bool antialiased = true;
    };
    const Case cases[] = {
        {"whole pixels", Rect::make(100, 100, 60, 40), 10, everything},
        {"between pixels", Rect::make(100.5, 100.25, 60.5, 40.75), 10, everything},
        {"aliased", Rect::make(100.5, 100.25, 60, 40), 10, everything, {}, false},
        {"radius past half the height", Rect::make(100, 100, 60, 16), 12, everything},
        {"small radius", Rect::make(100, 100, 33, 56), 2.17, everything},
        {"exposed in part", Rect::make(100, 100, 60, 40), 10, Rect::make(0, 0, 130, 125)},
        {"exposed inside", Rect::make(100, 100, 60, 40), 10, Rect::make(110, 112, 30, 20)},
        {"scaled", Rect::make(50.25, 50, 40, 30), 6, Rect::make(0, 0, 200, 150), QTransform::fromScale(2, 2)},
        {"scaled between pixels", Rect::make(50.2, 50.7, 41, 29), 3, Rect::make(0, 0, 260, 200), QTransform::fromScale(1.5, 1.5)},
    };
    for (const auto& c : cases) {
        auto render = [&](bool opaque) {
            auto root = ViewNode::make();
            root->setFrame(Rect::make(0, 0, 400, 300));
            auto node = ViewNode::make<OpaqueNode>();
            node->opaque = opaque;
            node->setFrame(c.frame);
            node->setCornerRadius(c.radius);
            root->addSubview(node);
            // Stripes under the node, so that a pixel copied where it should have been
            // blended shows.
            QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(240, 200, 40));
            QPainter painter(&image);
            for (int x = 0; x < 400; x += 2)
                painter.fillRect(QRect(x, 0, 1, 300), QColor(200, 40, 40, 180));
            painter.setRenderHint(QPainter::Antialiasing, c.antialiased);
            painter.setTransform(c.transform);
            root->render(painter, c.exposed);
            painter.end();
            return image;
        };
        const auto blended = render(false);
        const auto copied = render(true);
        const auto difference = largestDifference(copied, blended);
        EXPECT_EQ(difference.largest, 0) << c.name << " at " << difference.at.x() << ", " << difference.at.y() << ": " << std::hex
                                         << copied.pixel(difference.at) << " for " << blended.pixel(difference.at);
    }
}

TEST(ViewNodeRendering, ARoundedNodeResizedOrGivenAnotherRadiusIsRoundedAnew)
{
    auto root = ViewNode::make();
    root->setFrame(Rect::make(0, 0, 400, 300));
    auto node = ViewNode::make<FilledNode>(Qt::red);
    node->setFrame(Rect::make(100, 100, 40, 40));
    node->setCornerRadius(10);
    root->addSubview(node);
    struct Step {
        const char* name;
        Rect frame;
        double radius;
    };
    const Step steps[] = {
        {"first", Rect::make(100, 100, 40, 40), 10},
        {"wider", Rect::make(100, 100, 80, 40), 10},
        {"narrower again", Rect::make(100, 100, 40, 40), 10},
        {"larger radius", Rect::make(100, 100, 40, 40), 18},
        {"smaller radius", Rect::make(100, 100, 40, 40), 4},
        {"taller and moved", Rect::make(50, 60, 40, 120), 4},
    };
    for (const auto& step : steps) {
        node->setFrame(step.frame);
        node->setCornerRadius(step.radius);
        const auto image = paint(*root);
        const QRectF frame(step.frame.minX(), step.frame.minY(), step.frame.width(), step.frame.height());
        // Each corner is cut, the edges' middles are not, whatever the sizes before.
        for (const QPointF& corner : {frame.topLeft(), frame.topRight() - QPointF(1, 0), frame.bottomLeft() - QPointF(0, 1),
                 frame.bottomRight() - QPointF(1, 1)})
            EXPECT_EQ(image.pixelColor(corner.toPoint()).alpha(), 0) << step.name;
        // Just inside the radius along each side: filled.
        const double in = step.radius + 1;
        for (const QPointF& edge : {QPointF(frame.left() + in, frame.top()), QPointF(frame.right() - in, frame.bottom() - 1),
                 QPointF(frame.left(), frame.top() + in), QPointF(frame.right() - 1, frame.bottom() - in)})
            EXPECT_EQ(image.pixelColor(edge.toPoint()), QColor(Qt::red)) << step.name << " at " << edge.x() << ", " << edge.y();
    }
}

// A filled node drawn into a kept picture.
class KeptNode : public FilledNode {
public:
    bool keepsImage() const override { return true; }
};

TEST(ViewNodeRendering, KeptPicturesStayWithinTheirBudgetDroppingTheLeastRecentlyShownAndWhatLeavesTheTree)
{
    // Each node's picture is 1 MiB; each is drawn in a frame of its own size.
    constexpr int width = 1024;
    constexpr int height = 256;
    constexpr std::size_t pictureBytes = std::size_t(width) * height * 4;
    auto parent = ViewNode::make();
    std::vector<std::shared_ptr<KeptNode>> nodes;
    const std::size_t count = KeptImage::budgetBytes() / pictureBytes + 8;
    parent->setFrame(Rect::make(0, 0, width, double(height) * double(count)));
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    auto show = [&](std::size_t index) {
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.translate(0, -double(height) * double(index));
        parent->render(painter, Rect::make(0, double(height) * double(index), width, height));
    };
    const std::size_t before = KeptImage::keptBytes();
    for (std::size_t index = 0; index < count; ++index) {
        auto node = ViewNode::make<KeptNode>();
        node->setFrame(Rect::make(0, double(height) * double(index), width, height));
        parent->addSubview(node);
        nodes.push_back(node);
        // Drawn, then kept once it held still, then copied.
        for (int frame = 0; frame < KeptImage::stillDrawsBeforeKeeping + 2; ++frame)
            show(index);
        EXPECT_EQ(node->draws, KeptImage::stillDrawsBeforeKeeping + 1) << index;
        EXPECT_LE(KeptImage::keptBytes(), KeptImage::budgetBytes()) << index;
    }
    EXPECT_GT(KeptImage::keptBytes(), before);
    // The latest are still copied; the first, shown longest ago, were dropped and draw again.
    show(count - 1);
    EXPECT_EQ(nodes.back()->draws, KeptImage::stillDrawsBeforeKeeping + 1);
    // Dropped, it is kept again at once: it has held still all along.
    show(0);
    EXPECT_EQ(nodes.front()->draws, KeptImage::stillDrawsBeforeKeeping + 2);
    EXPECT_EQ(image.pixelColor(10, 10), QColor(Qt::red));

    const std::size_t kept = KeptImage::keptBytes();
    nodes.back()->removeFromSuperview();
    EXPECT_EQ(KeptImage::keptBytes(), kept - pictureBytes);
}

// Filled up to its budget with pictures of 1 MiB shown one after the other, a picture of
// 4 MiB makes room by dropping the four shown longest ago, and no other.
TEST(ViewNodeRendering, APictureOverrunningTheBudgetDropsThoseShownLongestAgo)
{
    ASSERT_EQ(KeptImage::keptBytes(), 0u) << "a picture of another test is still kept";
    constexpr int width = 1024;
    constexpr int height = 256;
    constexpr std::size_t pictureBytes = std::size_t(width) * height * 4;
    constexpr int bigHeight = 4 * height;
    auto parent = ViewNode::make();
    QImage image(width, bigHeight, QImage::Format_ARGB32_Premultiplied);
    auto show = [&](double top, int shownHeight) {
        QPainter painter(&image);
        painter.translate(0, -top);
        parent->render(painter, Rect::make(0, top, width, shownHeight));
    };
    // The largest frame first, so that the budget stays as it is from here on.
    show(0, bigHeight);
    const std::size_t count = KeptImage::budgetBytes() / pictureBytes;
    parent->setFrame(Rect::make(0, 0, width, double(height) * double(count) + bigHeight));
    std::vector<std::shared_ptr<KeptNode>> nodes;
    auto keep = [&](const std::shared_ptr<KeptNode>& node) {
        parent->addSubview(node);
        for (int frame = 0; frame < KeptImage::stillDrawsBeforeKeeping + 1; ++frame)
            show(node->frame().minY(), int(node->frame().height()));
    };
    for (std::size_t index = 0; index < count; ++index) {
        auto node = ViewNode::make<KeptNode>();
        node->setFrame(Rect::make(0, double(height) * double(index), width, height));
        keep(node);
        nodes.push_back(node);
    }
    ASSERT_EQ(KeptImage::keptBytes(), count * pictureBytes);

    auto big = ViewNode::make<KeptNode>();
    big->setFrame(Rect::make(0, double(height) * double(count), width, bigHeight));
    keep(big);
    EXPECT_LE(KeptImage::keptBytes(), KeptImage::budgetBytes());
    // Shown again, a kept node is copied and a dropped one draws anew (newest first: one
    // drawn anew is kept again and makes room in turn).
    for (std::size_t index = 6; index-- > 0;) {
        const int draws = nodes[index]->draws;
        show(nodes[index]->frame().minY(), height);
        EXPECT_EQ(nodes[index]->draws - draws, index < 4 ? 1 : 0) << "node " << index;
    }
}

class HostWidget : public QWidget, public ViewNodeHost {
public:
    HostWidget() : ViewNodeHost(this) { }
    int sizeInvalidations = 0;
    void hostInvalidateIntrinsicContentSize() override
    {
        ++sizeInvalidations;
        ViewNodeHost::hostInvalidateIntrinsicContentSize();
    }
};

class ViewNodeHostTest : public support::WidgetTest { };

TEST_F(ViewNodeHostTest, TheRootFollowsTheWidgetAndPaintsLayOutOnceAfterAnInvalidation)
{
    HostWidget host;
    host.resize(400, 300);
    EXPECT_EQ(host.rootNode()->host(), &host);
    auto parent = ViewNode::make<FilledNode>();
    parent->setFrame(Rect::make(30, 35, 200, 100));
    auto child = ViewNode::make<FilledNode>();
    parent->addSubview(child);
    host.rootNode()->addSubview(parent);
    host.show();
    ASSERT_TRUE(support::pumpUntil([&] { return parent->draws > 0; }, 60s));
    EXPECT_EQ(host.rootNode()->frame(), Rect::make(0, 0, 400, 300));
    host.resize(300, 200);
    EXPECT_EQ(host.rootNode()->frame(), Rect::make(0, 0, 300, 200));
    int before = parent->layouts;

    child->invalidateIntrinsicContentSize();
    EXPECT_TRUE(parent->needsLayout());
    EXPECT_FALSE(child->needsLayout());
    int draws = parent->draws;
    host.repaint();
    host.repaint();
    ASSERT_EQ(parent->draws, draws + 2);
    EXPECT_EQ(parent->layouts, before + 1);
    EXPECT_EQ(child->layouts, 0);
    EXPECT_FALSE(parent->needsLayout());
    // The root has no superview: its host hears instead.
    EXPECT_EQ(host.sizeInvalidations, 0);
    host.rootNode()->invalidateIntrinsicContentSize();
    EXPECT_EQ(host.sizeInvalidations, 1);
}

TEST_F(ViewNodeHostTest, ANodesDisplayRequestBecomesAnUpdateOfThatRectangle)
{
    HostWidget host;
    host.resize(400, 300);
    auto node = ViewNode::make<FilledNode>();
    node->setFrame(Rect::make(30, 35, 200, 100));
    host.rootNode()->addSubview(node);
    host.show();
    ASSERT_TRUE(support::pumpUntil([&] { return node->draws > 0; }, 60s));
    support::PaintRecorder recorder;
    host.installEventFilter(&recorder);
    node->setNeedsDisplay(Rect::make(5, 6, 20, 10));
    ASSERT_TRUE(support::pumpUntil([&] { return !recorder.regions.empty(); }, 60s));
    EXPECT_EQ(recorder.regions.front(), QRegion(35, 41, 20, 10));
}

TEST_F(ViewNodeHostTest, DisplayRequestsInsideAPendingWholeUpdateAreDroppedUntilThePaint)
{
    HostWidget host;
    host.resize(400, 300);
    auto node = ViewNode::make<FilledNode>();
    node->setFrame(Rect::make(30, 35, 200, 100));
    host.rootNode()->addSubview(node);
    host.show();
    ASSERT_TRUE(support::pumpUntil([&] { return node->draws > 0; }, 60s));
    support::PaintRecorder recorder;
    host.installEventFilter(&recorder);

    // A layout request marks the whole widget: the rectangles after it add nothing.
    node->setNeedsLayout(true);
    node->setNeedsDisplay(Rect::make(5, 6, 20, 10));
    ASSERT_TRUE(support::pumpUntil([&] { return !recorder.regions.empty(); }, 60s));
    EXPECT_EQ(recorder.regions.front(), QRegion(0, 0, 400, 300));

    // After that paint a rectangle is an update of its own again.
    recorder.regions.clear();
    node->setNeedsDisplay(Rect::make(5, 6, 20, 10));
    ASSERT_TRUE(support::pumpUntil([&] { return !recorder.regions.empty(); }, 60s));
    EXPECT_EQ(recorder.regions.front(), QRegion(35, 41, 20, 10));
}

TEST_F(ViewNodeHostTest, NodesHearWhenTheirWidgetJoinsAWindowOrChangesScreen)
{
    auto window = Window::make(QRect(50, 50, 300, 200), styleMask::titled);
    auto* host = new HostWidget;
    auto node = ViewNode::make<FilledNode>();
    host->rootNode()->addSubview(node);
    EXPECT_EQ(node->window(), nullptr);
    EXPECT_EQ(host->backingScaleFactor(), host->devicePixelRatioF());
    window->setContentView(host);
    window->orderFront(nullptr);
    ASSERT_TRUE(support::pumpUntil([&] { return node->windowMoves > 0; }, 60s));
    EXPECT_EQ(node->windowMoves, 1);
    EXPECT_EQ(node->window(), window.get());
    // A node added to a tree already in the window hears it as well.
    auto late = ViewNode::make<FilledNode>();
    node->addSubview(late);
    EXPECT_EQ(late->windowMoves, 1);
    late->removeFromSuperview();
    EXPECT_EQ(late->windowMoves, 2);

    // The offscreen platform has one screen: the window's change of screen is told
    // as the window system would tell it.
    EXPECT_EQ(node->backingChanges, 0);
    auto* handle = window->windowHandle();
    ASSERT_NE(handle, nullptr);
    Q_EMIT handle->screenChanged(handle->screen());
    EXPECT_EQ(node->backingChanges, 1);
    EXPECT_EQ(late->backingChanges, 0);
}

}}
}
