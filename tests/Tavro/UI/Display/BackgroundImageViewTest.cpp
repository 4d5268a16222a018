#include "Tavro/UI/Component/Component.ImageView.hpp"

#include "Platform/UI/Window.hpp"
#include "Support/EventLoop.hpp"
#include "Support/WindowManagerTest.hpp"
#include "Support/XvfbInput.hpp"

#include <QPixmap>
#include <QWindow>

#include <chrono>
#include <cstdlib>

namespace tavro::testing {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;

class BackgroundImageViewTest : public support::WindowManagerTest { };

TEST_F(BackgroundImageViewTest, APressAndADragMoveTheWindow)
{
    auto window = platform::ui::Window::make(QRect(100, 100, 200, 120), platform::ui::styleMask::titled);
    auto* image = new BackgroundImageView;
    QPixmap picture(200, 120);
    picture.fill(QColor(80, 120, 200));
    image->setPixmap(picture);
    window->setContentView(image);
    window->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(support::pumpUntil([&] { return window->windowHandle()->isExposed(); }, 60s));
    auto before = window->geometry().topLeft();

    support::XvfbInput input;
    auto from = image->mapToGlobal(QPoint(100, 60));
    input.movePointer(static_cast<std::int16_t>(from.x()), static_cast<std::int16_t>(from.y()));
    support::pumpUntil([] { return false; }, 50ms); // lets Qt see the pointer arrive
    input.buttonPress(1);
    support::pumpUntil([] { return false; }, 100ms); // lets the manager take the pointer
    for (int step = 1; step <= 5; ++step) {
        input.movePointer(static_cast<std::int16_t>(from.x() + 10 * step), static_cast<std::int16_t>(from.y()));
        support::pumpUntil([] { return false; }, 30ms);
    }
    input.buttonRelease(1);
    EXPECT_TRUE(support::pumpUntil([&] { return std::abs(window->geometry().x() - before.x() - 50) <= 3; }, 60s))
        << "from " << before.x() << " to " << window->geometry().x();
    EXPECT_LE(std::abs(window->geometry().y() - before.y()), 3);
}

}}
}
