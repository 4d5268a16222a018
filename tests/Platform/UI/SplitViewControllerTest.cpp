#include "Logging.hpp"

#include "Platform/UI/SplitView.hpp"
#include "Platform/UI/SplitViewController.hpp"
#include "Platform/UI/Window.hpp"
#include "Support/WidgetApplication.hpp"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace platform::ui {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using testing::Log;
using testing::LoggingController;

// A split view of the scene's own class, as a scene may set one.
class SceneSplitView : public SplitView { };

class SplitViewControllerTest : public support::WidgetTest {
protected:
    ~SplitViewControllerTest() override
    {
        if (window)
            window->close();
        support::deleteReleasedWidgetsNow();
    }

    std::vector<std::shared_ptr<SplitViewItem>> addPanes(SplitViewController& split, std::initializer_list<const char*> names)
    {
        std::vector<std::shared_ptr<SplitViewItem>> items;
        for (const char* name : names) {
            auto pane = ViewController::make<LoggingController>(name, &log);
            pane->view()->setObjectName(name);
            auto item = SplitViewItem::make(pane);
            split.addSplitViewItem(item);
            items.push_back(item);
        }
        return items;
    }

    static std::vector<std::string> paneNames(SplitView& view)
    {
        std::vector<std::string> names;
        for (int index = 0; index < view.count(); ++index)
            names.push_back(view.widget(index)->objectName().toStdString());
        return names;
    }

    Log log;
    std::shared_ptr<Window> window;
};

TEST_F(SplitViewControllerTest, ItemsBecomeChildrenAndTheirViewsPanesInOrder)
{
    // Added before and after the view loads: the order is the items' either way.
    auto split = ViewController::make<SplitViewController>();
    auto items = addPanes(*split, { "top", "middle" });
    ASSERT_NE(split->splitView(), nullptr);
    auto more = addPanes(*split, { "bottom" });
    items.push_back(more.front());

    EXPECT_EQ(paneNames(*split->splitView()), (std::vector<std::string> { "top", "middle", "bottom" }));
    ASSERT_EQ(split->splitViewItems(), items);
    ASSERT_EQ(split->children().size(), 3u);
    for (size_t index = 0; index < items.size(); ++index) {
        EXPECT_EQ(split->children()[index], items[index]->viewController());
        EXPECT_EQ(items[index]->viewController()->parent(), split);
    }
}

TEST_F(SplitViewControllerTest, TheSceneMayGiveASplitViewSubclass)
{
    auto split = ViewController::make<SplitViewController>();
    auto* sceneView = new SceneSplitView;
    split->setView(sceneView);
    addPanes(*split, { "top", "bottom" });
    EXPECT_EQ(split->view(), sceneView);
    EXPECT_EQ(split->splitView(), sceneView);
    EXPECT_EQ(paneNames(*sceneView), (std::vector<std::string> { "top", "bottom" }));
}

TEST_F(SplitViewControllerTest, PanesGetTheAppearanceHooksWithTheSplitView)
{
    auto split = ViewController::make<SplitViewController>();
    addPanes(*split, { "top", "bottom" });
    window = Window::make(QRect(40, 40, 300, 200), styleMask::titled);
    window->setContentViewController(split);
    window->orderFront(nullptr);
    ASSERT_TRUE(support::pumpUntil([&] { return window->isVisible(); }, 60s));
    EXPECT_EQ(log, (Log { "top.willAppear-", "bottom.willAppear-", "top.didAppear+", "bottom.didAppear+" }));

    log.clear();
    window->orderOut(nullptr);
    EXPECT_EQ(log, (Log { "top.willDisappear+", "bottom.willDisappear+", "top.didDisappear-", "bottom.didDisappear-" }));
}

TEST_F(SplitViewControllerTest, AnItemKeepsItsController)
{
    auto pane = ViewController::make<ViewController>();
    auto item = SplitViewItem::make(pane);
    EXPECT_EQ(item->viewController(), pane);
    EXPECT_EQ(SplitViewItem::make(nullptr)->viewController(), nullptr);
}

}}
}
