#include "Tavro/UI/Window.hpp"

#include "Platform/Foundation/MainQueue.hpp"
#include "Support/WidgetApplication.hpp"

#include <string>
#include <vector>

namespace tavro::testing {

using Log = std::vector<std::string>;
using platform::ui::styleMask::borderless;
using platform::ui::styleMask::titled;

class CountingWindowController : public WindowController {
    Q_OBJECT

public:
    void showWindow(QObject* sender) override
    {
        log.push_back("showWindow");
        WindowController::showWindow(sender);
    }
    void close() override
    {
        log.push_back("close");
        WindowController::close();
    }
    Log log;
};

class WindowTest : public support::WidgetTest { };

TEST_F(WindowTest, SettingVisibilityActsOnlyOnAChange)
{
    auto controller = platform::ui::WindowController::make<CountingWindowController>();
    EXPECT_FALSE(controller->isVisible());
    controller->setVisible(false);
    EXPECT_TRUE(controller->log.empty());
    controller->setWindow(platform::ui::Window::make(QRect(10, 10, 100, 80), titled));
    controller->setVisible(false);
    EXPECT_TRUE(controller->log.empty());
    controller->setVisible(true);
    EXPECT_TRUE(controller->isVisible());
    controller->setVisible(true);
    EXPECT_EQ(controller->log, Log { "showWindow" });
    controller->setVisible(false);
    EXPECT_FALSE(controller->isVisible());
    EXPECT_EQ(controller->log, (Log { "showWindow", "close" }));
}

TEST_F(WindowTest, AModalRunLeavesTheWindowAsVisibleAsItWas)
{
    auto controller = platform::ui::WindowController::make<CountingWindowController>();
    EXPECT_EQ(controller->showModalWindow(nullptr), std::nullopt);
    auto window = platform::ui::Window::make(QRect(10, 10, 100, 80), titled);
    controller->setWindow(window);
    int closes = 0;
    QObject::connect(window.get(), &platform::ui::Window::closeCalls, [&] { ++closes; });

    // Hidden before, on screen when the run stops: closed.
    platform::foundation::MainQueue::async([] { platform::ui::Application::shared().stopModal(7); });
    EXPECT_EQ(controller->showModalWindow(nullptr), 7);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(closes, 1);

    // Visible before, ordered out during the run: ordered front again.
    window->orderFront(nullptr);
    platform::foundation::MainQueue::async([window] {
        window->orderOut(nullptr);
        platform::ui::Application::shared().stopModal(1);
    });
    EXPECT_EQ(controller->showModalWindow(nullptr), 1);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(closes, 1);

    // Visible before, closed by itself during the run (a dialog done with its choice):
    // it stays closed.
    platform::foundation::MainQueue::async([window] { window->close(); });
    controller->showModalWindow(nullptr);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(closes, 2);

    // The next run starts afresh: ordered out only, it comes back.
    window->orderFront(nullptr);
    platform::foundation::MainQueue::async([window] {
        window->orderOut(nullptr);
        platform::ui::Application::shared().stopModal(1);
    });
    EXPECT_EQ(controller->showModalWindow(nullptr), 1);
    EXPECT_TRUE(window->isVisible());
    window->close();
}

TEST_F(WindowTest, AModalRunOverAParentMakesOneChildRelation)
{
    auto parent = platform::ui::Window::make<Window>(QRect(0, 0, 300, 200), titled);
    auto controller = platform::ui::WindowController::make<CountingWindowController>();
    auto window = platform::ui::Window::make(QRect(10, 10, 100, 80), titled);
    controller->setWindow(window);
    for (int run = 0; run < 2; ++run) {
        platform::foundation::MainQueue::async([] { platform::ui::Application::shared().stopModal(); });
        controller->showModalWindow(parent);
    }
    EXPECT_EQ(parent->childWindows(), std::vector<std::shared_ptr<platform::ui::Window>> { window });
    EXPECT_EQ(window->parentWindow(), parent);
}

TEST_F(WindowTest, AChildMovesToItsNewParent)
{
    auto first = platform::ui::Window::make<Window>(QRect(0, 0, 300, 200), titled);
    auto second = platform::ui::Window::make<Window>(QRect(0, 0, 300, 200), titled);
    auto child = platform::ui::Window::make(QRect(10, 10, 50, 50), borderless);
    first->addChildWindow(child, platform::ui::ChildOrdering::above);
    second->addChildWindow(child, platform::ui::ChildOrdering::above);
    EXPECT_TRUE(first->childWindows().empty());
    EXPECT_EQ(second->childWindows(), std::vector<std::shared_ptr<platform::ui::Window>> { child });
    EXPECT_EQ(child->parentWindow(), second);
}

TEST_F(WindowTest, DockableWindowsAreShownOrMiniaturisedAndTitled)
{
    struct Case {
        const char* what;
        unsigned style;
        bool show;
        bool miniaturise;
        bool dockable;
    };
    const Case cases[] {
        { "visible titled", titled, true, false, true },
        { "miniaturised titled", titled | platform::ui::styleMask::miniaturizable, true, true, true },
        { "visible borderless", borderless, true, false, false },
        { "hidden titled", titled, false, false, false },
    };
    for (const auto& entry : cases) {
        auto window = platform::ui::Window::make(QRect(0, 0, 100, 100), entry.style);
        if (entry.show)
            window->orderFront(nullptr);
        if (entry.miniaturise) {
            window->miniaturize(nullptr);
            ASSERT_TRUE(window->isMiniaturized()) << entry.what;
            ASSERT_FALSE(window->isVisible()) << entry.what;
        }
        EXPECT_EQ(isDockable(*window), entry.dockable) << entry.what;
    }
}

TEST_F(WindowTest, ADialogsSheetOpensATitleBarLower)
{
    auto dialog = platform::ui::Window::make<DialogWindow>(QRect(100, 100, 400, 300), titled);
    dialog->setDelegatee(std::make_shared<DialogWindowDelegate>());
    EXPECT_TRUE(dialog->isMovableByWindowBackground());
    EXPECT_EQ(dialog->titleVisibility(), platform::ui::WindowTitleVisibility::hidden);
    EXPECT_EQ(dialog->delegate(), dialog->delegatee());
    dialog->orderFront(nullptr);
    auto sheet = platform::ui::Window::make(QRect(0, 0, 200, 100), titled);
    dialog->beginSheet(sheet, [](int) { });
    EXPECT_EQ(sheet->geometry(), QRect(200, 122, 200, 100));
    dialog->endSheet(sheet, 0);
}

}

#include "WindowTest.moc"
