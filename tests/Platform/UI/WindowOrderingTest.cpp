#include "Logging.hpp"

#include "Platform/UI/SplitView.hpp"
#include "Platform/UI/Toolbar.hpp"
#include "Platform/UI/Window.hpp"
#include "Platform/UI/WindowController.hpp"
#include "Support/WidgetApplication.hpp"

#include <QImage>
#include <QLabel>
#include <QToolBar>
#include <QVBoxLayout>

#include <chrono>
#include <memory>
#include <string>

namespace platform::ui {
namespace { namespace TAVRO_TEST_FILE {

using testing::Log;
using testing::LoggingController;

// Notes every ordering, and whether the window counted as visible at that moment,
// before the base orders it.
class LoggingWindow : public Window {
public:
    Log* log = nullptr;

    void order(WindowOrderingMode mode, int relativeTo) override
    {
        log->push_back("order" + std::to_string(int(mode)) + (isVisible() ? "+" : "-"));
        Window::order(mode, relativeTo);
    }
};

class WindowOrderingTest : public support::WidgetTest {
protected:
    void TearDown() override
    {
        window.reset();
        support::deleteReleasedWidgetsNow();
    }

    std::shared_ptr<LoggingWindow> makeWindow()
    {
        window = Window::make<LoggingWindow>(QRect(50, 50, 200, 100), styleMask::titled | styleMask::closable);
        window->log = &log;
        controller = std::make_shared<LoggingController>("content", &log);
        window->setContentViewController(controller);
        return window;
    }

