#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/UI/Window.hpp"
#include "Support/WidgetApplication.hpp"

#include <chrono>
#include <memory>
#include <vector>

namespace platform::ui {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;

struct Animated {
    Window* window;
    QRect frame;
    double seconds;
};

class HalfTimeWindow : public Window {
public:
    double animationResizeTime(QRect frame) const override { return Window::animationResizeTime(frame) / 2; }
};

class WindowFrameAnimationTest : public support::WidgetTest {
protected:
    ~WindowFrameAnimationTest() override
    {
        for (auto& window : windows)
            window->close();
        support::deleteReleasedWidgetsNow();
    }
    template<class T = Window>
    std::shared_ptr<T> make(unsigned style)
    {
        auto window = Window::make<T>(QRect(100, 100, 300, 200), style);
        window->setFrameAnimationHook([this](Window& animating, QRect frame, double seconds) { animated.push_back({ &animating, frame, seconds }); });
        windows.push_back(window);
        return window;
    }

    std::vector<Animated> animated;
    std::vector<std::shared_ptr<Window>> windows;
};

TEST_F(WindowFrameAnimationTest, TheResizeTimeGrowsWithTheLargerChange)
{
    auto window = make(styleMask::titled);
    const QRect frame = window->frame();
    ASSERT_EQ(frame, QRect(100, 100 - Window::titleBarHeight, 300, 200 + Window::titleBarHeight));
    const struct {
        int width;
        int height;
        double seconds;
    } cases[] = { { 0, 0, 0.0 }, { 150, 0, 0.2 }, { -150, 30, 0.2 }, { 75, 300, 0.4 }, { 0, -75, 0.1 } };
    for (const auto& change : cases) {
        auto target = frame.adjusted(0, 0, change.width, change.height);
        EXPECT_DOUBLE_EQ(window->animationResizeTime(target), change.seconds) << change.width << "," << change.height;
        // A move alone takes no time.
        EXPECT_DOUBLE_EQ(window->animationResizeTime(target.translated(400, 50)), change.seconds);
    }
}

TEST_F(WindowFrameAnimationTest, AnAnimatedChangeRunsOverTheWindowsTimeAndEndsAtTheFrame)
{
    auto window = make<HalfTimeWindow>(styleMask::titled);
    const QRect target(60, 40, 450, 222);
    window->setFrame(target, true, true);
    ASSERT_EQ(animated.size(), 1u);
    EXPECT_EQ(animated[0].window, window.get());
    EXPECT_EQ(animated[0].frame, target);
    EXPECT_DOUBLE_EQ(animated[0].seconds, 0.1);
    EXPECT_TRUE(support::pumpUntil([&] { return window->frame() == target; }, 60s)) << window->frame().x() << "," << window->frame().y();
    EXPECT_EQ(window->geometry(), Window::contentRect(target, styleMask::titled));
}

TEST_F(WindowFrameAnimationTest, WithoutAnimationTheFrameIsSetAtOnce)
{
    auto window = make(styleMask::titled);
    const QRect target(10, 20, 500, 400);
    window->setFrame(target, false, false);
    EXPECT_EQ(window->frame(), target);
    // No size change: nothing to animate.
    window->setFrame(target.translated(30, 30), true, true);
    EXPECT_EQ(window->frame(), target.translated(30, 30));
    EXPECT_TRUE(animated.empty());
}

TEST_F(WindowFrameAnimationTest, AWindowTheUserCannotResizeTakesOnlyTheSavedCorner)
{
    const QString name = QStringLiteral("WindowFrameAnimationTest");
    const struct {
        unsigned style;
        QSize size;
    } cases[] = { { styleMask::titled, QSize(300, 200 + Window::titleBarHeight) }, { styleMask::titled | styleMask::resizable, QSize(420, 330) } };
    for (const auto& shape : cases) {
        Window::removeFrame(name);
        {
            auto saver = make(styleMask::titled | styleMask::resizable);
            saver->setFrame(QRect(70, 80, 420, 330), false, false);
            saver->saveFrame(name);
        }
        auto window = make(shape.style);
        ASSERT_TRUE(window->setFrameUsingName(name));
        EXPECT_EQ(window->frame(), QRect(QPoint(70, 80), shape.size)) << shape.style;
    }
    Window::removeFrame(name);
}

}}
}
