#include "Platform/UI/MouseTracking.hpp"
#include "Platform/UI/Window.hpp"
#include "Support/PointerDriver.hpp"
#include "Support/WidgetApplication.hpp"

#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <functional>
#include <vector>

namespace platform::ui {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using platform::display::Event;
using platform::display::EventType;

// Begins a session on every left press and keeps what the session and its own
// handlers get.
class DragSource : public QWidget {
public:
    explicit DragSource(std::vector<Event>& tracked) : m_tracked(tracked) { }
    int ownMoves = 0;
    int ownReleases = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        auto& tracked = m_tracked;
        MouseTracking::begin(this, [&tracked](const Event& event) { tracked.push_back(event); });
    }
    void mouseMoveEvent(QMouseEvent*) override { ++ownMoves; }
    void mouseReleaseEvent(QMouseEvent*) override { ++ownReleases; }

private:
    std::vector<Event>& m_tracked;
};

// A window with a drag source and a text field that has the focus.
struct Scene {
    Scene()
    {
        window = Window::make(QRect(60, 40, 300, 200), styleMask::borderless);
        auto* content = new QWidget;
        window->setContentView(content);
        source = new DragSource(tracked);
        source->setParent(content);
        source->setGeometry(0, 0, 200, 200);
        field = new QLineEdit(content);
        field->setGeometry(210, 10, 80, 24);
        window->orderFront(nullptr);
        support::pumpUntil([&] { return window->isVisible(); }, 60s);
        field->setFocus();
    }

    std::vector<EventType> types() const
    {
        std::vector<EventType> seen;
        for (const auto& event : tracked)
            seen.push_back(event.type);
        return seen;
    }

    std::vector<Event> tracked;
    std::shared_ptr<Window> window;
    DragSource* source = nullptr;
    QLineEdit* field = nullptr;
};

class MouseTrackingTest : public support::WidgetTest, protected Scene { };

TEST_F(MouseTrackingTest, TheDragGoesToTheSessionAloneUntilTheUp)
{
    support::PointerDriver pointer(*source);
    pointer.press({10, 10});
    ASSERT_TRUE(MouseTracking::isTracking(source));
    for (int step = 1; step <= 5; ++step)
        pointer.drag({10 + 10 * step, 10 + 5 * step});
    pointer.release({60, 35});
    EXPECT_FALSE(MouseTracking::isTracking(source));
    using enum EventType;
    EXPECT_EQ(types(), (std::vector<EventType> {leftMouseDragged, leftMouseDragged, leftMouseDragged, leftMouseDragged, leftMouseDragged, leftMouseUp}));
    EXPECT_EQ(source->ownMoves, 0);
    EXPECT_EQ(source->ownReleases, 0);
    ASSERT_EQ(tracked.size(), 6u);
    EXPECT_EQ(tracked[2].locationInWindow, (platform::display::ScreenPoint {40, 25}));
    EXPECT_EQ(windowOf(tracked[2]), window.get());
    EXPECT_EQ(tracked.back().clickCount, 1);
    // After the session the widget's own handlers have the pointer again.
    pointer.press({10, 10});
    pointer.drag({12, 12});
    EXPECT_EQ(source->ownMoves, 0) << "a new session began on the press";
    pointer.release({12, 12});
    EXPECT_EQ(tracked.size(), 8u);
}

TEST_F(MouseTrackingTest, KeysPressedDuringTheSessionArriveAfterIt)
{
    support::PointerDriver pointer(*source);
    pointer.press({10, 10});
    pointer.drag({20, 20});
    QTest::keyClick(field, Qt::Key_A);
    QTest::keyClick(field, Qt::Key_B);
    EXPECT_EQ(field->text(), "");
    pointer.drag({30, 30});
    pointer.release({30, 30});
    EXPECT_EQ(field->text(), "ab");
    QTest::keyClick(field, Qt::Key_C);
    EXPECT_EQ(field->text(), "abc");
}

TEST_F(MouseTrackingTest, TheSessionEndsWithAnUpWhenItsWindowOrWidgetGoesOrTheButtonIsUp)
{
    struct Case {
        const char* name;
        std::function<void(Scene&)> interrupt;
    };
    const Case cases[] = {
        {"window hidden", [](Scene& test) { test.window->orderOut(nullptr); }},
        {"widget deleted", [](Scene& test) {
             delete test.source;
             test.source = nullptr;
         }},
        {"button no longer held", [](Scene& test) {
             QMouseEvent move(QEvent::MouseMove, QPointF(40, 40), test.source->mapToGlobal(QPointF(40, 40)), Qt::NoButton, Qt::NoButton, {});
             QCoreApplication::sendEvent(test.source, &move);
         }},
    };
    for (const auto& c : cases) {
        Scene test;
        {
            support::PointerDriver pointer(*test.source);
            pointer.press({10, 10});
            pointer.drag({20, 25});
            QWidget* tracked = test.source;
            c.interrupt(test);
            EXPECT_FALSE(MouseTracking::isTracking(tracked)) << c.name;
            ASSERT_EQ(test.tracked.size(), 2u) << c.name;
            EXPECT_EQ(test.tracked.back().type, EventType::leftMouseUp) << c.name;
            if (test.source)
                QTest::mouseRelease(test.source, Qt::LeftButton, {}, QPoint(20, 25));
            EXPECT_EQ(test.tracked.size(), 2u) << c.name;
        }
    }
}

TEST_F(MouseTrackingTest, TheFinalUpOfAHiddenWindowIsWhereThePointerIs)
{
    support::PointerDriver pointer(*source);
    pointer.press({10, 10});
    pointer.drag({30, 40});
    window->orderOut(nullptr);
    ASSERT_EQ(tracked.size(), 2u);
    EXPECT_EQ(tracked.back().locationInWindow, (platform::display::ScreenPoint {30, 40}));
    EXPECT_EQ(tracked.back().screenLocation, (platform::display::ScreenPoint {90, 80}));
}

TEST_F(MouseTrackingTest, TimersRunDuringASession)
{
    support::PointerDriver pointer(*source);
    pointer.press({10, 10});
    bool fired = false;
    QTimer::singleShot(1ms, [&] { fired = true; });
    EXPECT_TRUE(support::pumpUntil([&] { return fired; }, 60s));
    EXPECT_TRUE(MouseTracking::isTracking(source));
    pointer.release({10, 10});
}

}}
}
