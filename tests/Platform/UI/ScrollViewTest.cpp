#include "Platform/UI/ScrollView.hpp"
#include "Support/WidgetApplication.hpp"

#include <QKeyEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace platform::ui {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using geometry::Point;

// A clip view that records what it is asked to scroll to, and may refuse it.
class RecordingClipView : public ClipView {
public:
    explicit RecordingClipView(bool refuses) : m_refuses(refuses) { }
    std::vector<Point> requests;
    void scrollTo(Point point) override
    {
        requests.push_back(point);
        if (!m_refuses)
            ClipView::scrollTo(point);
    }

private:
    bool m_refuses;
};

class ScrollViewTest : public support::WidgetTest {
protected:
    ScrollViewTest()
    {
        scrollView.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scrollView.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scrollView.setFrameShape(QFrame::NoFrame);
        scrollView.resize(200, 200);
        document = new QWidget;
        document->resize(400, 600);
        scrollView.setDocumentView(document);
    }

    void show()
    {
        scrollView.show();
        support::EventLoop::processPending();
    }

    ScrollView scrollView;
    QWidget* document;
};

TEST_F(ScrollViewTest, ScrollingMovesTheVisibleRectangleAndTellsOnce)
{
    show();
    auto* clip = scrollView.contentView();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->documentView(), document);
    EXPECT_EQ(clip->bounds(), geometry::Rect::make(0, 0, 200, 200));
    int changes = 0;
    QObject::connect(clip, &ClipView::boundsDidChange, [&] { ++changes; });
    clip->scrollTo({0, 120});
    EXPECT_EQ(clip->bounds(), geometry::Rect::make(0, 120, 200, 200));
    EXPECT_EQ(changes, 1);
    // Kept inside the document.
    clip->scrollTo({500, 900});
    EXPECT_EQ(clip->bounds().origin, (Point {200, 400}));
    EXPECT_EQ(changes, 2);
    // The document keeps the size it gave itself.
    EXPECT_EQ(document->size(), QSize(400, 600));
    // A resize of the visible area changes the bounds too; a silent clip view tells nothing.
    scrollView.resize(150, 200);
    EXPECT_EQ(clip->bounds().size, (geometry::Size {150, 200}));
    EXPECT_EQ(changes, 3);
    clip->setPostsBoundsChangedNotifications(false);
    clip->scrollTo({0, 0});
    EXPECT_EQ(changes, 3);
}

