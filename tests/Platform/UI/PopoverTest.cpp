#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/UI/Popover.hpp"
#include "Platform/UI/SharedHandle.hpp"
#include "Platform/UI/ViewController.hpp"
#include "Platform/UI/Window.hpp"
#include "Support/EventLoop.hpp"
#include "Support/WidgetApplication.hpp"

#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

#include <chrono>

#include <string>
#include <vector>

namespace platform::ui {
namespace { namespace TAVRO_TEST_FILE {

using Log = std::vector<std::string>;

TEST(PopoverLayoutTest, PlacesFlipsAndSlidesKeepingTheArrowOnTheAnchor)
{
    const QRect screen(0, 0, 1000, 800);
    struct Case {
        const char* what;
        QRect anchor;
        RectEdge preferred;
        RectEdge edge;
        QRect frame;
        QSize content = QSize(200, 100);
        bool scrolls = false;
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
        // Fits on neither side: the roomier one, cut to its room.
        { "too tall below, more room below", QRect(400, 100, 40, 20), RectEdge::minY, RectEdge::minY, QRect(320, 120, 200, 680),
            QSize(200, 750), true },
        { "too tall below, more room above", QRect(400, 600, 40, 20), RectEdge::minY, RectEdge::maxY, QRect(320, 0, 200, 600),
            QSize(200, 750), true },
        { "too tall above, more room below", QRect(400, 150, 40, 20), RectEdge::maxY, RectEdge::minY, QRect(320, 170, 200, 630),
            QSize(200, 750), true },
        { "too wide on both sides", QRect(450, 300, 40, 20), RectEdge::maxX, RectEdge::maxX, QRect(490, 260, 510, 100),
            QSize(600, 100), true },
        { "taller than the screen beside the anchor", QRect(400, 300, 40, 20), RectEdge::maxX, RectEdge::maxX, QRect(440, 0, 210, 800),
            QSize(200, 900), true },
        { "wider than the screen below the anchor", QRect(400, 300, 40, 20), RectEdge::minY, RectEdge::minY, QRect(0, 320, 1000, 110),
            QSize(1200, 100), true },
    };
    for (const auto& entry : cases) {
        auto placed = Popover::layout(entry.anchor, entry.content, entry.preferred, screen);
        EXPECT_EQ(placed.edge, entry.edge) << entry.what;
        EXPECT_EQ(placed.frame, entry.frame) << entry.what;
        EXPECT_EQ(placed.scrolls, entry.scrolls) << entry.what;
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
    Log& log() { return *m_log; }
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

// A popover's content with one field, which logs the end of its edit.
class EditingContent : public PopoverContent {
public:
    using PopoverContent::PopoverContent;
    QLineEdit* field = nullptr;

protected:
    void loadView() override
    {
        PopoverContent::loadView();
        field = new QLineEdit(view());
        field->resize(100, 24);
        QObject::connect(field, &QLineEdit::editingFinished, [this] { log().push_back("editingFinished " + field->text().toStdString()); });
    }
};

TEST_F(PopoverTest, APopoverClosesWithItsAnchorsWindowAfterItsEditEnded)
{
    struct Case {
        const char* what;
        std::function<void(std::shared_ptr<Window>&)> end;
    };
    const Case cases[] {
        { "closed", [](std::shared_ptr<Window>& held) { held->close(); } },
        { "ordered out", [](std::shared_ptr<Window>& held) { held->orderOut(nullptr); } },
        { "destroyed", [](std::shared_ptr<Window>& held) {
             held.reset();
             support::deleteReleasedWidgetsNow();
         } },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.what);
        Log events;
        auto owner = ViewController::make<CountingPresenter>(&events);
        auto anchorWindow = Window::make(QRect(300, 200, 300, 200), styleMask::titled | styleMask::closable);
        anchorWindow->setContentViewController(owner);
        anchorWindow->makeKeyAndOrderFront(nullptr);
        auto child = ViewController::make<EditingContent>(&events);
        owner->present(child, PopoverPresentation { QRect(10, 10, 20, 20), owner->view(), RectEdge::minY, PopoverBehavior::applicationDefined });
        QPointer<Popover> popover = qobject_cast<Popover*>(child->view()->window());
        ASSERT_TRUE(popover);
        popover->activateWindow();
        child->field->setFocus();
        ASSERT_TRUE(support::pumpUntil([&] { return child->field->hasFocus(); }, std::chrono::seconds(60)));
        child->field->setText("30");
        // What the window's owner sees as the window goes: the popover already closed.
        bool closedBeforeTheWindow = false;
        QObject::connect(anchorWindow.get(), &Window::closeCalls, [&] { closedBeforeTheWindow = !popover || !popover->isShown(); });
        child.reset();
        events.clear();
        entry.end(anchorWindow);
        ASSERT_TRUE(support::pumpUntil([&] { return !popover || !popover->isShown(); }, std::chrono::seconds(60)));
        if (std::string(entry.what) == "closed") {
            EXPECT_TRUE(closedBeforeTheWindow);
        }
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.front(), "editingFinished 30");
        EXPECT_EQ(std::count(events.begin(), events.end(), "dismiss"), 1);
        EXPECT_EQ(std::count(events.begin(), events.end(), "didClose"), 1);
        EXPECT_TRUE(owner->presentedViewControllers().empty());
        if (anchorWindow)
            anchorWindow->close();
    }
}

TEST_F(PopoverTest, AWindowWhoseFlagsChangeKeepsItsPopover)
{
    auto child = ViewController::make<PopoverContent>(&log);
    presenter->present(child, PopoverPresentation { QRect(10, 10, 20, 20), presenter->view(), RectEdge::minY, PopoverBehavior::applicationDefined });
    QPointer<Popover> popover = qobject_cast<Popover*>(child->view()->window());
    ASSERT_TRUE(popover);
    // Qt hides and shows a window again to change its flags.
    window->setLevel(WindowLevel::floating);
    ASSERT_TRUE(window->isVisible());
    // Whatever the hide queued has run by the time a block queued after it runs.
    bool drained = false;
    QMetaObject::invokeMethod(qApp, [&] { drained = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(support::pumpUntil([&] { return drained; }, std::chrono::seconds(60)));
    EXPECT_TRUE(popover && popover->isShown());
    presenter->dismiss(child);
}

TEST_F(PopoverTest, PresentingAgainAtTheSameButtonClosesItsPopover)
{
    auto* button = new QPushButton("Add", presenter->view());
    int presentations = 0;
    QObject::connect(button, &QPushButton::clicked, [&] {
        ++presentations;
        presenter->present(ViewController::make<PopoverContent>(&log), PopoverPresentation { QRect(), button, RectEdge::minY, PopoverBehavior::semitransient });
    });
    button->click();
    ASSERT_EQ(presenter->presentedViewControllers().size(), 1U);
    auto* popover = qobject_cast<Popover*>(presenter->presentedViewControllers().front()->view()->window());
    ASSERT_NE(popover, nullptr);
    EXPECT_EQ(popover->positioningView(), button);
    button->click();
    EXPECT_TRUE(presenter->presentedViewControllers().empty());
    EXPECT_EQ(std::count(log.begin(), log.end(), "dismiss"), 1);
    button->click();
    EXPECT_EQ(presenter->presentedViewControllers().size(), 1U) << "a third press opens it again";
    EXPECT_EQ(presentations, 3);
    presenter->dismiss(presenter->presentedViewControllers().front());
}

TEST_F(PopoverTest, ContentTallerThanTheScreenScrollsInsideIt)
{
    auto child = ViewController::make<ViewController>();
    auto* view = new QWidget;
    auto* column = new QVBoxLayout(view);
    for (int row = 0; row < 40; ++row) {
        auto* line = new QWidget;
        line->setFixedSize(180, 40);
        column->addWidget(line);
    }
    child->setView(view);
    presenter->present(child, PopoverPresentation { QRect(10, 10, 20, 20), presenter->view(), RectEdge::minY, PopoverBehavior::applicationDefined });
    auto* popover = qobject_cast<Popover*>(view->window());
    ASSERT_NE(popover, nullptr);
    auto const available = QGuiApplication::screenAt(popover->geometry().center())->availableGeometry();
    EXPECT_TRUE(available.contains(popover->geometry())) << "frame " << popover->geometry().height() << " in " << available.height();
    auto* scroll = qobject_cast<QScrollArea*>(view->parentWidget() ? view->parentWidget()->parentWidget() : nullptr);
    ASSERT_NE(scroll, nullptr);
    ASSERT_TRUE(support::pumpUntil([&] { return scroll->verticalScrollBar()->isVisible(); }, std::chrono::seconds(60)));
    EXPECT_GE(view->height(), view->minimumSizeHint().height()) << "nothing squeezed";
    EXPECT_GE(view->width(), 180);
    presenter->dismiss(child);
}

}}
}