    Log log;
    std::shared_ptr<LoggingController> controller;
    std::shared_ptr<LoggingWindow> window;
};

TEST_F(WindowOrderingTest, EveryShowingAndHidingPassesThroughOrderBeforeTheHooks)
{
    struct Case {
        const char* name;
        std::function<void(Window&)> act;
        Log expected;
    };
    const Case cases[] = {
        { "orderFront", [](Window& w) { w.orderFront(nullptr); },
            { "order1-", "content.willAppear-", "content.didAppear+" } },
        { "orderBack", [](Window& w) { w.orderBack(nullptr); },
            { "order-1-", "content.willAppear-", "content.didAppear+" } },
        { "makeKeyAndOrderFront", [](Window& w) { w.makeKeyAndOrderFront(nullptr); },
            { "order1-", "content.willAppear-", "content.didAppear+" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makeWindow();
        c.act(*window);
        EXPECT_EQ(log, c.expected);
        EXPECT_TRUE(window->isVisible());
        log.clear();
        window->orderOut(nullptr);
        EXPECT_EQ(log, (Log { "order0+", "content.willDisappear+", "content.didDisappear-" }));
        EXPECT_FALSE(window->isVisible());
        // Hidden already: ordered, but nothing to hide.
        log.clear();
        window->orderOut(nullptr);
        EXPECT_EQ(log, (Log { "order0-" }));
        log.clear();
        window.reset();
        support::deleteReleasedWidgetsNow();
        log.clear();
    }
}

TEST_F(WindowOrderingTest, ShowWindowOrdersThroughTheWindow)
{
    makeWindow();
    auto windowController = WindowController::make<WindowController>();
    windowController->setWindow(window);
    windowController->showWindow(nullptr);
    EXPECT_EQ(log, (Log { "order1-", "content.willAppear-", "content.didAppear+" }));
    log.clear();
    // Visible already: ordered again, the hooks do not run again.
    window->orderFront(nullptr);
    EXPECT_EQ(log, (Log { "order1+" }));
}

TEST_F(WindowOrderingTest, RestorableStateInvalidationsAreCounted)
{
    makeWindow();
    EXPECT_EQ(window->restorableStateInvalidations(), 0);
    window->invalidateRestorableState();
    window->invalidateRestorableState();
    EXPECT_EQ(window->restorableStateInvalidations(), 2);
}

TEST_F(WindowOrderingTest, TheUnifiedToolbarBitIsKeptBesideTheOthers)
{
    unsigned style = styleMask::titled | styleMask::closable | styleMask::unifiedTitleAndToolbar;
    auto made = Window::make(QRect(0, 0, 100, 100), style);
    EXPECT_EQ(made->styleMask(), style);
    EXPECT_EQ(styleMask::unifiedTitleAndToolbar, 0x1000u);
    // A model bit only: the flags the window manager gets are those without it.
    auto plain = Window::make(QRect(0, 0, 100, 100), styleMask::titled | styleMask::closable);
    EXPECT_EQ(made->windowFlags(), plain->windowFlags());
}

TEST_F(WindowOrderingTest, ContentSizeIsTheContentViewsSizeBelowTheBars)
{
    for (bool withToolbar : { false, true }) {
        SCOPED_TRACE(withToolbar ? "with toolbar" : "without toolbar");
        makeWindow();
        if (withToolbar)
            window->setToolbar(Toolbar::make("strip"));
        window->setContentSize(QSize(320, 180));
        window->orderFront(nullptr);
        EXPECT_EQ(window->contentView()->size(), QSize(320, 180));
        window.reset();
        support::deleteReleasedWidgetsNow();
        log.clear();
    }
}

class ToolbarTest : public support::WidgetTest { };

TEST_F(ToolbarTest, AWindowShowsItsToolbarAsAFixedStripAboveTheContent)
{
    auto window = Window::make(QRect(0, 0, 300, 200), styleMask::titled);
    auto* content = new QLabel("content");
    window->setContentView(content);
    EXPECT_EQ(window->toolbar(), nullptr);
    EXPECT_EQ(window->toolbarView(), nullptr);

    auto toolbar = Toolbar::make(QString::fromUtf8("\xE2\x80\xA6"));
    EXPECT_EQ(toolbar->identifier().toUtf8(), QByteArray("\xE2\x80\xA6"));
    EXPECT_FALSE(toolbar->showsBaselineSeparator());
    EXPECT_TRUE(toolbar->items().empty());
    window->setToolbar(toolbar);
    EXPECT_EQ(window->toolbar(), toolbar);
    QToolBar* strip = window->toolbarView();
    ASSERT_NE(strip, nullptr);
    EXPECT_FALSE(strip->isMovable());
    EXPECT_FALSE(strip->isFloatable());
    EXPECT_TRUE(toolbar->items().empty());

    window->orderFront(nullptr);
    EXPECT_TRUE(strip->isVisible());
    EXPECT_GT(strip->height(), 0);
    EXPECT_EQ(strip->geometry().top(), 0);
    EXPECT_EQ(content->geometry().top(), strip->geometry().bottom() + 1);
    EXPECT_EQ(strip->width(), window->width());

    // Replacing the toolbar replaces the strip; none removes it.
    window->setToolbar(nullptr);
    EXPECT_EQ(window->toolbarView(), nullptr);
    EXPECT_TRUE(toolbar->items().empty());
}

TEST_F(ToolbarTest, TheBaselineSeparatorIsALineUnderTheStrip)
{
    auto window = Window::make(QRect(0, 0, 300, 200), styleMask::titled);
    window->setContentView(new QLabel("content"));
    auto toolbar = Toolbar::make("strip");
    window->setToolbar(toolbar);
    window->orderFront(nullptr);
    QToolBar* strip = window->toolbarView();
    QRgb line = strip->palette().color(QPalette::Mid).rgb();
    int x = strip->width() / 2;
    for (bool shows : { false, true, false }) {
        SCOPED_TRACE(shows ? "shown" : "hidden");
        toolbar->setShowsBaselineSeparator(shows);
        EXPECT_EQ(toolbar->showsBaselineSeparator(), shows);
        QImage image = strip->grab().toImage();
        int bottom = image.height() - 1;
        EXPECT_EQ(image.pixel(x, bottom) == line, shows);
        // Only the last row.
        EXPECT_NE(image.pixel(x, bottom - 2), line);
    }
}

TEST_F(ToolbarTest, ItemsShowLeftToRightAtTheirFixedSizesAndOutliveTheirStrip)
{
    auto window = Window::make(QRect(0, 0, 400, 200), styleMask::titled);
    window->setContentView(new QLabel("content"));
    auto toolbar = Toolbar::make("items");
    std::vector<std::shared_ptr<ToolbarItem>> made;
    for (const char* name : { "b", "c" }) {
        auto item = ToolbarItem::make(name);
        item->setView(new QLabel(name));
        made.push_back(item);
    }
    toolbar->insertItem(made[1], 0);
    toolbar->insertItem(made[0], 0);
    EXPECT_EQ(made[0]->cell(), nullptr);
    window->setToolbar(toolbar);

    // One added while shown, at a fixed size; an index past the end appends.
    auto fixed = ToolbarItem::make("a");
    fixed->setView(new QLabel("a"));
    fixed->setMinSize(QSize(90, 30));
    fixed->setMaxSize(QSize(90, 30));
    toolbar->insertItem(fixed, 0);
    auto last = ToolbarItem::make("d");
    toolbar->insertItem(last, 99);
    std::vector<QString> identifiers;
    for (auto& item : toolbar->items())
        identifiers.push_back(item->identifier());
    EXPECT_EQ(identifiers, (std::vector<QString> { "a", "b", "c", "d" }));

    window->orderFront(nullptr);
    ASSERT_TRUE(support::pumpUntil([&] { return fixed->cell() && fixed->cell()->isVisible(); }, std::chrono::seconds(60)));
    EXPECT_EQ(fixed->cell()->size(), QSize(90, 30));
    EXPECT_EQ(fixed->view()->parentWidget(), fixed->cell());
    EXPECT_LT(fixed->cell()->x(), made[0]->cell()->x());
    EXPECT_LT(made[0]->cell()->x(), made[1]->cell()->x());

    // A new strip shows the same items with the same views.
    QWidget* view = made[0]->view();
    window->setToolbar(nullptr);
    EXPECT_EQ(made[0]->view(), view);
    window->setToolbar(toolbar);
    ASSERT_NE(made[0]->cell(), nullptr);
    EXPECT_EQ(view->parentWidget(), made[0]->cell());
}

class DarkDividers : public SplitView {
public:
    QColor dividerColor() const override { return Qt::black; }
};

class SplitViewTest : public support::WidgetTest { };

TEST_F(SplitViewTest, HandlesPaintTheDividerColour)
{
    struct Case {
        const char* name;
        bool vertical;
        bool black;
    };
    for (const Case& c : { Case { "vertical, default colour", true, false }, Case { "horizontal, overridden", false, true } }) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<SplitView> view(c.black ? new DarkDividers : new SplitView);
        view->setVertical(c.vertical);
        EXPECT_EQ(view->isVertical(), c.vertical);
        view->setDividerThickness(3);
        EXPECT_EQ(view->dividerThickness(), 3);
        view->addWidget(new QLabel("first"));
        view->addWidget(new QLabel("second"));
        view->resize(200, 200);
        view->show();
        QColor expected = c.black ? QColor(Qt::black) : view->palette().color(QPalette::Mid);
        EXPECT_EQ(view->dividerColor(), expected);
        QSplitterHandle* handle = view->handle(1);
        ASSERT_NE(handle, nullptr);
        // A thin handle is wider than its divider, which is its contents.
        QRect band = handle->contentsRect().translated(handle->pos());
        EXPECT_EQ(c.vertical ? band.width() : band.height(), 3);
        QImage image = view->grab().toImage();
        QPoint centre = band.center();
        for (QPoint edge : { band.topLeft(), band.bottomRight(), centre })
            EXPECT_EQ(image.pixel(edge), expected.rgb());
        // Beside the band lies a pane, not the divider.
        QPoint outside = c.vertical ? QPoint(band.left() - 5, centre.y()) : QPoint(centre.x(), band.top() - 5);
        EXPECT_NE(image.pixel(outside), expected.rgb());
    }
}

}}
}
