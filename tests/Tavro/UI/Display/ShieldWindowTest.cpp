// Reactive headers before Qt's: Qt defines `signals` as a keyword.
#include "Tavro/UI/View/Selector/View.Selector.Shield.hpp"

#include "Platform/Display/Compositing.hpp"
#include "Support/EventLoop.hpp"
#include "Support/Compositor.hpp"
#include "Support/WindowManagerTest.hpp"
#include "Vistrel/Screen/Screen.hpp"

#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include <memory>

namespace tavro::testing {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;

// Xvfb 1280×800 with openbox and no compositing manager: a shield over a painted
// window of our own standing in for another program's.
class ScreenSelectorShieldX11 : public support::WindowManagerTest {
protected:
    void SetUp() override
    {
        support::WindowManagerTest::SetUp();
        if (IsSkipped())
            return;
        helper = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        paint(Qt::red);
        helper->setGeometry(100, 100, 800, 500);
        helper->show();
        ASSERT_TRUE(support::pumpUntil([&] { return pixel(150, 120) == QColor(Qt::red); }, 60s));
    }
    void paint(QColor colour)
    {
        helper->setAutoFillBackground(true);
        QPalette palette = helper->palette();
        palette.setColor(QPalette::Window, colour);
        helper->setPalette(palette);
        helper->update();
    }
    // A shield in the selector's order: shown first, given its screen's frame after.
    static std::shared_ptr<ScreenSelectorShieldWindowController> shownBeforeItsFrame()
    {
        registerStoryboards();
        auto controller = construct<ScreenSelectorShieldWindowController>();
        controller->setVisible(true);
        controller->setFrame(vistrel::Screen::frame(vistrel::Screen::main()));
        return controller;
    }
    static QColor pixel(int x, int y)
    {
        return QColor(QGuiApplication::primaryScreen()->grabWindow(0, x, y, 1, 1).toImage().pixel(0, 0));
    }

    // Made once the fixture has its application.
    std::unique_ptr<QWidget> helper;
};

TEST_F(ScreenSelectorShieldX11, TheHoleIsLiveTheRestASnapshotAndLockedOnlyTheRingRemains)
{
    registerStoryboards();
    auto controller = construct<ScreenSelectorShieldWindowController>();
    auto& shield = *controller;
    auto window = shield.shieldWindow();
    shield.setFrame(vistrel::Screen::frame(vistrel::Screen::main()));
    shield.setVisible(true);
    ASSERT_TRUE(support::pumpUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }, 60s));
    // Root (200, 150, 400, 300) on the 800-point-high screen.
    const auto selection = vistrel::ScreenSelection::withGlobal(petrin::Rect::make(200, 350, 400, 300), vistrel::Screen::main());
    shield.setSelection(selection);
    shield.setAdjustable(true);
    window->setCutOut(selection.frame().global());
    EXPECT_TRUE(support::pumpUntil([&] { return pixel(400, 300) == QColor(Qt::red); }, 60s)) << "the hole shows the window below";
    EXPECT_TRUE(support::pumpUntil([&] { return std::abs(pixel(150, 120).red() - 191) <= 4; }, 60s)) << "outside, the dimmed snapshot";
    support::writeScreenshot(*window, "adjustable");

    // Locked: only the frame's ring is left; the screen around it is live.
    shield.setAdjustable(false);
    window->setIgnoresMouseEvents(true);
    paint(Qt::blue);
    EXPECT_TRUE(support::pumpUntil([&] { return pixel(190, 300) == QColor(Qt::blue); }, 60s)) << "10 points outside the ring";
    support::writeScreenshot(*window, "locked");

    // The window moved by 50 points: the selection's place in it is worked out again.
    window->move(50, 0);
    EXPECT_TRUE(support::pumpUntil(
        [&] { return window->shieldView()->selectionFrame() == QRectF(150, 150, 400, 300); }, 60s));
    shield.setVisible(false);
}

