#include "Logging.hpp"

#include "Platform/UI/Application.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Platform/UI/WindowController.hpp"
#include "Platform/UI/Window.hpp"
#include "Support/WidgetApplication.hpp"

#include <QPushButton>

#include <thread>

namespace platform::ui {
namespace { namespace TAVRO_TEST_FILE {

using testing::Log;
using testing::LoggingController;

class CountingPresenter : public LoggingController {
public:
    using LoggingController::LoggingController;
    int dismissCalls = 0;
    void dismiss(const std::shared_ptr<ViewController>& child) override
    {
        ++dismissCalls;
        ViewController::dismiss(child);
    }
};

enum class Ending { childDismissesItself, presenterDismisses, windowClosed };

class PresentationTest : public support::WidgetTest, public ::testing::WithParamInterface<std::tuple<PresentationStyle, Ending>> {
protected:
    PresentationTest()
    {
        presenter = ViewController::make<CountingPresenter>("P", &log);
        window = Window::make(QRect(50, 50, 640, 480), styleMask::titled);
        window->setContentViewController(presenter);
        window->orderFront(nullptr);
        log.clear();
    }
    ~PresentationTest() override
    {
        window.reset();
        presenter.reset();
        // Visible windows note their disappearance into the log when deleted: before it goes.
        support::deleteReleasedWidgetsNow();
    }

