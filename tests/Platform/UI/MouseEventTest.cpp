#include "Platform/Display/Event.hpp"
#include "Platform/Display/EventMonitor.hpp"
#include "Platform/UI/Window.hpp"
#include "Support/WidgetApplication.hpp"

#include <QMouseEvent>
#include <QTest>

#include <chrono>
#include <vector>

namespace platform::ui {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using platform::display::Event;
using platform::display::EventType;

// A widget that converts what it receives, as a view's handlers do.
class RecordingWidget : public QWidget {
public:
    using QWidget::QWidget;
    std::vector<Event> events;

protected:
    void record(QMouseEvent* qtEvent)
    {
        Event event;
        if (platform::display::eventFromQEvent(*qtEvent, event, this))
            events.push_back(event);
    }
    void mousePressEvent(QMouseEvent* event) override { record(event); }
    void mouseReleaseEvent(QMouseEvent* event) override { record(event); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { record(event); }
};

class MouseEventTest : public support::WidgetTest { };

TEST_F(MouseEventTest, ADoubleClickCountsItsClicksAndKnowsItsWindow)
{
    auto window = Window::make(QRect(40, 40, 300, 200), styleMask::borderless);
    auto* content = new QWidget;
    window->setContentView(content);
    auto* child = new RecordingWidget(content);
    child->setGeometry(100, 50, 40, 40);
    window->orderFront(nullptr);
    ASSERT_TRUE(support::pumpUntil([&] { return window->isVisible(); }, 60s));

    std::vector<Event> monitored;
    auto monitor = platform::display::EventMonitor::addLocalMonitor(platform::display::EventMasks::mouse, [&](const Event& event) {
        monitored.push_back(event);
        return std::optional<Event>(event);
    });
    QTest::mousePress(child, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(child, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseDClick(child, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(child, Qt::LeftButton, {}, QPoint(10, 10));
    platform::display::EventMonitor::removeMonitor(monitor);

    struct Expected {
        EventType type;
        int clickCount;
    };
    const Expected expected[] = {
        {EventType::leftMouseDown, 1},
        {EventType::leftMouseUp, 1},
        {EventType::leftMouseDown, 2},
        {EventType::leftMouseUp, 2},
    };
    for (const auto* seen : {&child->events, &monitored}) {
        ASSERT_EQ(seen->size(), std::size(expected));
        for (std::size_t index = 0; index < seen->size(); ++index) {
            const auto& event = (*seen)[index];
            EXPECT_EQ(event.type, expected[index].type) << index;
            EXPECT_EQ(event.clickCount, expected[index].clickCount) << index;
            EXPECT_EQ(event.locationInWindow, (platform::display::ScreenPoint {110, 60})) << index;
            EXPECT_EQ(event.window, window.get()) << index;
            EXPECT_EQ(windowOf(event), window.get()) << index;
        }
    }
    EXPECT_EQ(child->events, monitored);
}

TEST_F(MouseEventTest, EventsWithoutAReceiverHaveNoWindow)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 4), QPointF(3, 4), Qt::LeftButton, Qt::LeftButton, {});
    Event event;
    ASSERT_TRUE(platform::display::eventFromQEvent(press, event, nullptr));
    EXPECT_EQ(event.window, nullptr);
    EXPECT_EQ(windowOf(event), nullptr);
    EXPECT_EQ(event.clickCount, 1);
    Event other = event;
    EXPECT_EQ(other, event);
    // Equality covers the new fields.
    other.clickCount = 2;
    EXPECT_NE(other, event);
    other = event;
    other.locationInWindow = {1, 1};
    EXPECT_NE(other, event);
    QWidget widget;
    other = event;
    other.window = &widget;
    EXPECT_NE(other, event);
}

TEST_F(MouseEventTest, OnlyTheReleaseThatEndsADoubleClickCountsTwo)
{
    auto mouse = [](QEvent::Type type, Qt::MouseButton button, quint64 timestamp) {
        QMouseEvent qtEvent(type, QPointF(3, 4), QPointF(3, 4), button, type == QEvent::MouseButtonRelease ? Qt::NoButton : button, {});
        qtEvent.setTimestamp(timestamp);
        Event event;
        EXPECT_TRUE(platform::display::eventFromQEvent(qtEvent, event, nullptr));
        return event.clickCount;
    };
    EXPECT_EQ(mouse(QEvent::MouseButtonPress, Qt::LeftButton, 100), 1);
    EXPECT_EQ(mouse(QEvent::MouseButtonRelease, Qt::LeftButton, 110), 1);
    EXPECT_EQ(mouse(QEvent::MouseButtonDblClick, Qt::LeftButton, 200), 2);
    EXPECT_EQ(mouse(QEvent::MouseButtonRelease, Qt::RightButton, 205), 1);
    // Several filters convert one release: each sees the double click end.
    EXPECT_EQ(mouse(QEvent::MouseButtonRelease, Qt::LeftButton, 210), 2);
    EXPECT_EQ(mouse(QEvent::MouseButtonRelease, Qt::LeftButton, 210), 2);
    // A later release whose press went elsewhere (a tracking session's) is a single click.
    EXPECT_EQ(mouse(QEvent::MouseButtonRelease, Qt::LeftButton, 400), 1);
    EXPECT_EQ(mouse(QEvent::MouseButtonRelease, Qt::LeftButton, 210), 1);
}

}}
}
