#include "Platform/Display/Compositing.hpp"
#include "Platform/Foundation/MainQueue.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/Appearance.hpp"
#include "Platform/UI/Menu.hpp"
#include "Platform/UI/Popover.hpp"
#include "Platform/UI/StackView.hpp"
#include "Platform/UI/ViewController.hpp"
#include "Platform/UI/VisualEffectView.hpp"
#include "Platform/UI/Window.hpp"
#include "Support/Compositor.hpp"
#include "Support/MainQueueDrain.hpp"
#include "Support/ShownAt.hpp"
#include "Support/WindowManagerTest.hpp"
#include "InputAtRest.hpp"
#include "Support/XStacking.hpp"
#include "Support/XvfbInput.hpp"
#include "TransientFor.hpp"

#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using Log = std::vector<std::string>;

class ClosingContent : public ViewController, public PopoverDelegate {
public:
    explicit ClosingContent(Log* log) : m_log(log) { }
    void popoverWillClose(const foundation::Notification&) override { m_log->push_back("willClose"); }
    void popoverDidClose(const foundation::Notification&) override { m_log->push_back("didClose"); }

protected:
    void loadView() override
    {
        auto* label = new QLabel("Popover content");
        label->setMinimumSize(160, 60);
        label->setAlignment(Qt::AlignCenter);
        setView(label);
    }

private:
    Log* m_log;
};

class Presenter : public ViewController {
public:
    explicit Presenter(Log* log) : m_log(log) { }
    void dismiss(const std::shared_ptr<ViewController>& child) override
    {
        m_log->push_back("dismiss");
        ViewController::dismiss(child);
    }

protected:
    void loadView() override
    {
        auto* view = new QWidget;
        view->setMinimumSize(400, 300);
        setView(view);
    }

private:
    Log* m_log;
};

// Counts the button releases that reach a widget of one window. The press before a
// release has been handled by then, by every filter that watches presses; what that
// handling posted runs before a block queued for the main thread afterwards.
class Releases : public QObject {
public:
    explicit Releases(QWidget* window) : m_window(window) { qApp->installEventFilter(this); }
    ~Releases() override { qApp->removeEventFilter(this); }
    int count() const { return m_count; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease && watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == m_window)
            ++m_count;
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> m_window;
    int m_count = 0;
};

class PopoverWindowManagerTest : public support::WindowManagerTest {
protected:
    void SetUp() override
    {
        support::WindowManagerTest::SetUp();
        if (IsSkipped())
            return;
        input.emplace();
        ASSERT_TRUE(platform::ui::testing::letInputRest(*input)) << "another client keeps the pointer or the keyboard";
        presenter = ViewController::make<Presenter>(&log);
        window = Window::make(QRect(100, 100, 400, 300), styleMask::titled);
        window->setContentViewController(presenter);
        window->makeKeyAndOrderFront(nullptr);
        ASSERT_TRUE(support::pumpUntil([&] { return window->windowHandle()->isExposed(); }, 60s));
        // The manager focuses the window last; a popover shown before that would
        // lose the focus to it.
        ASSERT_TRUE(support::pumpUntil([&] { return window->isKeyWindow(); }, 60s));
    }
    void TearDown() override
    {
        if (window)
            window->close();
    }

    Popover* present(PopoverBehavior behavior)
    {
        auto child = ViewController::make<ClosingContent>(&log);
        presenter->present(child, PopoverPresentation { QRect(20, 20, 40, 20), presenter->view(), RectEdge::minY, behavior });
        auto* popover = qobject_cast<Popover*>(child->view()->window());
        EXPECT_TRUE(support::pumpUntil([&] { return popover->windowHandle() && popover->windowHandle()->isExposed(); }, 60s));
        return popover;
    }

    void pressAt(QPoint global)
    {
        input->movePointer(static_cast<std::int16_t>(global.x()), static_cast<std::int16_t>(global.y()));
        input->buttonPress(1);
        input->buttonRelease(1);
    }

    Log log;
    std::shared_ptr<Presenter> presenter;
    std::shared_ptr<Window> window;
    std::optional<support::XvfbInput> input; // the X server starts in SetUp
};

