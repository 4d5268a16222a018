// Reactive headers before Qt's: Qt defines `signals` as a keyword.
#include "Platform/Reactive/TestScheduler.hpp"
#include "Tavro/UI/View/Selector/View.Selector.Shield.hpp"

#include "Platform/Display/Screen.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "Support/WidgetApplication.hpp"
#include "Vistrel/Screen/Screen.hpp"

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <set>

namespace tavro::test {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using vistrel::ScreenSelection;

// An 800×600 main screen at the origin and a second one to its right; a window
// over the main screen holds the view, as a shield's does.
class ScreenSelectorShield : public support::WidgetTest {
protected:
    void SetUp() override
    {
        platform::display::ScreenSource::setCurrent(platform::display::FakeScreenSource::make(
            {{"main", platform::graphics::Rect::make(0, 0, 800, 600), 1.0, 60.0, true},
                {"right", platform::graphics::Rect::make(800, 0, 800, 600), 1.0, 60.0, false}}));
        registerStoryboards();
        window = platform::ui::Window::make(QRect(0, 0, 800, 600), platform::ui::styleMask::borderless);
        view = new ScreenSelectorShieldView;
        view->setScheduler(scheduler);
        window->setContentView(view);
        view->setGeometry(0, 0, 800, 600);
        window->show();
    }
    void TearDown() override { platform::display::ScreenSource::setCurrent(nullptr); }

