#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/UI/Popover.hpp"
#include "Platform/UI/SharedHandle.hpp"
#include "Platform/UI/ViewController.hpp"
#include "Platform/UI/Window.hpp"
#include "Support/EventLoop.hpp"
#include "Support/WidgetApplication.hpp"

#include <QVBoxLayout>

#include <chrono>

#include <string>
#include <vector>

namespace platform::ui {
namespace { namespace TAVRO_TEST_FILE {

using Log = std::vector<std::string>;

TEST(PopoverLayoutTest, PlacesFlipsAndSlidesKeepingTheArrowOnTheAnchor)
{
    const QRect screen(0, 0, 1000, 800);
    const QSize content(200, 100);
    struct Case {
        const char* what;
        QRect anchor;
        RectEdge preferred;
        RectEdge edge;
        QRect frame;
    };
    const Case cases[] {
        { "below", QRect(400, 300, 40, 20), RectEdge::minY, RectEdge::minY, QRect(320, 320, 200, 110) },
        { "above", QRect(400, 300, 40, 20), RectEdge::maxY, RectEdge::maxY, QRect(320, 190, 200, 110) },
        { "left", QRect(400, 300, 40, 20), RectEdge::minX, RectEdge::minX, QRect(190, 260, 210, 100) },
        { "right", QRect(400, 300, 40, 20), RectEdge::maxX, RectEdge::maxX, QRect(440, 260, 210, 100) },
        { "bottom edge flips up", QRect(400, 760, 40, 20), RectEdge::minY, RectEdge::maxY, QRect(320, 650, 200, 110) },
        { "right edge flips left", QRect(900, 300, 40, 20), RectEdge::maxX, RectEdge::minX, QRect(690, 260, 210, 100) },
        { "right edge slides", QRect(950, 300, 40, 20), RectEdge::minY, RectEdge::minY, QRect(800, 320, 200, 110) },
        { "left edge slides", QRect(0, 300, 20, 20), RectEdge::maxY, RectEdge::maxY, QRect(0, 190, 200, 110) },
        { "top edge slides down", QRect(100, 0, 20, 20), RectEdge::maxX, RectEdge::maxX, QRect(120, 0, 210, 100) },
    };
    for (const auto& entry : cases) {
        auto placed = Popover::layout(entry.anchor, content, entry.preferred, screen);
        EXPECT_EQ(placed.edge, entry.edge) << entry.what;
        EXPECT_EQ(placed.frame, entry.frame) << entry.what;
        bool alongX = entry.edge == RectEdge::minY || entry.edge == RectEdge::maxY;
        int anchorCentre = alongX ? entry.anchor.center().x() : entry.anchor.center().y();
        int arrowCentre = (alongX ? placed.frame.x() : placed.frame.y()) + placed.arrowOffset;
        // The arrow stays on the anchor's centre unless that would cut the rounded corner.
        int margin = Popover::cornerRadius + Popover::arrowWidth / 2;
        int length = alongX ? placed.frame.width() : placed.frame.height();
        if (placed.arrowOffset > margin && placed.arrowOffset < length - margin) {
            EXPECT_NEAR(arrowCentre, anchorCentre, 1) << entry.what;
        }
        EXPECT_TRUE(screen.contains(placed.frame)) << entry.what;
    }
}

// Logs the popover's delegate calls and the appearance hooks of its content.
class PopoverContent : public ViewController, public PopoverDelegate {
public:
    explicit PopoverContent(Log* log) : m_log(log) { }
    bool popoverShouldClose(Popover&) override
    {
        m_log->push_back("shouldClose");
        return allowClose;
    }
    void popoverWillShow(const foundation::Notification&) override { m_log->push_back("willShow"); }
    void popoverDidShow(const foundation::Notification&) override { m_log->push_back("didShow"); }
    void popoverWillClose(const foundation::Notification&) override { m_log->push_back("willClose"); }
    void popoverDidClose(const foundation::Notification&) override { m_log->push_back("didClose"); }
    bool allowClose = true;

protected:
    void loadView() override
    {
        auto* view = new QWidget;
        view->setMinimumSize(120, 60);
        setView(view);
    }
    void viewWillAppear() override { m_log->push_back("viewWillAppear"); }
    void viewDidAppear() override { m_log->push_back("viewDidAppear"); }
    void viewWillDisappear() override { m_log->push_back("viewWillDisappear"); }
    void viewDidDisappear() override { m_log->push_back("viewDidDisappear"); }

private:
    Log* m_log;
};

class CountingPresenter : public ViewController {
public:
    explicit CountingPresenter(Log* log) : m_log(log) { }
    void dismiss(const std::shared_ptr<ViewController>& child) override
    {
        m_log->push_back("dismiss");
        ViewController::dismiss(child);
    }

private:
    Log* m_log;
};

class PopoverTest : public support::WidgetTest {
protected:
    PopoverTest()
    {
        presenter = ViewController::make<CountingPresenter>(&log);
        window = Window::make(QRect(100, 100, 400, 300), styleMask::titled);
        window->setContentViewController(presenter);
        window->orderFront(nullptr);
    }
    ~PopoverTest() override { window->close(); }