TEST_F(PopoverWindowManagerTest, ATransientPopoverClosesOnAPressOutsideOnly)
{
    auto* popover = present(PopoverBehavior::transient);
    QPointer<Popover> guard = popover;
    Releases inPopover(popover);
    pressAt(popover->geometry().center());
    ASSERT_TRUE(support::pumpUntil([&] { return inPopover.count() > 0; }, 60s));
    ASSERT_TRUE(support::drainMainQueue());
    EXPECT_TRUE(guard && guard->isShown());
    pressAt(window->mapToGlobal(QPoint(350, 250)));
    EXPECT_TRUE(support::pumpUntil([&] { return !guard || !guard->isShown(); }, 60s));
    EXPECT_EQ(log, (Log { "willClose", "didClose", "dismiss" }));
    EXPECT_TRUE(presenter->presentedViewControllers().empty());
}

TEST_F(PopoverWindowManagerTest, EscapeClosesATransientPopover)
{
    auto* popover = present(PopoverBehavior::transient);
    QPointer<Popover> guard = popover;
    QTest::keyClick(popover, Qt::Key_Escape);
    EXPECT_TRUE(!guard || !guard->isShown());
    EXPECT_EQ(log, (Log { "willClose", "didClose", "dismiss" }));
}

TEST_F(PopoverWindowManagerTest, ATransientPopoverClosesWhenAnotherClientTakesTheKeyboard)
{
    auto* popover = present(PopoverBehavior::transient);
    QPointer<Popover> guard = popover;
    ASSERT_TRUE(support::pumpUntil([&] { return !guard || guard->isActiveWindow(); }, 60s));
    ASSERT_TRUE(guard && guard->isShown()) << "the popover closed while it opened";
    // Another client's window, mapped and given the keyboard.
    auto* connection = input->connection();
    xcb_window_t other = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, other, input->root(), 700, 500, 200, 100, 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_map_window(connection, other);
    input->sync();
    ASSERT_TRUE(support::pumpUntil([&] { return input->viewable(other); }, 60s));
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, other, XCB_CURRENT_TIME);
    input->sync();
    EXPECT_TRUE(support::pumpUntil([&] { return !guard || !guard->isShown(); }, 60s));
    EXPECT_EQ(log, (Log { "willClose", "didClose", "dismiss" }));
    xcb_destroy_window(connection, other);
    input->sync();
}

TEST_F(PopoverWindowManagerTest, ASemitransientPopoverIgnoresPressesInOtherWindows)
{
    auto other = Window::make(QRect(600, 100, 200, 150), styleMask::titled);
    other->setContentView(new QLabel("Other"));
    other->orderFront(nullptr);
    ASSERT_TRUE(support::pumpUntil([&] { return other->windowHandle()->isExposed(); }, 60s));
    auto* popover = present(PopoverBehavior::semitransient);
    QPointer<Popover> guard = popover;
    Releases inOther(other.get());
    pressAt(other->mapToGlobal(QPoint(100, 75)));
    ASSERT_TRUE(support::pumpUntil([&] { return inOther.count() > 0; }, 60s));
    ASSERT_TRUE(support::drainMainQueue());
    EXPECT_TRUE(guard && guard->isShown());
    pressAt(window->mapToGlobal(QPoint(350, 250)));
    EXPECT_TRUE(support::pumpUntil([&] { return !guard || !guard->isShown(); }, 60s));
    other->close();
}

TEST_F(PopoverWindowManagerTest, ATransientPopoverStaysThroughPressesInAModalWindowItOpened)
{
    auto* popover = present(PopoverBehavior::transient);
    QPointer<Popover> guard = popover;
    // A chooser the popover's content runs modally, beside the popover.
    auto modal = Window::make(QRect(600, 400, 200, 150), styleMask::titled);
    modal->setContentView(new QLabel("Chooser"));
    bool stayedShown = false;
    platform::foundation::MainQueue::async([&] {
        Releases inModal(modal.get());
        EXPECT_TRUE(support::pumpUntil([&] { return modal->windowHandle() && modal->windowHandle()->isExposed(); }, 60s));
        pressAt(modal->mapToGlobal(QPoint(100, 75)));
        EXPECT_TRUE(support::pumpUntil([&] { return inModal.count() > 0; }, 60s));
        stayedShown = guard && guard->isShown();
        platform::ui::Application::shared().stopModal();
    });
    platform::ui::Application::shared().runModal(modal);
    modal->close();
    EXPECT_TRUE(stayedShown);
    pressAt(window->mapToGlobal(QPoint(350, 250)));
    EXPECT_TRUE(support::pumpUntil([&] { return !guard || !guard->isShown(); }, 60s));
}

