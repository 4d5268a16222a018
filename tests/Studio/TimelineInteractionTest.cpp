#include "Studio/UI/Action/CropTimelineAction.hpp"
#include "Studio/UI/Action/CutTimelineAction.hpp"
#include "Studio/UI/Action/DuplicateTimelineAction.hpp"
#include "Studio/UI/Action/InteractionHistory.hpp"
#include "Studio/UI/Action/PositionTimelineAction.hpp"
#include "Studio/UI/Action/RemoveTimelineAction.hpp"
#include "Studio/UI/Action/SeekTimelineAction.hpp"
#include "Studio/UI/Action/SelectTimelineAction.hpp"
#include "Studio/UI/Action/TimelineInteraction.hpp"
#include "Studio/UI/View/Timeline/TimelineView.hpp"
#include "Studio/UI/Action/TrimTimelineAction.hpp"

#include "Support/WidgetApplication.hpp"

#include <QImage>

#include <string>

namespace studio {
namespace { namespace TAVRO_TEST_FILE {

using platform::display::EventType;
using platform::display::eventMask;
using platform::ui::Cursor;

class TimelineInteractionTest : public support::WidgetTest { };

// The fixed actions by name, in the order events are offered to them.
std::vector<std::pair<std::string, std::shared_ptr<TimelineAction>>> named(const TimelineInteraction& interaction)
{
    return {{"seek", interaction.seek()}, {"select", interaction.select()}, {"position", interaction.position()}, {"trim", interaction.trim()},
        {"cut", interaction.cut()}, {"crop", interaction.crop()}, {"remove", interaction.remove()}, {"duplicate", interaction.duplicate()}};
}

TEST_F(TimelineInteractionTest, StartsWithEightActionsAndSelectKey)
{
    auto history = std::make_shared<InteractionHistory>();
    auto interaction = TimelineInteraction::make(nullptr, history);
    EXPECT_EQ(history->interaction(), interaction);
    const auto actions = named(*interaction);
    ASSERT_EQ(interaction->actions().size(), 8u);
    const std::vector<platform::display::EventMask> masks {0x44, 0x22, 0x40, 0x40, 0x22, 0x400, 0x400, 0x400};
    for (std::size_t index = 0; index < actions.size(); ++index) {
        const auto& [name, action] = actions[index];
        SCOPED_TRACE(name);
        EXPECT_EQ(interaction->actions()[index], action);
        EXPECT_EQ(action->gestures(), masks[index]);
        EXPECT_EQ(action->isKey(), name == "select");
        EXPECT_EQ(action->base(), interaction);
        EXPECT_EQ(action->history(), history);
        EXPECT_FALSE(action->isPerformable());
        EXPECT_FALSE(action->cursor());
    }
    EXPECT_EQ(interaction->keyAction(), interaction->select());
    EXPECT_FALSE(interaction->allowsEmptyComposition());
    EXPECT_FALSE(interaction->cursor());
}

TEST_F(TimelineInteractionTest, OffersEachEventTypeToTheActionsListeningForIt)
{
    auto interaction = TimelineInteraction::make(nullptr, nullptr);
    struct Case {
        EventType type;
        std::vector<std::string> actions;
    };
    for (const auto& c : {Case {EventType::mouseMoved, {"select", "cut"}}, Case {EventType::keyDown, {"crop", "remove", "duplicate"}},
             Case {EventType::leftMouseDragged, {"seek", "position", "trim"}}, Case {EventType::leftMouseDown, {"select", "cut"}},
             Case {EventType::leftMouseUp, {"seek"}}, Case {EventType::rightMouseDown, {}}}) {
        SCOPED_TRACE(int(c.type));
        std::vector<std::string> offered;
        for (const auto& [name, action] : named(*interaction))
            if (action->gestures() & eventMask(c.type))
                offered.push_back(name);
        EXPECT_EQ(offered, c.actions);
    }
}

TEST_F(TimelineInteractionTest, KeyActionsLetTheirCompatibleActionsWork)
{
    auto interaction = TimelineInteraction::make(nullptr, nullptr);
    // Which of seek, select, position, trim, cut, crop, remove and duplicate each key action lets act.
    auto conforms = [](const std::shared_ptr<TimelineAction>& action) {
        const auto* a = action.get();
        std::string result;
        result += dynamic_cast<const SeekCompatibleAction*>(a) ? "S" : "-";
        result += dynamic_cast<const SelectCompatibleAction*>(a) ? "s" : "-";
        result += dynamic_cast<const PositionCompatibleAction*>(a) ? "P" : "-";
        result += dynamic_cast<const TrimCompatibleAction*>(a) ? "T" : "-";
        result += dynamic_cast<const CutCompatibleAction*>(a) ? "C" : "-";
        result += dynamic_cast<const CropCompatibleAction*>(a) ? "c" : "-";
        result += dynamic_cast<const RemoveCompatibleAction*>(a) ? "R" : "-";
        result += dynamic_cast<const DuplicateCompatibleAction*>(a) ? "D" : "-";
        return result;
    };
    const std::vector<std::string> expected {"--------", "S-PT--RD", "Ss----RD", "Ss------", "S-------", "S-------", "--------", "--------"};
    const auto actions = named(*interaction);
    for (std::size_t index = 0; index < actions.size(); ++index)
        EXPECT_EQ(conforms(actions[index].second), expected[index]) << actions[index].first;
    EXPECT_EQ(interaction->select()->seekCompatibility(), SeekCompatibility {1});
    EXPECT_EQ(interaction->select()->duplicateCompatibility().rawValue, 1u);
    EXPECT_EQ(interaction->position()->selectCompatibility().rawValue, 1u);
    EXPECT_EQ(interaction->crop()->seekCompatibility().rawValue, 1u);
}

// Writes what happens to it into a shared log.
class RecordingAction : public TimelineAction {
public:
    RecordingAction(std::string name, std::vector<std::string>& log) : m_name(std::move(name)), m_log(log)
    {
        m_subscription = bindle::autodispose(isKeySignal().observeValues([this](bool isKey) { m_log.push_back(m_name + (isKey ? " key" : " not key")); }));
    }
    void didBecomeKey() override { m_log.push_back(m_name + " became key"); }
    void didResignKey() override { m_log.push_back(m_name + " resigned key"); }
    // Open for the test: whether it may act beside the key action.
    bool mayActBesideASeekCompatibleKey() const { return isAllowedToAct<SeekCompatibleAction>(); }

private:
    std::string m_name;
    std::vector<std::string>& m_log;
    bindle::AutodisposablePtr m_subscription;
};

TEST_F(TimelineInteractionTest, ChangesTheKeyActionInOneOrder)
{
    std::vector<std::string> log;
    auto interaction = TimelineInteraction::make(nullptr, nullptr);
    auto a = std::make_shared<RecordingAction>("a", log);
    auto b = std::make_shared<RecordingAction>("b", log);
    auto subscription = bindle::autodispose(interaction->keyActionSignal().observeValues([&](const std::shared_ptr<TimelineAction>& action) {
        log.push_back(action == a ? "sent a" : action == b ? "sent b" : action ? "sent another" : "sent none");
    }));
    interaction->setActions({a, b});
    EXPECT_EQ(interaction->select()->base(), nullptr);
    EXPECT_EQ(a->base(), interaction);
    interaction->setKeyAction(a);
    log.clear();

    // The key action again: nothing.
    a->setKey(true);
    EXPECT_EQ(log, std::vector<std::string> {"a key"});
    log.clear();
    interaction->setKeyAction(a);
    EXPECT_TRUE(log.empty());

    b->setKey(true);
    EXPECT_EQ(log, (std::vector<std::string> {"a not key", "a resigned key", "b key", "b became key", "sent b", "b key"}));
    EXPECT_TRUE(b->isKey());
    EXPECT_FALSE(a->isKey());
    log.clear();

    // Not key, told not to be: only the flag is sent.
    a->setKey(false);
    EXPECT_EQ(log, std::vector<std::string> {"a not key"});
    EXPECT_EQ(interaction->keyAction(), b);
    log.clear();

    b->setKey(false);
    EXPECT_EQ(interaction->keyAction(), nullptr);
    EXPECT_EQ(log, (std::vector<std::string> {"b not key", "b resigned key", "sent none", "b not key"}));

    // Without an interaction, nothing at all.
    log.clear();
    auto lone = std::make_shared<RecordingAction>("lone", log);
    lone->setKey(true);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(lone->isKey());
}

TEST_F(TimelineInteractionTest, LetsAnActionActWhenKeyOrBesideACompatibleKey)
{
    std::vector<std::string> log;
    auto interaction = TimelineInteraction::make(nullptr, nullptr);
    auto action = std::make_shared<RecordingAction>("action", log);
    EXPECT_FALSE(action->mayActBesideASeekCompatibleKey());
    interaction->setActions({interaction->seek(), interaction->select(), interaction->cut(), interaction->remove(), action});
    struct Case {
        const char* name;
        std::shared_ptr<TimelineAction> key;
        bool allowed;
    };
    for (const auto& c : {Case {"select key", interaction->select(), true}, Case {"cut key", interaction->cut(), true},
             Case {"remove key", interaction->remove(), false}, Case {"no key", nullptr, false}, Case {"itself key", action, true}}) {
        SCOPED_TRACE(c.name);
        interaction->setKeyAction(c.key);
        EXPECT_EQ(action->mayActBesideASeekCompatibleKey(), c.allowed);
    }
}

TEST_F(TimelineInteractionTest, ShowsTheCursorSentLast)
{
    auto interaction = TimelineInteraction::make(nullptr, nullptr);
    std::vector<std::optional<Cursor>> sent;
    auto subscription = bindle::autodispose(interaction->cursorSignal().observeValues([&](const std::optional<Cursor>& cursor) { sent.push_back(cursor); }));
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    const Cursor image(picture, QPoint(4, 4));
    const Cursor sameImage(picture, QPoint(4, 4));

    interaction->trim()->setCursor(image);
    interaction->cut()->setCursor(Cursor::crosshair());
    EXPECT_EQ(interaction->cursor(), Cursor::crosshair());
    // A copy of the same cursor is no change; an image cursor made again is another one.
    interaction->trim()->setCursor(Cursor(image));
    EXPECT_EQ(sent.size(), 2u);
    interaction->trim()->setCursor(sameImage);
    EXPECT_EQ(interaction->cursor(), sameImage);
    interaction->cut()->setCursor(std::nullopt);
    EXPECT_EQ(interaction->cursor(), std::nullopt);
    EXPECT_EQ(sent, (std::vector<std::optional<Cursor>> {image, Cursor::crosshair(), sameImage, std::nullopt}));

    // Replaced actions no longer reach the interaction.
    interaction->setActions({interaction->seek()});
    interaction->cut()->setCursor(Cursor::arrow());
    EXPECT_EQ(interaction->cursor(), std::nullopt);
}

TEST_F(TimelineInteractionTest, ActionsArePerformableWhileTheTimelineLives)
{
    auto timeline = std::make_unique<TimelineView>();
    auto interaction = TimelineInteraction::make(nullptr, nullptr);
    std::vector<bool> sent;
    auto subscription = bindle::autodispose(interaction->seek()->isPerformableSignal().observeValues([&](bool value) { sent.push_back(value); }));
    interaction->setTimeline(timeline.get());
    for (const auto& [name, action] : named(*interaction)) {
        // Removing and duplicating also need a selection.
        const bool needsSelection = action == interaction->remove() || action == interaction->duplicate();
        EXPECT_EQ(action->isPerformable(), !needsSelection) << name;
        EXPECT_EQ(action->timeline(), timeline.get()) << name;
    }
    interaction->seek()->synchronizePerformability();
    timeline.reset();
    for (const auto& [name, action] : named(*interaction)) {
        EXPECT_FALSE(action->isPerformable()) << name;
        EXPECT_EQ(action->timeline(), nullptr) << name;
    }
    EXPECT_EQ(sent, (std::vector<bool> {true, false}));
    EXPECT_EQ(interaction->timeline(), nullptr);
}

}}
}
