#include "Platform/UI/ViewNode.hpp"
// After the node: Qt's widget headers define `signals`, a name the reactive headers use.
#include "Platform/UI/ScrollView.hpp"
#include "Platform/UI/ViewNodeHost.hpp"
#include "Support/AllocationCount.hpp"
#include "Support/EventLoop.hpp"
#include "Support/PaintRecorder.hpp"
#include "Support/WidgetApplication.hpp"

#include <QCoreApplication>
#include <QImage>
#include <QMoveEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <chrono>
#include <cstdint>
#include <vector>

namespace platform::ui {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;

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

class HostWidget : public QWidget, public ViewNodeHost {
public:
    HostWidget() : ViewNodeHost(this) { }
};

// A scroll or zoom step marks many nodes of a shown widget, each time after the previous
// paint; Qt's update() then costs a region and a posted event each. The requests are
// handed to Qt once per turn of the event loop instead, and the paints still come, of
// every rectangle asked for.
TEST_F(ViewNodeAllocationTest, AShownHostsDisplayRequestsCostNothingAsTheyAreMadeAndArePainted)
{
    HostWidget host;
    host.resize(400, 300);
    const auto top = ViewNode::make<RectangleNode>(Qt::red);
    top->setFrame(geometry::Rect::make(30, 10, 300, 20));
    const auto side = ViewNode::make<RectangleNode>(Qt::blue);
    side->setFrame(geometry::Rect::make(200, 40, 9, 250));
    host.rootNode()->addSubview(top);
    host.rootNode()->addSubview(side);
    support::PaintRecorder recorder;
    host.installEventFilter(&recorder);
    host.show();
    ASSERT_TRUE(support::pumpUntil([&] { return !recorder.regions.empty(); }, 60s));

    std::size_t requests = 0;
    for (int step = 0; step < 60; ++step) {
        recorder.regions.clear();
        support::AllocationCount count;
        top->setNeedsDisplay();
        side->setNeedsDisplay();
        side->setNeedsDisplay(geometry::Rect::make(0, 0, 9, 20));
        if (step >= 10)
            requests += count.allocations();
        ASSERT_TRUE(support::pumpUntil([&] { return !recorder.regions.empty(); }, 60s));
        QRegion painted;
        for (const auto& region : recorder.regions)
            painted += region;
        EXPECT_EQ(painted, QRegion(30, 10, 300, 20) + QRegion(200, 40, 9, 250));
    }
    EXPECT_EQ(requests, 0u);

    // A layout repaints the whole widget.
    recorder.regions.clear();
    top->setNeedsLayout(true);
    ASSERT_TRUE(support::pumpUntil([&] { return !recorder.regions.empty(); }, 60s));
    EXPECT_EQ(recorder.regions.front(), QRegion(0, 0, 400, 300));
}

// A document resized every frame changes the scroll bars' ranges every frame; Qt's scroll
// area then shows or hides the bars through a queued call that allocates each time. The
// bars still follow the document where the policy lets them.
TEST_F(ViewNodeAllocationTest, AScrollBarsRangeChangesCostNothingAndTheBarStillFollowsTheDocument)
{
    for (const auto policy : {Qt::ScrollBarAlwaysOff, Qt::ScrollBarAsNeeded}) {
        SCOPED_TRACE(policy == Qt::ScrollBarAlwaysOff ? "always off" : "as needed");
        ScrollView scrollView;
        scrollView.resize(300, 200);
        scrollView.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scrollView.setVerticalScrollBarPolicy(policy);
        auto* document = new QWidget;
        document->resize(100, 100);
        scrollView.setDocumentView(document);
        scrollView.show();
        auto* bar = scrollView.verticalScrollBar();
        ASSERT_TRUE(support::pumpUntil([&] { return scrollView.isVisible(); }, 60s));
        EXPECT_FALSE(bar->isVisible());
        document->resize(100, 1000);
        if (policy == Qt::ScrollBarAlwaysOff) {
            // A hidden bar does not repaint itself: what is left is the area's own work.
            std::size_t changes = 0;
            for (int step = 0; step < 60; ++step) {
                support::AllocationCount count;
                bar->setRange(0, 800 + step % 2 * 100);
                if (step >= 10)
                    changes += count.allocations();
                QCoreApplication::processEvents();
            }
            EXPECT_EQ(changes, 0u);
            EXPECT_FALSE(bar->isVisible());
            continue;
        }
        ASSERT_TRUE(support::pumpUntil([&] { return bar->isVisible(); }, 60s));
        EXPECT_EQ(bar->maximum(), 1000 - scrollView.viewport()->height());
        document->resize(100, 100);
        ASSERT_TRUE(support::pumpUntil([&] { return !bar->isVisible(); }, 60s));
    }
}

}}
}