TEST_F(PopoverWindowManagerTest, AnApplicationDefinedPopoverClosesOnlyFromCode)
{
    auto* popover = present(PopoverBehavior::applicationDefined);
    QPointer<Popover> guard = popover;
    Releases inWindow(window.get());
    pressAt(window->mapToGlobal(QPoint(350, 250)));
    ASSERT_TRUE(support::pumpUntil([&] { return inWindow.count() > 0; }, 60s));
    ASSERT_TRUE(support::drainMainQueue());
    ASSERT_TRUE(guard && guard->isShown()) << "after a press in the anchor's window";
    QTest::keyClick(popover, Qt::Key_Escape);
    ASSERT_TRUE(guard && guard->isShown()) << "after escape";
    popover->close();
    EXPECT_EQ(log, (Log { "willClose", "didClose", "dismiss" }));
}

TEST_F(PopoverWindowManagerTest, ThePresentingButtonTogglesItsSemitransientPopover)
{
    auto* button = new QPushButton("+", presenter->view());
    button->setGeometry(20, 240, 40, 30);
    button->show();
    QObject::connect(button, &QPushButton::clicked, presenter.get(), [this, button] {
        presenter->present(ViewController::make<ClosingContent>(&log),
            PopoverPresentation { QRect(), button, RectEdge::minY, PopoverBehavior::semitransient });
    });
    QPoint centre;
    ASSERT_TRUE(support::waitUntilShownAt(*input, *button, button->rect().center(), centre));
    Releases inWindow(window.get());
    pressAt(centre);
    ASSERT_TRUE(support::pumpUntil([&] { return presenter->presentedViewControllers().size() == 1; }, 60s));
    auto* popover = qobject_cast<Popover*>(presenter->presentedViewControllers().front()->view()->window());
    ASSERT_NE(popover, nullptr);
    ASSERT_TRUE(support::pumpUntil([&] { return popover->windowHandle() && popover->windowHandle()->isExposed(); }, 60s));
    pressAt(centre);
    ASSERT_TRUE(support::pumpUntil([&] { return inWindow.count() >= 2; }, 60s));
    ASSERT_TRUE(support::drainMainQueue());
    EXPECT_TRUE(presenter->presentedViewControllers().empty()) << "closed, not opened again";
    // Closed by its presenter, at the button's second press.
    EXPECT_EQ(log, (Log { "dismiss", "willClose", "didClose" }));
}

TEST_F(PopoverWindowManagerTest, APopoverGoesWithItsWindowClosedByTheWindowManager)
{
    auto* popover = present(PopoverBehavior::semitransient);
    QPointer<Popover> guard = popover;
    // The window manager's close, as the title bar's button sends it.
    input->closeThroughWindowManager(static_cast<xcb_window_t>(window->winId()));
    EXPECT_TRUE(support::pumpUntil([&] { return !guard || !guard->isShown(); }, 60s));
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(log, (Log { "willClose", "didClose", "dismiss" }));
    EXPECT_TRUE(presenter->presentedViewControllers().empty());
}

using support::stackingIndex;

// A window above every managed one, out of the window manager's care, as the
// selector's shields and toolset are.
class UnmanagedWindow : public Window {
protected:
    Qt::WindowFlags additionalWindowFlags() const override
    {
        return Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint;
    }
};

// Once on openbox alone, once with a compositing manager drawing the screen as well.
class PopoverStackingTest : public PopoverWindowManagerTest, public ::testing::WithParamInterface<bool> { };