    Log log;
    std::shared_ptr<CountingPresenter> presenter;
    std::shared_ptr<Window> window;
};

TEST_P(PresentationTest, EveryEndingDismissesOnceAndReleasesTheChild)
{
    auto [style, ending] = GetParam();
    auto child = ViewController::make<LoggingController>("C", &log);
    std::weak_ptr<ViewController> weakChild = child;
    presenter->present(child, style);
    EXPECT_EQ(log, (Log { "C.willAppear-", "C.didAppear+" }));
    EXPECT_EQ(presenter->presentedViewControllers(), std::vector<std::shared_ptr<ViewController>> { child });
    EXPECT_EQ(child->presentingViewController(), presenter);
    auto* childWindow = child->hostWindow();
    ASSERT_NE(childWindow, nullptr);
    EXPECT_EQ(childWindow->sheetParent() == window, style == PresentationStyle::sheet);
    EXPECT_EQ(window->attachedSheet().get() == childWindow, style == PresentationStyle::sheet);

    int dismissControllerCalls = 0;
    QObject::connect(child.get(), &ViewController::dismissControllerCalls, [&] { ++dismissControllerCalls; });
    log.clear();
    switch (ending) {
    case Ending::childDismissesItself:
        child->dismissController(nullptr);
        EXPECT_EQ(dismissControllerCalls, 1);
        break;
    case Ending::presenterDismisses:
        presenter->dismiss(child);
        break;
    case Ending::windowClosed:
        static_cast<QWidget*>(childWindow)->close(); // as the window manager does
        break;
    }
    child.reset();
    EXPECT_EQ(presenter->dismissCalls, 1);
    EXPECT_EQ(log, (Log { "C.willDisappear+", "C.didDisappear-" }));
    EXPECT_TRUE(presenter->presentedViewControllers().empty());
    EXPECT_EQ(window->attachedSheet(), nullptr);
    EXPECT_TRUE(weakChild.expired());
}

std::string presentationCaseName(const ::testing::TestParamInfo<std::tuple<PresentationStyle, Ending>>& info)
{
    static const char* const styles[] = { "Sheet", "ModalWindow", "Window" };
    static const char* const endings[] = { "ChildDismissesItself", "PresenterDismisses", "WindowClosed" };
    return std::string(styles[static_cast<int>(std::get<0>(info.param))]) + endings[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(StylesAndEndings, PresentationTest,
                         ::testing::Combine(::testing::Values(PresentationStyle::sheet, PresentationStyle::modalWindow, PresentationStyle::window),
                                            ::testing::Values(Ending::childDismissesItself, Ending::presenterDismisses, Ending::windowClosed)),
                         presentationCaseName);

// Decides on segues and records what prepare saw.
class SeguingController : public LoggingController {
public:
    using LoggingController::LoggingController;
    bool allow = true;
    std::vector<StoryboardSegue> prepared;
    Log* log = nullptr;

    bool shouldPerformSegue(const QString&, QObject*) override { return allow; }
    void prepare(const StoryboardSegue& segue, QObject*) override
    {
        prepared.push_back(segue);
        log->push_back("prepare");
    }
};

class SegueTest : public support::WidgetTest {
protected:
    SegueTest()
    {
        Storyboard::registerProvider("Flow", [this](Storyboard& storyboard) {
            storyboard.addScene("Source", [this](Storyboard&) {
                auto controller = ViewController::make<SeguingController>("S", &log);
                controller->log = &log;
                auto* button = new QPushButton("Details");
                controller->setView(button);
                controller->connectSegue(button, "showDetail");
                return controller;
            }, { SegueDefinition { "showDetail", "Detail", SegueKind::sheet } });
            storyboard.addScene("Detail", [this](Storyboard&) {
                ++destinationsMade;
                return ViewController::make<LoggingController>("D", &log);
            });
        });
        source = Storyboard::named("Flow")->instantiateControllerAs<SeguingController>("Source");
        window = Window::make(QRect(50, 50, 400, 300), styleMask::titled);
        window->setContentViewController(source);
        window->orderFront(nullptr);
        log.clear();
    }
    ~SegueTest() override
    {
        // A prepared segue holds its source: kept, it would keep the controller, its
        // sheet and that sheet's window for the rest of the process.
        source->prepared.clear();
        window.reset();
        source.reset();
        // Visible windows note their disappearance into the log when deleted: before it goes.
        support::deleteReleasedWidgetsNow();
    }

    Log log;
    int destinationsMade = 0;
    std::shared_ptr<SeguingController> source;
    std::shared_ptr<Window> window;
};

TEST_F(SegueTest, ARefusedSegueMakesNothing)
{
    source->allow = false;
    source->performSegue("showDetail", nullptr);
    EXPECT_EQ(destinationsMade, 0);
    EXPECT_TRUE(source->prepared.empty());
    EXPECT_TRUE(source->presentedViewControllers().empty());
}

TEST_F(SegueTest, PrepareSeesTheSegueBeforeTheDestinationAppears)
{
    static_cast<QPushButton*>(source->view())->click();
    ASSERT_EQ(source->prepared.size(), 1u);
    auto& segue = source->prepared.front();
    EXPECT_EQ(segue.identifier, "showDetail");
    EXPECT_EQ(segue.source, source);
    auto presented = source->presentedViewControllers();
    ASSERT_EQ(presented.size(), 1u);
    EXPECT_EQ(segue.destination, presented.front());
    EXPECT_EQ(log, (Log { "prepare", "D.willAppear-", "D.didAppear+" }));
    EXPECT_NE(window->attachedSheet(), nullptr);
}

}}
}

namespace platform::ui {
namespace { namespace TAVRO_TEST_FILE {

class CountingWindowController : public WindowController {
public:
    int loads = 0;

protected:
    void loadWindow() override { setWindow(Window::make(QRect(20, 20, 300, 200), styleMask::titled | styleMask::closable)); }
    void windowDidLoad() override { ++loads; }
};

TEST(WindowControllerTest, TheWindowLoadsOnceAndShowsWithItsContentHooks)
{
    support::WidgetApplication::application();
    Log log;
    auto controller = WindowController::make<CountingWindowController>();
    EXPECT_FALSE(controller->isWindowLoaded());
    auto window = controller->window();
    EXPECT_EQ(controller->window(), window);
    EXPECT_EQ(controller->loads, 1);
    EXPECT_EQ(window->windowController(), controller);
    controller->setContentViewController(ViewController::make<LoggingController>("C", &log));
    controller->showWindow(nullptr);
    EXPECT_EQ(log, (Log { "C.willAppear-", "C.didAppear+" }));
    controller->close();
    EXPECT_FALSE(window->isVisible());
}

TEST(WindowControllerTest, AShowSegueKeepsItsWindowControllerUntilTheWindowCloses)
{
    support::WidgetApplication::application();
    Storyboard::registerProvider("Windows", [](Storyboard& storyboard) {
        storyboard.addScene("Main", [](Storyboard&) { return ViewController::make(); },
                            { SegueDefinition { "openPanel", "Panel", SegueKind::show } });
        storyboard.addScene("Panel", [](Storyboard&) { return WindowController::make<CountingWindowController>(); });
    });
    auto source = Storyboard::named("Windows")->instantiateControllerAs<ViewController>("Main");
    source->performSegue("openPanel", nullptr);
    auto windows = Application::shared().windows();
    ASSERT_FALSE(windows.empty());
    auto panel = windows.back();
    auto controller = panel->windowController();
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->storyboard(), Storyboard::named("Windows"));
    EXPECT_TRUE(panel->isVisible());
    std::weak_ptr<WindowController> weakController = controller;
    controller.reset();
    panel->close();
    EXPECT_TRUE(weakController.expired());
}

TEST(MainThreadDeathTest, EntriesFromAnotherThreadStopNamingThePlace)
{
    support::WidgetApplication::application();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            std::thread([] { ViewController::make()->view(); }).join();
        },
        "Code at .*ViewController\\.cpp:[0-9]+ must run on main thread!");
}


class DismissingWithoutPresenter : public support::WidgetTest { };

TEST_F(DismissingWithoutPresenter, OnlyTheWindowsOwnControllersCloseIt)
{
    Log log;
    auto content = ViewController::make<LoggingController>("W", &log);
    auto window = Window::make(QRect(50, 50, 320, 240), styleMask::titled);
    window->setContentViewController(content);
    window->orderFront(nullptr);
    ASSERT_TRUE(window->isVisible());

    // A panel's controller: its view placed in the content view, the controller kept
    // elsewhere. Its dismissal is its own affair.
    auto panel = ViewController::make<LoggingController>("P", &log);
    panel->view()->setParent(content->view());
    int panelDismissals = 0;
    QObject::connect(panel.get(), &ViewController::dismissControllerCalls, [&] { ++panelDismissals; });
    panel->dismissController(nullptr);
    EXPECT_EQ(panelDismissals, 1);
    EXPECT_TRUE(window->isVisible());

    // A child of the content controller speaks for the window.
    auto child = ViewController::make<LoggingController>("C", &log);
    content->embed(child, content->view());
    child->dismissController(nullptr);
    EXPECT_FALSE(window->isVisible());

    // So does the content controller itself.
    window->orderFront(nullptr);
    ASSERT_TRUE(window->isVisible());
    content->dismissController(nullptr);
    EXPECT_FALSE(window->isVisible());

    // A window given a plain content view: the controller of that view closes it, one
    // of a view inside it does not.
    auto plain = Window::make(QRect(50, 50, 320, 240), styleMask::titled);
    auto owner = ViewController::make<LoggingController>("O", &log);
    plain->setContentView(owner->view());
    plain->orderFront(nullptr);
    auto inner = ViewController::make<LoggingController>("I", &log);
    inner->view()->setParent(owner->view());
    inner->dismissController(nullptr);
    EXPECT_TRUE(plain->isVisible());
    owner->dismissController(nullptr);
    EXPECT_FALSE(plain->isVisible());
}

}}
}
