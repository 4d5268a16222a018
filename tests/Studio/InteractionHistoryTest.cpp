#include "FakeSource.hpp"

#include "Studio/Media/Image.hpp"
#include "Studio/Studio/Composition.hpp"
#include "Studio/Studio/Track.hpp"
#include "Studio/UI/Action/InteractionHistory.hpp"
#include "Studio/UI/Action/TimelineInteraction.hpp"
#include "Studio/UI/View/Timeline/TimelineView.hpp"

#include "Platform/UI/MenuItem.hpp"
#include "Platform/UI/Window.hpp"

#include "Support/WidgetApplication.hpp"

#include <QUndoStack>

namespace studio {
namespace { namespace TAVRO_TEST_FILE {

using platform::ui::MenuItem;
using platform::ui::Window;

// A number that can be captured and put back, counting what is asked of it.
class Counter : public Snapshotable, public std::enable_shared_from_this<Counter> {
public:
    class Capture : public Snapshot {
    public:
        Capture(std::shared_ptr<Counter> counter) : m_counter(std::move(counter)), m_value(m_counter->value) { }
        bool isMutable() const override { return m_counter->value != m_value; }
        void restore() override
        {
            ++m_counter->restores;
            m_counter->value = m_value;
        }

    private:
        std::shared_ptr<Counter> m_counter;
        int m_value;
    };

    std::shared_ptr<Snapshot> snapshot() override
    {
        ++snapshots;
        return std::make_shared<Capture>(shared_from_this());
    }

    int value = 0;
    int snapshots = 0;
    int restores = 0;
};

class InteractionHistoryTest : public support::WidgetTest { };

TEST_F(InteractionHistoryTest, RecordsOnlyEditsThatChangeTheTarget)
{
    QUndoStack stack;
    InteractionHistory history(&stack);
    auto counter = std::make_shared<Counter>();
    struct Case {
        const char* name;
        int to;
        int steps;
    };
    for (const auto& c : {Case {"no change", 0, 0}, Case {"a change", 3, 1}, Case {"the same value again", 3, 1}, Case {"another change", 5, 2}}) {
        SCOPED_TRACE(c.name);
        const auto result = history.snapshot(counter, QString("Trim"), [&] {
            counter->value = c.to;
            return c.to * 10;
        });
        EXPECT_EQ(result, c.to * 10);
        EXPECT_EQ(stack.count(), c.steps);
    }
    EXPECT_EQ(stack.undoText(), "Trim");
    // The push itself restores nothing: the edit has already run.
    EXPECT_EQ(counter->restores, 0);
    stack.undo();
    EXPECT_EQ(counter->value, 3);
    stack.undo();
    EXPECT_EQ(counter->value, 0);
    stack.redo();
    EXPECT_EQ(counter->value, 3);
    stack.redo();
    EXPECT_EQ(counter->value, 5);
    EXPECT_FALSE(stack.canRedo());

    // A step without a name.
    history.snapshot(counter, std::nullopt, [&] { counter->value = 6; });
    EXPECT_EQ(stack.count(), 3);
    EXPECT_EQ(stack.undoText(), "");
}

TEST_F(InteractionHistoryTest, RunsTheEditUnrecordedWithoutAStack)
{
    auto counter = std::make_shared<Counter>();
    // Neither a stack nor an interaction.
    InteractionHistory lone;
    EXPECT_EQ(lone.snapshot(counter, QString("Cut"), [&] { return ++counter->value; }), 1);
    // An interaction whose timeline is in no window.
    auto history = std::make_shared<InteractionHistory>();
    TimelineView timeline;
    auto interaction = TimelineInteraction::make(&timeline, history);
    EXPECT_EQ(history->interaction(), interaction);
    EXPECT_EQ(history->undoStack(), nullptr);
    EXPECT_TRUE(history->snapshot(counter, QString("Cut"), [&] { return ++counter->value == 2; }));
    EXPECT_EQ(counter->value, 2);
    EXPECT_EQ(counter->snapshots, 0);
}

TEST_F(InteractionHistoryTest, GoesToTheWindowOfTheTimeline)
{
    auto window = Window::make(QRect(40, 40, 300, 200), platform::ui::styleMask::titled);
    auto* content = new QWidget;
    window->setContentView(content);
    auto* timeline = new TimelineView(content);
    auto history = std::make_shared<InteractionHistory>();
    auto interaction = TimelineInteraction::make(timeline, history);
    ASSERT_EQ(history->undoStack(), window->undoStack());

    auto track = Track::make(Image::make(studioTest::picture(32, 24), 4));
    auto composition = Composition::make(std::nullopt, std::nullopt, Composition::Tracks {track});
    const auto before = composition->snapshot();
    MenuItem undo("Undo", "undo:");
    window->validate(&undo);
    const auto title = undo.text();

    // Splitting at the end changes nothing: no step, the same title.
    history->snapshot(composition, QString("Cut"), [&] { composition->split(track, 4); });
    window->validate(&undo);
    EXPECT_EQ(undo.text(), title);
    EXPECT_EQ(window->undoStack()->count(), 0);

    EXPECT_TRUE(history->snapshot(composition, QString("Cut"), [&] {
        composition->split(track, 1.5);
        return true;
    }));
    ASSERT_EQ(composition->tracks().size(), 2u);
    const auto after = composition->snapshot();
    window->validate(&undo);
    EXPECT_EQ(undo.text(), "Undo Cut");
    EXPECT_EQ(window->undoStack()->count(), 1);

    window->undoStack()->undo();
    EXPECT_FALSE(before->isMutable());
    EXPECT_EQ(composition->tracks().size(), 1u);
    window->undoStack()->redo();
    EXPECT_FALSE(after->isMutable());
    EXPECT_EQ(composition->tracks().size(), 2u);
    window->undoStack()->undo();
    EXPECT_FALSE(before->isMutable());
    EXPECT_EQ(window->undoStack()->count(), 1);

    // The history of a replaced interaction no longer reaches the window.
    interaction->setHistory(nullptr);
    EXPECT_EQ(history->interaction(), nullptr);
    EXPECT_EQ(history->undoStack(), nullptr);
}

TEST_F(InteractionHistoryTest, ADragIsOneStepFromItsBeginToItsCommit)
{
    QUndoStack stack;
    InteractionHistory history(&stack);
    auto counter = std::make_shared<Counter>();
    auto step = history.begin(counter, QString("Position"));
    for (int value : {1, 2, 3})
        counter->value = value;
    EXPECT_EQ(stack.count(), 0);
    step.commit();
    step.commit();
    EXPECT_EQ(stack.count(), 1);
    EXPECT_EQ(stack.undoText(), "Position");
    stack.undo();
    EXPECT_EQ(counter->value, 0);
    stack.redo();
    EXPECT_EQ(counter->value, 3);

    // A drag that ends where it began leaves nothing.
    auto still = history.begin(counter, QString("Position"));
    counter->value = 9;
    counter->value = 3;
    still.commit();
    EXPECT_EQ(stack.count(), 1);
}

}}
}