TEST_P(PopoverStackingTest, APopoverOpensAboveItsAnchorsWindowTakesClicksAndClosesOnAClickOutside)
{
    std::optional<support::Compositor> compositor;
    if (GetParam()) {
        compositor.emplace();
        ASSERT_TRUE(compositor->started()) << "xcompmgr (scripts/install-deps)";
        ASSERT_TRUE(support::pumpUntil([] { return display::hasCompositingManager(0); }, 60s));
    }
    // Another program's idea of "always on top" the popover must clear as well.
    auto onTop = Window::make(QRect(0, 0, 1280, 800), styleMask::borderless);
    onTop->setLevel(WindowLevel::floating);
    onTop->setContentView(new QLabel("Always on top"));
    struct Case {
        const char* name;
        std::function<std::shared_ptr<Window>()> makeAnchor;
        bool overAlwaysOnTop; // a managed window stays in its own layer, below those
    };
    for (const auto& [name, makeAnchor, overAlwaysOnTop] : {
             Case { "a managed window", [] { return Window::make(QRect(200, 200, 400, 300), styleMask::titled); }, false },
             Case { "an unmanaged window over the others",
                 [] { return Window::make<UnmanagedWindow>(QRect(200, 200, 400, 300), styleMask::borderless); }, true },
         }) {
        SCOPED_TRACE(name);
        if (overAlwaysOnTop) {
            onTop->orderFront(nullptr);
            ASSERT_TRUE(support::pumpUntil([&] { return onTop->windowHandle()->isExposed(); }, 60s));
        }
        auto anchorWindow = makeAnchor();
        auto* anchorView = new QLabel("Anchor");
        anchorView->setAutoFillBackground(true);
        anchorWindow->setContentView(anchorView);
        anchorWindow->orderFront(nullptr);
        anchorWindow->raise();
        ASSERT_TRUE(support::pumpUntil([&] { return anchorWindow->windowHandle()->isExposed(); }, 60s));

        auto popover = Popover::make();
        popover->setBehavior(PopoverBehavior::transient);
        auto content = ViewController::make();
        auto* button = new QPushButton("Desktop background");
        button->setCheckable(true);
        button->setMinimumSize(180, 40);
        content->setView(button);
        popover->setContentViewController(content);
        popover->show(QRect(150, 20, 100, 20), anchorView, RectEdge::minY);
        ASSERT_TRUE(support::pumpUntil([&] { return popover->windowHandle()->isExposed(); }, 60s));

        auto* connection = input->connection();
        auto popoverId = static_cast<xcb_window_t>(popover->winId());
        auto anchorId = static_cast<xcb_window_t>(anchorWindow->winId());
        EXPECT_EQ(testing::transientFor(popoverId), anchorId);
        ASSERT_TRUE(support::pumpUntil([&] {
            auto popoverIndex = stackingIndex(connection, popoverId);
            return popoverIndex > stackingIndex(connection, anchorId)
                && (!overAlwaysOnTop || popoverIndex > stackingIndex(connection, static_cast<xcb_window_t>(onTop->winId())));
        }, 60s)) << "popover " << stackingIndex(connection, popoverId) << ", anchor " << stackingIndex(connection, anchorId)
                << ", always on top " << stackingIndex(connection, static_cast<xcb_window_t>(onTop->winId()));
        EXPECT_FALSE(support::writeRootScreenshot(QString::fromUtf8(name) + (GetParam() ? " composited" : "")).isNull());

        // Stacked above is not yet shown at the point: the press waits until it is.
        QPoint centre;
        ASSERT_TRUE(support::waitUntilShownAt(*input, *button, button->rect().center(), centre));
        pressAt(centre);
        EXPECT_TRUE(support::pumpUntil([&] { return button->isChecked(); }, 60s));
        EXPECT_TRUE(popover->isShown());
        pressAt(anchorView->mapToGlobal(QPoint(350, 250)));
        EXPECT_TRUE(support::pumpUntil([&] { return !popover->isShown(); }, 60s));
        anchorWindow->close();
        onTop->orderOut(nullptr);
    }
    onTop->close();
}

INSTANTIATE_TEST_SUITE_P(Compositing, PopoverStackingTest, ::testing::Values(false, true),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "WithXcompmgr" : "WithoutCompositor"; });

