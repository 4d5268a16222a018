#include "Platform/UI/MouseTracking.hpp"
#include "Platform/UI/Window.hpp"
#include "Support/WindowManagerTest.hpp"
#include "Support/XvfbInput.hpp"

#include <QMouseEvent>
#include <QWindow>

#include <chrono>
#include <cmath>
#include <optional>
#include <vector>

namespace platform::ui {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using platform::display::Event;
using platform::display::EventType;

struct Tracked {
    Event event;
    // The window's pointer, read while the handler runs.
    QPoint pointer;
};

// Begins a session on a left press; the handler keeps each event with the pointer
// position the window reports at that moment.
class DragSource : public QWidget {
public:
    std::vector<Tracked> tracked;
    int ownMoves = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        QPointer<DragSource> self = this;
        MouseTracking::begin(this, [self](const Event& event) {
            if (!self)
                return;
            auto* window = windowOf(event);
            self->tracked.push_back({event, window ? window->mouseLocationOutsideOfEventStream() : QPoint(-1000, -1000)});
        });
    }
    void mouseMoveEvent(QMouseEvent*) override { ++ownMoves; }
};

class MouseTrackingWindowManagerTest : public support::WindowManagerTest { };

TEST_F(MouseTrackingWindowManagerTest, ARealDragReachesTheSessionWithThePointerWhereTheEventSaysItIs)
{
    support::XvfbInput input;
    auto window = Window::make(QRect(100, 100, 300, 200), styleMask::borderless);
    auto* source = new DragSource;
    window->setContentView(source);
    input.movePointer(10, 10);
    window->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(support::pumpUntil([&] { return window->windowHandle()->isExposed() && window->isKeyWindow(); }, 60s));
    auto origin = window->geometry().topLeft();

    input.movePointer(static_cast<std::int16_t>(origin.x() + 20), static_cast<std::int16_t>(origin.y() + 20));
    input.buttonPress(1);
    ASSERT_TRUE(support::pumpUntil([&] { return MouseTracking::isTracking(source); }, 60s));
    for (int step = 1; step <= 4; ++step) {
        input.movePointer(static_cast<std::int16_t>(origin.x() + 20 + 25 * step), static_cast<std::int16_t>(origin.y() + 20 + 15 * step));
        ASSERT_TRUE(support::pumpUntil([&] { return source->tracked.size() == static_cast<std::size_t>(step); }, 60s)) << step;
    }
    input.buttonRelease(1);
    ASSERT_TRUE(support::pumpUntil([&] { return !MouseTracking::isTracking(source); }, 60s));

    ASSERT_EQ(source->tracked.size(), 5u);
    for (std::size_t index = 0; index < 4; ++index) {
        const auto& [event, pointer] = source->tracked[index];
        EXPECT_EQ(event.type, EventType::leftMouseDragged) << index;
        EXPECT_EQ(windowOf(event), window.get()) << index;
        EXPECT_LE(std::abs(event.locationInWindow.x - pointer.x()), 1.0) << index;
        EXPECT_LE(std::abs(event.locationInWindow.y - pointer.y()), 1.0) << index;
        EXPECT_EQ(event.locationInWindow.x, 20 + 25 * double(index + 1)) << index;
    }
    EXPECT_EQ(source->tracked.back().event.type, EventType::leftMouseUp);
    EXPECT_EQ(source->tracked.back().event.clickCount, 1);
    EXPECT_EQ(source->ownMoves, 0);
}

}}
}