TEST_F(ScreenSelectorShieldX11, ShownBeforeItHasItsFrameThePictureIsTheScreenAsItWas)
{
    // A picture that tells every place apart, over the whole screen: red across,
    // green down.
    const auto screenSize = QGuiApplication::primaryScreen()->geometry().size();
    QImage pattern(screenSize, QImage::Format_RGB32);
    for (int y = 0; y < pattern.height(); ++y) {
        for (int x = 0; x < pattern.width(); ++x)
            pattern.setPixel(x, y, qRgb(x * 255 / pattern.width(), y * 255 / pattern.height(), 128));
    }
    QLabel desktop(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    desktop.setPixmap(QPixmap::fromImage(pattern));
    desktop.setGeometry(QRect(QPoint(0, 0), screenSize));
    desktop.show();
    ASSERT_TRUE(support::pumpUntil([&] { return pixel(640, 400) == QColor(pattern.pixel(640, 400)); }, 60s));
    const QPoint inside[] = { { 210, 160 }, { 590, 440 }, { 400, 300 }, { 300, 200 }, { 500, 400 } };
    const QPoint outside[] = { { 10, 10 }, { 1270, 790 }, { 150, 120 }, { 1000, 50 }, { 700, 600 } };

    auto controller = shownBeforeItsFrame();
    auto& shield = *controller;
    auto window = shield.shieldWindow();
    const auto selection = vistrel::ScreenSelection::withGlobal(petrin::Rect::make(200, 350, 400, 300), vistrel::Screen::main());
    shield.setSelection(selection);
    shield.setAdjustable(true);
    window->setCutOut(selection.frame().global());
    ASSERT_TRUE(support::pumpUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }, 60s));
    const auto dimmed = [&](QPoint at) {
        auto was = QColor(pattern.pixel(at));
        auto now = pixel(at.x(), at.y());
        return std::abs(now.red() - was.red() * 3 / 4) <= 3 && std::abs(now.green() - was.green() * 3 / 4) <= 3
            && std::abs(now.blue() - was.blue() * 3 / 4) <= 3;
    };
    EXPECT_TRUE(support::pumpUntil([&] { return std::all_of(std::begin(outside), std::end(outside), dimmed); }, 60s));
    for (auto at : outside)
        EXPECT_TRUE(dimmed(at)) << "outside at " << at.x() << "," << at.y() << ": " << pixel(at.x(), at.y()).name().toStdString()
                                << " over " << QColor(pattern.pixel(at)).name().toStdString();
    for (auto at : inside) {
        auto was = QColor(pattern.pixel(at));
        auto now = pixel(at.x(), at.y());
        EXPECT_LE(std::abs(now.red() - was.red()) + std::abs(now.green() - was.green()) + std::abs(now.blue() - was.blue()), 2)
            << "inside at " << at.x() << "," << at.y();
    }
    support::writeRootScreenshot("first showing");
    shield.setVisible(false);
}

