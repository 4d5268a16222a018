#include "Logging.hpp"

#include "Platform/UI/TabViewController.hpp"
#include "Platform/UI/Window.hpp"
#include "Support/WidgetApplication.hpp"

#include <QSignalSpy>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace platform::ui {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using testing::Log;
using testing::LoggingController;

// Notes each selection and transition it is told of.
class RecordingTabs : public TabViewController {
public:
    Log* log = nullptr;

protected:
    void tabViewDidSelect(TabView& tabView, const std::shared_ptr<TabViewItem>& item) override
    {
        log->push_back("didSelect " + item->identifier().toStdString());
        TabViewController::tabViewDidSelect(tabView, item);
    }
    void transition(QWidget* from, QWidget* to, unsigned options, Completion completion) override
    {
        log->push_back(std::string("transition ") + (from ? from->objectName().toStdString() : "none") + " > " + to->objectName().toStdString());
        TabViewController::transition(from, to, options, std::move(completion));
    }
};

class TabViewControllerTest : public support::WidgetTest {
protected:
    TabViewControllerTest()
    {
        tabs = ViewController::make<RecordingTabs>();
        tabs->log = &log;
        for (const char* name : { "one", "two", "three" }) {
            auto pane = ViewController::make<LoggingController>(name, &log);
            pane->view()->setObjectName(name);
            auto item = TabViewItem::make(name, pane);
            item->setLabel(QString(name).toUpper());
            tabs->addTabViewItem(item);
            panes.push_back(pane);
        }
    }
    ~TabViewControllerTest() override
    {
        if (window)
            window->close();
        support::deleteReleasedWidgetsNow();
    }
    void showInWindow()
    {
        window = Window::make(QRect(40, 40, 300, 200), styleMask::titled);
        window->setContentViewController(tabs);
        window->orderFront(nullptr);
        ASSERT_TRUE(support::pumpUntil([&] { return window->isVisible(); }, 60s));
        log.clear();
    }

    Log log;
    std::shared_ptr<RecordingTabs> tabs;
    std::vector<std::shared_ptr<ViewController>> panes;
    std::shared_ptr<Window> window;
};

TEST_F(TabViewControllerTest, ItemsAreFoundByIdentifierAndTheFirstIsSelected)
{
    ASSERT_EQ(tabs->tabViewItems().size(), 3u);
    EXPECT_EQ(tabs->tabViewItems()[1]->label(), "TWO");
    EXPECT_EQ(tabs->tabViewItems()[1]->viewController(), panes[1]);
    const struct {
        const char* identifier;
        int index;
    } lookups[] = { { "one", 0 }, { "two", 1 }, { "three", 2 }, { "Two", -1 }, { "", -1 } };
    for (const auto& lookup : lookups)
        EXPECT_EQ(tabs->indexOfTabViewItem(lookup.identifier), lookup.index) << lookup.identifier;
    EXPECT_EQ(tabs->selectedTabViewItemIndex(), 0);
    EXPECT_EQ(tabs->selectedTabViewItem(), tabs->tabViewItems()[0]);
    for (auto& pane : panes)
        EXPECT_EQ(pane->parent(), tabs);
    // Nothing is told of selections before the view is loaded.
    tabs->selectTabViewItem("three");
    EXPECT_EQ(tabs->selectedTabViewItemIndex(), 2);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(tabs->isViewLoaded());
}

TEST_F(TabViewControllerTest, TheLoadedViewHoldsTheSelectedPaneOnly)
{
    tabs->setSelectedTabViewItemIndex(1);
    auto* tabView = tabs->tabView();
    EXPECT_EQ(panes[1]->view()->parentWidget(), tabView);
    EXPECT_EQ(panes[0]->view()->parentWidget(), nullptr);
    EXPECT_TRUE(log.empty());
    tabView->show();
    tabView->resize(240, 160);
    EXPECT_EQ(panes[1]->view()->geometry(), QRect(0, 0, 240, 160));
}

TEST_F(TabViewControllerTest, EveryChangeOfSelectionIsAnnouncedAndSwapsThePanes)
{
    showInWindow();
    // The panes are shown and hidden as plain widgets: both hooks come at the show
    // (hide) event, the new pane's before the old one's.
    QSignalSpy changes(tabs.get(), &TabViewController::selectedTabViewItemIndexChanged);
    tabs->selectTabViewItem("three");
    tabs->setProperty("selectedTabViewItemIndex", 1);
    tabs->selectTabViewItem("nowhere");
    tabs->setSelectedTabViewItemIndex(5);
    tabs->setSelectedTabViewItemIndex(1);
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(tabs->property("selectedTabViewItemIndex").toInt(), 1);
    EXPECT_EQ(log, (Log {
                       "didSelect three",
                       "transition one > three",
                       "three.willAppear+",
                       "three.didAppear+",
                       "one.willDisappear-",
                       "one.didDisappear-",
                       "didSelect two",
                       "transition three > two",
                       "two.willAppear+",
                       "two.didAppear+",
                       "three.willDisappear-",
                       "three.didDisappear-",
                   }));
    EXPECT_TRUE(panes[1]->view()->isVisible());
    EXPECT_EQ(panes[1]->view()->parentWidget(), tabs->tabView());
    for (int hidden : { 0, 2 }) {
        EXPECT_FALSE(panes[hidden]->view()->isVisible());
        EXPECT_EQ(panes[hidden]->view()->parentWidget(), nullptr);
    }
}

}}
}
