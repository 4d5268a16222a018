#include "Studio/UI/View/Studio/CompositionView.hpp"
#include "Studio/UI/View/Studio/ContainerView.hpp"

#include "Platform/UI/ViewNodeHost.hpp"
#include "Support/WidgetApplication.hpp"

#include <QPainter>
#include <QWidget>

namespace studio {
namespace { namespace TAVRO_TEST_FILE {

using petrin::Rect;

// A container that counts its measurements.
class CountingContainer : public ContainerView {
public:
    int computations = 0;
    void computeLayout() override { ++computations; }
};

class DrawingContainer : public CountingContainer {
public:
    bool drawsContent() const override { return true; }
    void draw(QPainter&, const Rect&) override { }
};

// The parent of the container under test: counts how often it is marked for layout.
class Parent : public View {
public:
    int layoutMarks = 0;
    void setNeedsLayout(bool needsLayout) override
    {
        if (needsLayout)
            ++layoutMarks;
        View::setNeedsLayout(needsLayout);
    }
};

// A widget drawing the tree that counts the rectangles marked for display.
class CountingHost : public QWidget, public platform::ui::ViewNodeHost {
public:
    CountingHost() : ViewNodeHost(this) { resize(300, 200); }
    int displays = 0;
    void hostSetNeedsDisplay(const Rect& rect) override
    {
        ++displays;
        ViewNodeHost::hostSetNeedsDisplay(rect);
    }
};

class ContainerViewTest : public support::WidgetTest {
protected:
    template<class T>
    std::shared_ptr<T> place()
    {
        auto container = platform::ui::ViewNode::make<T>();
        container->setFrame(Rect::make(0, 0, 100, 50));
        parent->addSubview(container);
        parent->layoutMarks = 0;
        host.displays = 0;
        return container;
    }

    CountingHost host;
    std::shared_ptr<Parent> parent = platform::ui::ViewNode::make<Parent>();

    ContainerViewTest()
    {
        parent->setFrame(Rect::make(0, 0, 300, 200));
        host.rootNode()->addSubview(parent);
    }
};

TEST_F(ContainerViewTest, MeasuresOncePerInvalidation)
{
    auto container = place<CountingContainer>();
    EXPECT_FALSE(container->needsComputeLayout());
    container->layout();
    EXPECT_EQ(container->computations, 0);

    container->invalidateIntrinsicContentSize();
    EXPECT_TRUE(container->needsComputeLayout());
    EXPECT_TRUE(container->needsLayout());
    EXPECT_GE(parent->layoutMarks, 1);
    container->layout();
    container->layout();
    EXPECT_EQ(container->computations, 1);
    EXPECT_FALSE(container->needsComputeLayout());

    // Setting the flag directly invalidates the same way, and computeLayoutIfNeeded consumes it.
    parent->layoutMarks = 0;
    container->setNeedsComputeLayout(true);
    EXPECT_EQ(parent->layoutMarks, 1);
    container->computeLayoutIfNeeded();
    container->layout();
    EXPECT_EQ(container->computations, 2);
}

TEST_F(ContainerViewTest, ClearingTheFlagInvalidatesNothing)
{
    auto container = place<CountingContainer>();
    container->setNeedsComputeLayout(false);
    EXPECT_EQ(parent->layoutMarks, 0);
    EXPECT_FALSE(container->needsLayout());
    EXPECT_EQ(host.displays, 0);
}

TEST_F(ContainerViewTest, RelayoutRedrawsOnlyADrawingContainer)
{
    auto drawing = place<DrawingContainer>();
    drawing->setNeedsLayout(true);
    EXPECT_EQ(host.displays, 1);
    drawing->setNeedsLayout(false);
    EXPECT_EQ(host.displays, 1);

    auto plain = place<CountingContainer>();
    plain->setNeedsLayout(true);
    EXPECT_TRUE(plain->needsLayout());
    EXPECT_EQ(host.displays, 0);
}

TEST_F(ContainerViewTest, CompositionViewStartsFromTheDefaultZoom)
{
    EXPECT_EQ(CompositionView::Default::secondLength, 25);
    auto composition = place<CompositionView>();
    EXPECT_FALSE(composition->needsComputeLayout());
    EXPECT_NE(dynamic_cast<TimelineSubview*>(composition.get()), nullptr);
}

}}
}