TEST_F(PopoverWindowManagerTest, ScreenshotsOfPopoversOnEachEdge)
{
    auto anchor = new QPushButton("Anchor", presenter->view());
    anchor->setGeometry(160, 130, 80, 30);
    anchor->show();
    const std::pair<RectEdge, const char*> edges[] { { RectEdge::minY, "below" }, { RectEdge::maxY, "above" }, { RectEdge::minX, "left" }, { RectEdge::maxX, "right" } };
    for (auto [edge, name] : edges) {
        auto popover = Popover::make();
        auto content = ViewController::make();
        auto* label = new QLabel(QString("Shown ") + name);
        label->setAlignment(Qt::AlignCenter);
        label->setMinimumSize(140, 50);
        content->setView(label);
        popover->setContentViewController(content);
        popover->show(anchor->rect(), anchor, edge);
        ASSERT_TRUE(support::pumpUntil([&] { return popover->windowHandle()->isExposed(); }, 60s));
        EXPECT_EQ(popover->edge(), edge);
        // The popover is a window of its own: draw it over the anchor's window where it sits.
        QPixmap composite(window->size() + QSize(400, 400));
        composite.fill(Qt::darkGray);
        QPainter painter(&composite);
        QPoint origin(200, 200);
        painter.drawPixmap(origin, window->grab());
        painter.setClipRegion(popover->mask().translated(popover->geometry().topLeft() - window->geometry().topLeft() + origin));
        painter.drawPixmap(popover->geometry().topLeft() - window->geometry().topLeft() + origin, popover->grab());
        painter.end();
        QLabel shot;
        shot.setPixmap(composite);
        shot.resize(composite.size());
        EXPECT_TRUE(QFile::exists(support::writeScreenshot(shot, name)));
        popover->close();
    }
}

TEST_F(PopoverWindowManagerTest, ScreenshotsOfMaterialsMenusAndStacks)
{
    const std::pair<VisualEffectView::Material, const char*> materials[] {
        { VisualEffectView::Material::titlebar, "titlebar" }, { VisualEffectView::Material::menu, "menu" },
        { VisualEffectView::Material::popover, "popover" }, { VisualEffectView::Material::sidebar, "sidebar" },
        { VisualEffectView::Material::headerView, "headerView" }, { VisualEffectView::Material::sheet, "sheet" },
        { VisualEffectView::Material::windowBackground, "windowBackground" }, { VisualEffectView::Material::hudWindow, "hudWindow" },
        { VisualEffectView::Material::underWindowBackground, "underWindowBackground" },
    };
    for (auto [appearance, name] : { std::pair { Appearance::aqua(), "aqua" }, std::pair { Appearance::vibrantDark(), "vibrantDark" } }) {
        QWidget board;
        setAppearance(&board, appearance);
        auto* grid = new QGridLayout(&board);
        int index = 0;
        for (auto [material, materialName] : materials) {
            auto* view = new VisualEffectView;
            view->setMaterial(material);
            view->setMinimumSize(120, 60);
            auto* label = new QLabel(materialName, view);
            label->move(6, 6);
            grid->addWidget(view, index / 3, index % 3);
            ++index;
        }
        board.resize(400, 220);
        EXPECT_TRUE(QFile::exists(support::writeScreenshot(board, QString("materials-") + name)));
    }

    Menu menu("Edit");
    auto* checked = new MenuItem("Checked");
    checked->setState(ControlState::on);
    auto* mixed = new MenuItem("Mixed");
    mixed->setState(ControlState::mixed);
    auto* disabled = new MenuItem("Disabled", "nobodyAnswers:", "d");
    for (auto* item : { checked, mixed, disabled })
        menu.addItem(item);
    menu.popup(window->mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(support::pumpUntil([&] { return menu.windowHandle() && menu.windowHandle()->isExposed(); }, 60s));
    EXPECT_FALSE(disabled->isEnabled());
    EXPECT_TRUE(QFile::exists(support::writeScreenshot(menu, "menu")));
    menu.hide();

    StackView stack;
    stack.setEdgeInsets(platform::graphics::EdgeInsets::all(10));
    for (auto text : { "One", "Two", "Three" })
        stack.addArrangedSubview(new QPushButton(text));
    stack.show();
    ASSERT_TRUE(support::pumpUntil([&] { return stack.windowHandle() && stack.windowHandle()->isExposed(); }, 60s));
    EXPECT_TRUE(QFile::exists(support::writeScreenshot(stack, "stack")));
}

}}
}