TEST_F(ScrollViewTest, EveryUserScrollPassesThroughScrollTo)
{
    const std::vector<std::pair<std::string, std::function<void(ScrollView&)>>> ways = {
        {"wheel", [](ScrollView& view) {
             QWheelEvent wheel(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
             QCoreApplication::sendEvent(view.viewport(), &wheel);
         }},
        {"key", [](ScrollView& view) {
             QKeyEvent key(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
             QCoreApplication::sendEvent(&view, &key);
         }},
        {"scroll bar", [](ScrollView& view) { view.verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd); }},
    };
    for (bool refuses : {false, true}) {
        for (const auto& [name, scroll] : ways) {
            auto* clip = new RecordingClipView(refuses);
            scrollView.setContentView(clip);
            show();
            ASSERT_EQ(scrollView.documentView(), document);
            ASSERT_EQ(clip->documentView(), document);
            clip->setBoundsOrigin({0, 0});
            scroll(scrollView);
            ASSERT_EQ(clip->requests.size(), 1u) << name;
            EXPECT_EQ(clip->requests.front().x, 0) << name;
            EXPECT_GT(clip->requests.front().y, 0) << name;
            if (refuses)
                EXPECT_EQ(clip->bounds().origin, (Point {0, 0})) << name;
            else
                EXPECT_EQ(clip->bounds().origin, clip->requests.front()) << name;
            EXPECT_EQ(scrollView.verticalScrollBar()->value(), static_cast<int>(clip->bounds().origin.y)) << name;
            // The direct way is never refused.
            clip->setBoundsOrigin({0, 50});
            EXPECT_EQ(clip->bounds().origin, (Point {0, 50})) << name;
            EXPECT_EQ(clip->requests.size(), 1u) << name;
        }
    }
}

// A document of a size of its own that counts the offsets it is handed.
class CountingDrawnDocument : public QWidget, public DrawnDocument {
public:
    int changes = 0;
    QSize size {400, 600};
    QSize documentSize() const override { return size; }
    void drawnOffsetDidChange() override { ++changes; }
};

TEST_F(ScrollViewTest, ADrawnDocumentStaysInPlaceAndIsHandedTheOffset)
{
    auto* drawn = new CountingDrawnDocument;
    drawn->resize(50, 50);
    scrollView.setDocumentView(drawn);
    show();
    auto* clip = scrollView.contentView();
    ASSERT_EQ(clip->documentView(), drawn);
    struct Step {
        const char* name;
        std::function<void()> change;
        Point origin;
        QSize documentSize;
    };
    const Step steps[] = {
        {"scrolled down", [&] { clip->setBoundsOrigin({0, 120}); }, {0, 120}, {400, 600}},
        {"and across", [&] { clip->scrollTo({150, 120}); }, {150, 120}, {400, 600}},
        {"past the end", [&] { clip->scrollTo({900, 900}); }, {200, 400}, {400, 600}},
        {"by the scroll bar", [&] { scrollView.verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub); }, {200, 380}, {400, 600}},
        {"grown", [&] {
             drawn->size = {500, 700};
             scrollView.documentSizeDidChange();
         }, {200, 380}, {500, 700}},
        // A smaller document bounds the offset, the scroll bars not yet at it included.
        {"shrunk", [&] {
             clip->setBoundsOrigin({300, 500});
             drawn->size = {300, 250};
             scrollView.documentSizeDidChange();
         }, {100, 50}, {300, 250}},
        {"back to the top", [&] { clip->setBoundsOrigin({0, 0}); }, {0, 0}, {300, 250}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const int before = drawn->changes;
        const Point offsetBefore = clip->drawnOffset();
        step.change();
        EXPECT_EQ(clip->drawnOffset(), step.origin);
        EXPECT_EQ(clip->bounds().origin, step.origin);
        // Told of every change of the offset, and only then.
        EXPECT_EQ(drawn->changes > before, step.origin != offsetBefore);
        // The widget shows the clip view's part in place; the scroll bars span the document
        // and show the offset from the next turn of the event loop on.
        EXPECT_EQ(drawn->pos(), QPoint(0, 0));
        EXPECT_EQ(drawn->QWidget::size(), clip->size());
        EXPECT_EQ(scrollView.documentSize(), step.documentSize);
        EXPECT_EQ(scrollView.horizontalScrollBar()->maximum(), step.documentSize.width() - 200);
        EXPECT_EQ(scrollView.verticalScrollBar()->maximum(), step.documentSize.height() - 200);
        support::EventLoop::processPending();
        EXPECT_EQ(QPoint(scrollView.horizontalScrollBar()->value(), scrollView.verticalScrollBar()->value()),
            QPoint(int(step.origin.x), int(step.origin.y)));
        EXPECT_EQ(clip->drawnOffset(), step.origin);
    }
    // A resized clip view resizes the widget with it.
    scrollView.resize(150, 180);
    EXPECT_EQ(drawn->QWidget::size(), QSize(150, 180));
    EXPECT_EQ(scrollView.verticalScrollBar()->maximum(), 250 - 180);
    // A document moved by hand still shows where it is.
    drawn->move(0, 15);
    EXPECT_EQ(clip->bounds().origin, (Point {0, -15}));
    // Other documents are moved, with no offset.
    scrollView.setDocumentView(new QWidget);
    scrollView.documentView()->resize(400, 600);
    clip->setBoundsOrigin({0, 100});
    EXPECT_EQ(scrollView.documentView()->pos(), QPoint(0, -100));
    EXPECT_EQ(clip->drawnOffset(), Point());
}

TEST_F(ScrollViewTest, TheClipViewDrawsItsBackgroundWhenAsked)
{
    document->resize(100, 100);
    scrollView.setBackgroundColor(Qt::red);
    show();
    EXPECT_TRUE(scrollView.drawsBackground());
    EXPECT_EQ(scrollView.grab().toImage().pixelColor(150, 150), QColor(Qt::red));
    scrollView.setDrawsBackground(false);
    EXPECT_NE(scrollView.grab().toImage().pixelColor(150, 150), QColor(Qt::red));
}

}}
}