TEST_F(ScreenSelectorShieldX11, PickingAWindowShowsItsOwnPixelsInsideTheOutline)
{
    // The chosen window: a picture that tells every place apart, over the fixture's red one.
    const QRect chosen(300, 200, 400, 300);
    QImage pattern(chosen.size(), QImage::Format_RGB32);
    for (int y = 0; y < pattern.height(); ++y) {
        for (int x = 0; x < pattern.width(); ++x)
            pattern.setPixel(x, y, qRgb(255 - x * 255 / pattern.width(), y * 255 / pattern.height(), 200));
    }
    QLabel picked(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    picked.setPixmap(QPixmap::fromImage(pattern));
    picked.setGeometry(chosen);
    picked.show();
    const auto was = [&](QPoint at) { return QColor(pattern.pixel(at - chosen.topLeft())); };
    ASSERT_TRUE(support::pumpUntil([&] { return pixel(500, 350) == was({ 500, 350 }); }, 60s));
    const QPoint inside[] = { { 301, 201 }, { 698, 498 }, { 500, 350 }, { 350, 450 }, { 650, 250 } };
    // The red window around it, and the empty desktop beyond that.
    const std::pair<QPoint, QColor> outside[] = { { { 150, 120 }, QColor(191, 0, 0) }, { { 850, 550 }, QColor(191, 0, 0) },
        { { 50, 50 }, QColor(0, 0, 0) }, { { 1200, 700 }, QColor(0, 0, 0) } };

    // Whole (no hole) while a window is being picked, so the click lands on the shield.
    auto controller = shownBeforeItsFrame();
    auto& shield = *controller;
    auto window = shield.shieldWindow();
    vistrel::ScreenWindow description;
    description.id = static_cast<std::uint32_t>(picked.winId());
    description.frame = petrin::Rect::make(300, 800 - 200 - 300, 400, 300);
    description.owner.name = "Picture";
    const auto selection = vistrel::ScreenSelection::withWindow(description, vistrel::Screen::main());
    ASSERT_EQ(selection.frame().global(), description.frame);
    shield.setSelection(selection);
    shield.setAdjustable(false);
    window->setCutOut(std::nullopt);
    ASSERT_TRUE(support::pumpUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }, 60s));
    const auto close = [](QColor a, QColor b, int by) {
        return std::abs(a.red() - b.red()) <= by && std::abs(a.green() - b.green()) <= by && std::abs(a.blue() - b.blue()) <= by;
    };
    const auto settled = [&] {
        return std::all_of(std::begin(inside), std::end(inside), [&](QPoint at) { return close(pixel(at.x(), at.y()), was(at), 2); })
            && std::all_of(std::begin(outside), std::end(outside), [&](const auto& at) { return close(pixel(at.first.x(), at.first.y()), at.second, 4); });
    };
    EXPECT_TRUE(support::pumpUntil(settled, 60s));
    for (auto at : inside)
        EXPECT_TRUE(close(pixel(at.x(), at.y()), was(at), 2)) << "inside at " << at.x() << "," << at.y() << ": "
                                                            << pixel(at.x(), at.y()).name().toStdString() << " over "
                                                            << was(at).name().toStdString();
    for (const auto& [at, dimmed] : outside)
        EXPECT_TRUE(close(pixel(at.x(), at.y()), dimmed, 4)) << "outside at " << at.x() << "," << at.y() << ": "
                                                             << pixel(at.x(), at.y()).name().toStdString();
    support::writeRootScreenshot("window picked");
    shield.setVisible(false);
}

using support::Compositor;

TEST_F(ScreenSelectorShieldX11, WithACompositorTheOutsideIsTheLiveScreenDimmed)
{
    Compositor compositor;
    ASSERT_TRUE(compositor.started()) << "xcompmgr (scripts/install-deps)";
    ASSERT_TRUE(support::pumpUntil([] { return platform::display::hasCompositingManager(0); }, 60s));
    registerStoryboards();
    auto controller = construct<ScreenSelectorShieldWindowController>();
    auto& shield = *controller;
    auto window = shield.shieldWindow();
    shield.setFrame(vistrel::Screen::frame(vistrel::Screen::main()));
    shield.setVisible(true);
    ASSERT_TRUE(support::pumpUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }, 60s));
    EXPECT_TRUE(window->shieldView()->snapshot().isNull()) << "no picture: the screen shows through";
    const auto selection = vistrel::ScreenSelection::withGlobal(petrin::Rect::make(200, 350, 400, 300), vistrel::Screen::main());
    shield.setSelection(selection);
    shield.setAdjustable(true);
    window->setCutOut(selection.frame().global());
    EXPECT_TRUE(support::pumpUntil([&] { return pixel(400, 300) == QColor(Qt::red); }, 60s)) << "the hole";
    EXPECT_TRUE(support::pumpUntil([&] { return std::abs(pixel(150, 120).red() - 191) <= 4; }, 60s)) << "outside, dimmed";
    support::writeScreenshot(*window, "adjustable");

    // What lies below changes: the outside follows, dimmed, and the shape keeps its hole.
    paint(Qt::blue);
    EXPECT_TRUE(support::pumpUntil([&] { return std::abs(pixel(150, 120).blue() - 191) <= 4 && pixel(150, 120).red() < 10; }, 60s))
        << "the live window below, dimmed";
    EXPECT_TRUE(support::pumpUntil([&] { return pixel(400, 300) == QColor(Qt::blue); }, 60s));

    shield.setAdjustable(false);
    window->setIgnoresMouseEvents(true);
    EXPECT_FALSE(window->shrinksToFrameWhileIgnoringMouse()) << "the translucent window dims live content, so it stays whole";
    support::writeScreenshot(*window, "locked");
    shield.setVisible(false);
}

}}
}
