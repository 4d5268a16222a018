#include "Platform/UI/ViewNode.hpp"
// After the node: Qt's widget headers define `signals`, a name the reactive headers use.
#include "Platform/UI/ScrollView.hpp"
#include "Support/AllocationCount.hpp"
#include "Support/WidgetApplication.hpp"

#include <QCoreApplication>
#include <QImage>
#include <QMoveEvent>
#include <QPainter>

#include <cstdint>
#include <vector>

namespace platform::ui {
namespace {

class RectangleNode : public ViewNode {
public:
    explicit RectangleNode(QColor color) : m_color(color) { }
    bool drawsContent() const override { return true; }
    void draw(QPainter& painter, const geometry::Rect&) override
    {
        painter.fillRect(QRectF(0, 0, frame().size.width, frame().size.height), m_color);
    }

private:
    QColor m_color;
};

class ViewNodeAllocationTest : public support::WidgetTest {
protected:
    // Ten rows of ten, some overlapping, every other row masked by its parent; the
    // nodes fill rectangles when `drawing`, else they only hold their subviews.
    static std::shared_ptr<ViewNode> makeTree(bool drawing)
    {
        auto make = [&](QColor color) { return drawing ? ViewNode::make<RectangleNode>(color) : ViewNode::make(); };
        auto root = make(Qt::white);
        root->setFrame(geometry::Rect::make(0, 0, 400, 300));
        for (int row = 0; row < 10; ++row) {
            auto parent = make(QColor(row * 20, 80, 120));
            parent->setFrame(geometry::Rect::make(10, 10 + row * 28, 380, 30));
            parent->setMasksToBounds(row % 2 == 0);
            root->addSubview(parent);
            for (int column = 0; column < 9; ++column) {
                auto node = make(QColor(200, column * 25, 60));
                node->setFrame(geometry::Rect::make(column * 42, -4, 46, 38));
                parent->addSubview(node);
            }
        }
        return root;
    }

    // Allocations of 50 renders after 5 warm-up ones.
    static std::uint64_t countRenders(ViewNode& root, QPainter& painter)
    {
        const auto exposed = geometry::Rect::make(0, 0, 400, 300);
        for (int warm = 0; warm < 5; ++warm)
            root.render(painter, exposed);
        support::AllocationCount count;
        for (int paint = 0; paint < 50; ++paint)
            root.render(painter, exposed);
        return count.allocations();
    }
};

TEST_F(ViewNodeAllocationTest, AWarmWalkAllocatesNothingOfItsOwn)
{
    QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    auto containers = makeTree(false);
    EXPECT_EQ(countRenders(*containers, painter), 0u);

    // Qt's raster engine makes a new clip record whenever a clip rectangle replaces
    // another; that is all a tree of drawing nodes may cost: one per drawing node.
    support::AllocationCount clips;
    for (int clip = 0; clip < 10; ++clip)
        painter.setClipRect(QRectF(clip, clip, 50, 50), Qt::ReplaceClip);
    const std::uint64_t perClip = clips.allocations() / 10;
    auto drawing = makeTree(true);
    EXPECT_LE(countRenders(*drawing, painter), 50u * 101u * perClip);
}


TEST_F(ViewNodeAllocationTest, RoundedNodesCostNothingOnceWarmWhileTheyAlternateBetweenTwoWidths)
{
    QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    auto root = ViewNode::make();
    root->setFrame(geometry::Rect::make(0, 0, 400, 300));
    std::vector<std::shared_ptr<ViewNode>> nodes;
    for (int i = 0; i < 20; ++i) {
        auto node = ViewNode::make<RectangleNode>(QColor(200, i * 10, 60));
        node->setCornerRadius(2 + i % 3);
        root->addSubview(node);
        nodes.push_back(node);
    }
    // As a zoom in and out again does: every node two widths by turns, some cut by the edge.
    auto frame = [&](int turn) {
        for (std::size_t i = 0; i < nodes.size(); ++i)
            nodes[i]->setFrame(geometry::Rect::make(10.5 + double(i % 5) * 80, 10 + double(i / 5) * 70, turn % 2 ? 75 : 60, 40));
        root->render(painter, geometry::Rect::make(0, 0, 400, 300));
    };
    for (int warm = 0; warm < 5; ++warm)
        frame(warm);
    support::AllocationCount count;
    for (int turn = 0; turn < 50; ++turn)
        frame(turn);
    EXPECT_EQ(count.allocations(), 0u);
}

// Qt's scroll area grabs the pan gesture on its viewport, and from then on passes every
// event of the document through the gesture recognizers, at a cost of allocations each.
// A clip view that does not pan with gestures, told so before or after it becomes the
// viewport, leaves the document's events alone.
TEST_F(ViewNodeAllocationTest, TheDocumentOfAClipViewThatDoesNotPanCostsNoGestureFiltering)
{
    for (const bool toldBefore : {true, false}) {
        SCOPED_TRACE(toldBefore ? "told before" : "told after");
        ScrollView scrollView;
        auto* clip = new ClipView;
        if (toldBefore)
            clip->setPansWithGestures(false);
        scrollView.setContentView(clip);
        if (!toldBefore)
            clip->setPansWithGestures(false);
        EXPECT_FALSE(clip->pansWithGestures());
        auto* document = new QWidget;
        document->resize(400, 300);
        scrollView.setDocumentView(document);
        QMoveEvent move(QPoint(0, 0), QPoint(0, 0));
        QCoreApplication::sendEvent(document, &move);
        support::AllocationCount count;
        for (int turn = 0; turn < 50; ++turn)
            QCoreApplication::sendEvent(document, &move);
        EXPECT_EQ(count.allocations(), 0u);
    }
}

}
}