    // A selection at view (x, y, w, h) on the main screen: global y is up.
    static ScreenSelection at(double x, double y, double w, double h)
    {
        return ScreenSelection::withGlobal(petrin::Rect::make(x, 600 - y - h, w, h), vistrel::Screen::main());
    }
    // The view's own drawing (no handles), on a transparent image.
    QImage render()
    {
        QImage image(view->size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        view->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        return image;
    }
    int visibleHandles()
    {
        int count = 0;
        for (auto* handle : view->handles())
            count += handle && !handle->isHidden();
        return count;
    }

    std::shared_ptr<platform::ui::Window> window;
    ScreenSelectorShieldView* view = nullptr;
    std::shared_ptr<platform::reactive::TestScheduler> scheduler = platform::reactive::TestScheduler::make();
};

TEST_F(ScreenSelectorShield, DimsAroundTheSelectionAndDrawsATwoToneFrame)
{
    view->setSelection(at(100, 100, 200, 100));
    view->setAdjustable(true);
    ASSERT_EQ(view->selectionFrame(), QRectF(100, 100, 200, 100));
    auto image = render();
    EXPECT_NEAR(qAlpha(image.pixel(50, 50)), 64, 1);
    EXPECT_EQ(qAlpha(image.pixel(200, 150)), 0);

    // Along each side of the ring: opaque, light and dark by turns, period 8.
    struct Side {
        const char* name;
        bool vertical;
        int fixed, from, to;
    };
    for (const auto& side : {Side {"left", true, 99, 99, 200}, Side {"right", true, 300, 99, 200}, Side {"top", false, 99, 99, 300},
             Side {"bottom", false, 200, 99, 300}}) {
        for (int start = side.from; start + 8 <= side.to; start += 8) {
            int light = 0, dark = 0;
            for (int i = start; i < start + 8; ++i) {
                const QRgb pixel = side.vertical ? image.pixel(side.fixed, i) : image.pixel(i, side.fixed);
                EXPECT_GE(qAlpha(pixel), 240) << side.name << " at " << i;
                light += qRed(pixel) >= 240;
                dark += qRed(pixel) <= 15;
            }
            EXPECT_GE(light, 3) << side.name << " from " << start;
            EXPECT_GE(dark, 3) << side.name << " from " << start;
        }
    }
}

TEST_F(ScreenSelectorShield, ALockedSelectionIsHalfTransparentAndHasNoHandles)
{
    view->setSelection(at(100, 100, 200, 100));
    auto image = render();
    int light = 0;
    for (int y = 99; y <= 200; ++y) {
        const QRgb pixel = image.pixel(99, y);
        if (qRed(pixel) < 200)
            continue;
        ++light;
        EXPECT_NEAR(qRed(pixel), 204, 3) << y;
        EXPECT_NEAR(qAlpha(pixel), 159, 3) << y;
    }
    EXPECT_GE(light, 30);
    EXPECT_EQ(visibleHandles(), 0);
    EXPECT_FALSE(view->isAnimating());
}

TEST_F(ScreenSelectorShield, WithoutASelectionTheScreenIsDimmedEvenly)
{
    view->setAdjustable(true);
    auto image = render();
    for (auto point : {QPoint(0, 0), QPoint(400, 300), QPoint(799, 599), QPoint(99, 99)})
        EXPECT_NEAR(qAlpha(image.pixel(point)), 64, 1);
    EXPECT_FALSE(view->isAnimating());
    EXPECT_EQ(visibleHandles(), 0);
}

TEST_F(ScreenSelectorShield, HandlesSitOnTheCornersAndEdgeMidpoints)
{
    view->setSelection(at(100, 100, 200, 100));
    view->setAdjustable(true);
    render();
    ASSERT_EQ(visibleHandles(), 8);
    std::set<int> xs, ys;
    for (auto* handle : view->handles()) {
        EXPECT_EQ(handle->size(), QSize(9, 9));
        xs.insert(handle->x());
        ys.insert(handle->y());
    }
    EXPECT_EQ(xs, (std::set<int> {95, 196, 296}));
    EXPECT_EQ(ys, (std::set<int> {95, 145, 196}));
    // In the order left-top, left, left-bottom, right-top, right, right-bottom, top, bottom.
    const auto handles = view->handles();
    EXPECT_EQ(handles[0]->pos(), QPoint(95, 95));
    EXPECT_EQ(handles[2]->pos(), QPoint(95, 196));
    EXPECT_EQ(handles[7]->pos(), QPoint(196, 196));

    view->setSelection(at(400, 300, 1, 1));
    render();
    EXPECT_EQ(visibleHandles(), 8);
}

TEST_F(ScreenSelectorShield, TheDashCrawlsExactlyWhileAdjustableWithAFrame)
{
    EXPECT_FALSE(view->isAnimating());
    view->setAdjustable(true);
    EXPECT_FALSE(view->isAnimating()) << "no frame";
    view->setSelection(at(100, 100, 200, 100));
    EXPECT_TRUE(view->isAnimating());
    scheduler->advance(50ms * 3);
    EXPECT_EQ(view->dashPhase(), 3);
    scheduler->advance(50ms * 5);
    EXPECT_EQ(view->dashPhase(), 0) << "eight ticks make one pattern";
    scheduler->advance(50ms * 2);
    view->setAdjustable(false);
    EXPECT_FALSE(view->isAnimating());
    scheduler->advance(50ms * 4);
    EXPECT_EQ(view->dashPhase(), 2) << "stopped";
    view->setAdjustable(true);
    scheduler->advance(50ms);
    EXPECT_EQ(view->dashPhase(), 3) << "resumes where it stopped";
    view->setSelection(std::nullopt);
    EXPECT_FALSE(view->isAnimating());
}

TEST_F(ScreenSelectorShield, SameValuesChangeNothing)
{
    view->setSelection(at(100, 100, 200, 100));
    view->setAdjustable(true);
    const int computations = view->selectionFrameComputations();
    view->setSelection(at(100, 100, 200, 100));
    EXPECT_EQ(view->selectionFrameComputations(), computations);
    view->setAdjustable(true);
    scheduler->advance(50ms);
    EXPECT_EQ(view->dashPhase(), 1) << "the timer kept running, not restarted";
}

TEST_F(ScreenSelectorShield, ASelectionElsewhereLeavesAnEvenDimAndAnEdgeOneIsClipped)
{
    view->setAdjustable(true);
    view->setSelection(ScreenSelection::withGlobal(petrin::Rect::make(900, 100, 200, 100), vistrel::Screen::screens()[1]));
    EXPECT_FALSE(view->selectionFrame());
    auto image = render();
    EXPECT_NEAR(qAlpha(image.pixel(400, 300)), 64, 1);
    EXPECT_EQ(visibleHandles(), 0);

    // Over the right edge: the whole rectangle is kept; outer handles lie outside.
    view->setSelection(ScreenSelection::withGlobal(petrin::Rect::make(700, 300, 200, 100), vistrel::Screen::main()));
    ASSERT_EQ(view->selectionFrame(), QRectF(700, 200, 200, 100));
    image = render();
    EXPECT_EQ(qAlpha(image.pixel(750, 250)), 0);
    EXPECT_EQ(visibleHandles(), 8);
    EXPECT_GT(view->handles()[3]->x(), 800);
}

TEST_F(ScreenSelectorShield, MovingTheWindowRecomputesTheFrame)
{
    view->setSelection(at(100, 100, 200, 100));
    window->move(50, 0);
    EXPECT_EQ(view->selectionFrame(), QRectF(50, 100, 200, 100));
}

// Each of the window's four notifications works the frame out again; a notification
// of another window does not, nor does one after the view left the window.
TEST_F(ScreenSelectorShield, TheWindowsNotificationsRecomputeTheFrame)
{
    view->setSelection(at(100, 100, 200, 100));
    auto& center = platform::foundation::NotificationCenter::defaultCenter();
    for (const char* name : {"NSWindowDidChangeOcclusionStateNotification", "NSWindowDidChangeScreenNotification",
             "NSWindowDidMoveNotification", "NSWindowDidResizeNotification"}) {
        const int before = view->selectionFrameComputations();
        center.post(name, window);
        EXPECT_EQ(view->selectionFrameComputations(), before + 1) << name;
    }
    auto other = platform::ui::Window::make(QRect(0, 0, 10, 10), platform::ui::styleMask::borderless);
    const int before = view->selectionFrameComputations();
    center.post("NSWindowDidMoveNotification", other);
    EXPECT_EQ(view->selectionFrameComputations(), before);

    // Moved into another window: the old one's notifications no longer reach it.
    view->setParent(other.get());
    center.post("NSWindowDidMoveNotification", window);
    EXPECT_EQ(view->selectionFrameComputations(), before);
    center.post("NSWindowDidMoveNotification", other);
    EXPECT_EQ(view->selectionFrameComputations(), before + 1);
}


// The window the UI manager shows: the view fills it wherever the manager puts it,
// and the selection and adjustability reach the view.
TEST_F(ScreenSelectorShield, TheControllerDrivesTheViewInItsWindow)
{
    auto controller = construct<ScreenSelectorShieldWindowController>();
    auto& shield = *controller;
    auto* shieldView = shield.shieldView();
    ASSERT_NE(shieldView, nullptr);
    EXPECT_NE(dynamic_cast<vistrel::ScreenSelectorShieldUIWindow*>(shield.window().get()), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<ScreenSelectorShieldViewController>(shield.shieldWindow()->contentViewController()), nullptr);
    EXPECT_EQ(shield.shieldWindow()->windowController(), controller);
    EXPECT_FALSE(shield.isVisible());
    shield.setFrame(petrin::Rect::make(0, 0, 800, 600));
    shield.setVisible(true);
    EXPECT_TRUE(shield.isVisible());
    EXPECT_EQ(shieldView->geometry(), QRect(0, 0, 800, 600));
    shield.setSelection(at(100, 100, 200, 100));
    shield.setAdjustable(true);
    EXPECT_EQ(shieldView->selectionFrame(), QRectF(100, 100, 200, 100));
    EXPECT_TRUE(shield.isAdjustable());
    EXPECT_EQ(shield.selection(), at(100, 100, 200, 100));
    shield.setVisible(false);
    EXPECT_FALSE(shield.isVisible());
    // Each construction is a shield of its own, as the UI manager makes one per screen.
    EXPECT_NE(construct<ScreenSelectorShieldWindowController>(), controller);
}


TEST_F(ScreenSelectorShield, ASnapshotShowsDimmedAroundTheSelectionAndWholeInside)
{
    QImage red(800, 600, QImage::Format_ARGB32_Premultiplied);
    red.fill(QColor(255, 0, 0));
    view->setSnapshot(red);
    view->setSelection(at(100, 100, 200, 100));
    auto image = render();
    const QRgb outside = image.pixel(50, 50);
    EXPECT_NEAR(qRed(outside), 191, 4);
    EXPECT_EQ(qAlpha(outside), 255);
    EXPECT_EQ(image.pixel(200, 150), qRgb(255, 0, 0));
}

}}
}
