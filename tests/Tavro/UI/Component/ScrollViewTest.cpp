#include "Tavro/UI/Component/Component.ScrollView.hpp"

#include "Petrin/AppKit/View.hpp"
#include "Support/WidgetApplication.hpp"
#include "Support/WindowManagerTest.hpp"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace tavro::testing {
namespace { namespace TAVRO_TEST_FILE {

using petrin::LayoutAttribute;
using petrin::LayoutConstraint;
using petrin::LayoutRelation;

struct Edge {
    LayoutAttribute attribute;
    double constant;
};

// Whether an active constraint `view`.edge == `to`.edge + constant exists.
bool pinned(QWidget* view, QWidget* to, Edge edge)
{
    for (auto& constraint : petrin::constraintsWith(*view, to)) {
        if (constraint->isActive() && constraint->firstItem() == view && constraint->firstAttribute() == edge.attribute
            && constraint->secondAttribute() == edge.attribute && constraint->relation() == LayoutRelation::equal
            && constraint->constant() == edge.constant)
            return true;
    }
    return false;
}

class ScrollViewTest : public support::WidgetTest {
protected:
    ScrollViewTest()
    {
        scrollView = new QScrollArea(&window);
        document = new QLabel("Document");
        document->setAutoFillBackground(true);
        document->setStyleSheet("background: #cde");
        scrollView->setWidget(document);
        scrollView->setGeometry(10, 10, 200, 150);
        window.resize(220, 170);
    }

    QWidget window;
    QPointer<QScrollArea> scrollView;
    QPointer<QLabel> document;
};

TEST_F(ScrollViewTest, WrappingInsetsTheDocumentInsideTheVisibleArea)
{
    petrin::EdgeInsets insets { 7, 7, 6, 7 };
    EXPECT_EQ(&wrapDocumentView(*scrollView, insets), scrollView.data());
    window.show();
    support::EventLoop::processPending();
    auto* wrapper = qobject_cast<WrapView*>(scrollView->widget());
    ASSERT_TRUE(wrapper);
    EXPECT_TRUE(wrapper->isFlipped());
    EXPECT_EQ(document->parentWidget(), wrapper);
    EXPECT_EQ(wrapper->geometry(), scrollView->viewport()->rect());
    auto inViewport = document->geometry().translated(wrapper->pos());
    EXPECT_EQ(inViewport.topLeft(), QPoint(7, 7));
    EXPECT_EQ(scrollView->viewport()->height() - inViewport.bottom() - 1, 6);
    EXPECT_EQ(scrollView->viewport()->width() - inViewport.right() - 1, 7);
    support::writeScreenshot(window, "wrapped");

    for (Edge edge : { Edge { LayoutAttribute::top, 0 }, Edge { LayoutAttribute::left, 0 }, Edge { LayoutAttribute::bottom, 0 },
             Edge { LayoutAttribute::right, 0 } })
        EXPECT_TRUE(pinned(wrapper, scrollView->viewport(), edge));
    for (Edge edge : { Edge { LayoutAttribute::top, 7 }, Edge { LayoutAttribute::left, 7 }, Edge { LayoutAttribute::bottom, -6 },
             Edge { LayoutAttribute::right, -7 } })
        EXPECT_TRUE(pinned(document, wrapper, edge));
}

TEST_F(ScrollViewTest, WrappingWithoutInsetsIsFlush)
{
    wrapDocumentView(*scrollView);
    window.show();
    support::EventLoop::processPending();
    EXPECT_EQ(document->geometry(), scrollView->widget()->rect());
}

TEST(ScrollViewDeathTest, WrappingWithoutADocumentStops)
{
    EXPECT_DEATH(
        {
            support::WidgetApplication::application();
            QScrollArea empty;
            wrapDocumentView(empty);
        },
        "Cannot wrap the document view of a scroll view that has none.");
}

TEST_F(ScrollViewTest, UnwrappingCarriesTheScrollViewsPlaceToTheDocument)
{
    auto* label = new QLabel("Above", &window);
    auto edge = [](QWidget* a, LayoutAttribute attribute, QWidget* b, LayoutAttribute other, double constant) {
        return LayoutConstraint::make(a, attribute, LayoutRelation::equal, b, other, 1, constant);
    };
    LayoutConstraint::activate({ edge(scrollView, LayoutAttribute::left, &window, LayoutAttribute::left, 10),
        edge(scrollView, LayoutAttribute::right, &window, LayoutAttribute::right, -10),
        edge(scrollView, LayoutAttribute::bottom, &window, LayoutAttribute::bottom, -10),
        edge(scrollView, LayoutAttribute::top, label, LayoutAttribute::bottom, 8),
        LayoutConstraint::make(scrollView, LayoutAttribute::height, LayoutRelation::equal, nullptr, LayoutAttribute::notAnAttribute, 1, 150) });
    auto ownHeight = LayoutConstraint::make(document, LayoutAttribute::height, LayoutRelation::equal, nullptr, LayoutAttribute::notAnAttribute, 1, 40);
    ownHeight->setActive(true);
    scrollView->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto geometry = scrollView->geometry();

    unwrapDocumentView(*scrollView);
    EXPECT_EQ(document->parentWidget(), &window);
    EXPECT_EQ(document->geometry(), geometry);
    EXPECT_EQ(document->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    EXPECT_TRUE(pinned(document, &window, { LayoutAttribute::left, 10 }));
    EXPECT_TRUE(pinned(document, &window, { LayoutAttribute::right, -10 }));
    EXPECT_TRUE(pinned(document, &window, { LayoutAttribute::bottom, -10 }));
    auto toLabel = petrin::constraintsWith(*document, label);
    ASSERT_EQ(toLabel.size(), 1u);
    EXPECT_EQ(toLabel[0]->secondAttribute(), LayoutAttribute::bottom);
    EXPECT_EQ(toLabel[0]->constant(), 8);
    EXPECT_FALSE(ownHeight->isActive());
    EXPECT_TRUE(petrin::constraintsBy(*document, LayoutAttribute::height).empty());
    support::pumpUntil([&] { return scrollView.isNull(); }, std::chrono::seconds(60));
    EXPECT_TRUE(scrollView.isNull());
}

TEST_F(ScrollViewTest, UnwrappingInALayoutTakesTheScrollViewsIndex)
{
    auto* layout = new QVBoxLayout(&window);
    auto* top = new QLabel("Top");
    auto* bottom = new QLabel("Bottom");
    layout->addWidget(top);
    layout->addWidget(scrollView, 3);
    layout->addWidget(bottom);
    window.show();
    unwrapDocumentView(*scrollView);
    EXPECT_EQ(layout->indexOf(document), 1);
    EXPECT_EQ(layout->stretch(1), 3);
    EXPECT_EQ(layout->count(), 3);
    support::EventLoop::processPending();
    EXPECT_TRUE(document->isVisible());
    EXPECT_GT(document->y(), top->y());
    EXPECT_LT(document->y(), bottom->y());
}

TEST_F(ScrollViewTest, UnwrappingOutsideAHierarchyChangesNothing)
{
    QScrollArea alone;
    auto* content = new QLabel("Content");
    alone.setWidget(content);
    unwrapDocumentView(alone);
    EXPECT_EQ(alone.widget(), content);
    QScrollArea empty(&window);
    unwrapDocumentView(empty);
    EXPECT_EQ(empty.parentWidget(), &window);
}

}}
}