    Log log;
    std::shared_ptr<CountingPresenter> presenter;
    std::shared_ptr<Window> window;
};

TEST_F(PopoverTest, APresentedPopoverShowsAndClosesInOrderAndDismissesOnce)
{
    auto child = ViewController::make<PopoverContent>(&log);
    std::weak_ptr<ViewController> weakChild = child;
    presenter->present(child, PopoverPresentation { QRect(10, 10, 20, 20), presenter->view(), RectEdge::minY, PopoverBehavior::applicationDefined });
    auto popover = presenter->presentedViewControllers().empty() ? nullptr : child->view()->window();
    ASSERT_NE(popover, nullptr);
    EXPECT_TRUE(popover->isVisible());
    EXPECT_EQ(log, (Log { "willShow", "viewWillAppear", "viewDidAppear", "didShow" }));
    log.clear();
    child.reset();
    presenter->dismiss(presenter->presentedViewControllers().front());
    EXPECT_EQ(log, (Log { "dismiss", "willClose", "viewWillDisappear", "viewDidDisappear", "didClose" }));
    EXPECT_TRUE(presenter->presentedViewControllers().empty());
    EXPECT_TRUE(weakChild.expired());
}

TEST_F(PopoverTest, AShownPopoverFollowsItsContentAsRowsShowAndHide)
{
    auto child = ViewController::make<ViewController>();
    auto* view = new QWidget;
    auto* column = new QVBoxLayout(view);
    auto* always = new QWidget;
    always->setFixedSize(160, 40);
    auto* sometimes = new QWidget;
    sometimes->setFixedSize(160, 120);
    sometimes->setHidden(true);
    column->addWidget(always);
    column->addWidget(sometimes);
    child->setView(view);
    presenter->present(child, PopoverPresentation { QRect(10, 10, 20, 20), presenter->view(), RectEdge::minY, PopoverBehavior::applicationDefined });
    auto* popover = qobject_cast<Popover*>(view->window());
    ASSERT_NE(popover, nullptr);
    const auto top = popover->geometry().top();
    const auto shortHeight = popover->height();
    EXPECT_EQ(shortHeight, view->sizeHint().height() + Popover::arrowLength);

    sometimes->setHidden(false);
    ASSERT_TRUE(support::pumpUntil([&] { return popover->height() == view->sizeHint().height() + Popover::arrowLength; }, std::chrono::seconds(60)));
    EXPECT_GE(popover->height(), shortHeight + 120);
    EXPECT_EQ(popover->geometry().top(), top) << "still hanging from its anchor";
    EXPECT_GE(sometimes->height(), 120) << "nothing squeezed";

    sometimes->setHidden(true);
    EXPECT_TRUE(support::pumpUntil([&] { return popover->height() == shortHeight; }, std::chrono::seconds(60)));
    presenter->dismiss(presenter->presentedViewControllers().front());
}

TEST_F(PopoverTest, PerformCloseAsksTheDelegateAndClosingTellsThePresenter)
{
    auto child = ViewController::make<PopoverContent>(&log);
    presenter->present(child, PopoverPresentation { QRect(), presenter->view(), RectEdge::maxX, PopoverBehavior::applicationDefined });
    auto* popover = qobject_cast<Popover*>(child->view()->window());
    ASSERT_NE(popover, nullptr);
    log.clear();
    child->allowClose = false;
    popover->performClose(nullptr);
    EXPECT_TRUE(popover->isShown());
    child->allowClose = true;
    popover->performClose(nullptr);
    EXPECT_FALSE(popover->isShown());
    EXPECT_EQ(log, (Log { "shouldClose", "shouldClose", "willClose", "viewWillDisappear", "viewDidDisappear", "didClose", "dismiss" }));
    EXPECT_TRUE(presenter->presentedViewControllers().empty());
}

TEST_F(PopoverTest, NotificationsCarryThePopoversHandle)
{
    auto popover = Popover::make();
    popover->setContentViewController(ViewController::make());
    Log names;
    auto& center = foundation::NotificationCenter::defaultCenter();
    auto token = center.addObserver("", sharedHandle(popover.get()), nullptr, [&](const foundation::Notification& notification) { names.push_back(notification.name); });
    popover->show(QRect(0, 0, 10, 10), window.get(), RectEdge::minY);
    popover->close();
    popover->close();
    EXPECT_EQ(names, (Log { "NSPopoverWillShowNotification", "NSPopoverDidShowNotification", "NSPopoverWillCloseNotification", "NSPopoverDidCloseNotification" }));
    EXPECT_EQ(popover->contentViewController(), nullptr);
    center.removeObserver(token);
}

}}
}
