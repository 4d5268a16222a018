#include "Logging.hpp"

#include "Platform/UI/Window.hpp"
#include "Support/WidgetApplication.hpp"

#include <QStackedWidget>
#include <QVBoxLayout>

namespace platform::ui {
namespace { namespace TAVRO_TEST_FILE {

using testing::Log;
using testing::LoggingController;

class AppearanceTest : public support::WidgetTest {
protected:
    AppearanceTest()
    {
        a = ViewController::make<LoggingController>("A", &log);
        b = ViewController::make<LoggingController>("B", &log);
        c = ViewController::make<LoggingController>("C", &log);
        d = ViewController::make<LoggingController>("D", &log);
        auto* layout = new QVBoxLayout(a->view());
        layout->addWidget(b->view());
        layout->addWidget(c->view());
        c->view()->hide();
        stack = new QStackedWidget;
        stack->addWidget(new QWidget);
        stack->addWidget(d->view());
        layout->addWidget(stack);
        for (auto& child : { b, c, d })
            a->addChild(child);
        window = Window::make(QRect(100, 100, 320, 240), styleMask::titled);
        window->setContentViewController(a);
    }
    ~AppearanceTest() override
    {
        window.reset();
        a = b = c = d = nullptr;
        // Visible windows note their disappearance into the log when deleted: before it goes.
        support::deleteReleasedWidgetsNow();
    }

    Log log;
    std::shared_ptr<ViewController> a, b, c, d;
    QStackedWidget* stack = nullptr;
    std::shared_ptr<Window> window;
};

TEST_F(AppearanceTest, OrderingInAndOutRunsTheHooksOfTheShownSubtreeInOrder)
{
    window->orderFront(nullptr);
    EXPECT_EQ(log, (Log { "A.willAppear-", "B.willAppear-", "A.didAppear+", "B.didAppear+" }));
    EXPECT_TRUE(window->isVisible());

    log.clear();
    window->orderFront(nullptr);
    EXPECT_TRUE(log.empty());

    window->orderOut(nullptr);
    EXPECT_EQ(log, (Log { "A.willDisappear+", "B.willDisappear+", "A.didDisappear-", "B.didDisappear-" }));
    EXPECT_FALSE(window->isVisible());

    log.clear();
    window->orderOut(nullptr);
    EXPECT_TRUE(log.empty());
}

TEST_F(AppearanceTest, AStackedPageShownByQtGetsWillThenDidOnce)
{
    window->orderFront(nullptr);
    log.clear();
    stack->setCurrentIndex(1);
    EXPECT_EQ(log, (Log { "D.willAppear+", "D.didAppear+" }));

    log.clear();
    stack->setCurrentIndex(0);
    EXPECT_EQ(log, (Log { "D.willDisappear-", "D.didDisappear-" }));
}

TEST_F(AppearanceTest, EmbeddingIntoAShownContainerRunsTheHooks)
{
    window->orderFront(nullptr);
    log.clear();
    auto e = ViewController::make<LoggingController>("E", &log);
    a->embed(e, a->view());
    EXPECT_EQ(log, (Log { "E.willAppear-", "E.didAppear+" }));
    EXPECT_EQ(e->parent(), a);
    EXPECT_EQ(ViewController::of(e->view()), e);
}

TEST(ViewControllerTest, TheViewLoadsOnFirstReadThenViewDidLoadRunsOnce)
{
    support::WidgetApplication::application();
    struct Counting : ViewController {
        int loads = 0;
        void viewDidLoad() override { ++loads; }
    };
    auto controller = ViewController::make<Counting>();
    EXPECT_FALSE(controller->isViewLoaded());
    auto* view = controller->view();
    EXPECT_EQ(controller->view(), view);
    EXPECT_EQ(controller->loads, 1);
    EXPECT_EQ(ViewController::of(view), controller);
}

TEST(ViewControllerTest, TheRepresentedObjectIsReadAsTheTypeItHolds)
{
    support::WidgetApplication::application();
    auto controller = ViewController::make();
    auto value = std::make_shared<int>(5);
    controller->setRepresentedObject(value);
    EXPECT_EQ(controller->representedObjectAs<int>(), value);
    EXPECT_EQ(controller->representedObjectAs<double>(), nullptr);
}

TEST(ViewControllerTest, AParentlessViewGoesWithItsControllerAPlacedOneStays)
{
    support::WidgetApplication::application();
    QPointer<QWidget> loose = ViewController::make()->view();
    EXPECT_TRUE(loose.isNull());

    QWidget holder;
    QPointer<QWidget> placed;
    {
        auto controller = ViewController::make();
        placed = controller->view();
        placed->setParent(&holder);
    }
    EXPECT_FALSE(placed.isNull());
    EXPECT_EQ(ViewController::of(placed), nullptr);
}

}}
}
