#include "Vistrel/Interaction/Interaction.Manager.View.hpp"
#include "Vistrel/Interaction/VirtualTimers.hpp"

#include "Motari/Animation/Animation.hpp"
#include "Support/EventLoop.hpp"
#include "Support/WidgetApplication.hpp"

#include <QFontMetricsF>

#include <gtest/gtest.h>

#include <chrono>

namespace { namespace TAVRO_TEST_FILE {

using namespace vistrel;
using Kind = KeyboardInteraction::Kind;

const std::string command = "\u2318", option = "\u2325", shift = "\u21E7";

class OverlayViewTest : public support::WidgetTest {
protected:
    OverlayViewTest() : view(petrin::Size {640, 360}, timers) { }

    void type(Kind kind, const std::string& name) { view.addKeyboardInteraction({kind, name}); }
    std::vector<std::string> texts() const
    {
        std::vector<std::string> result;
        for (auto* label : view.keyboardViews())
            result.push_back(label->string());
        return result;
    }
    std::shared_ptr<test::VirtualTimers> timers = std::make_shared<test::VirtualTimers>();
    InteractionView view;
};

TEST_F(OverlayViewTest, LettersTypedTogetherShareOneLabel)
{
    type(Kind::localized, "a");
    timers->advance(0.2);
    type(Kind::localized, "b");
    timers->advance(0.2);
    type(Kind::localized, "c");
    EXPECT_EQ(texts(), std::vector<std::string> {"abc"});
    timers->advance(0.49);
    EXPECT_TRUE(view.keyboardViews().front()->isEnabled());
    timers->advance(0.02);
    EXPECT_FALSE(view.keyboardViews().front()->isEnabled()) << "closed 0.5 s after the c";
    timers->advance(1.47);
    EXPECT_EQ(texts().size(), 1u);
    timers->advance(0.02);
    EXPECT_TRUE(texts().empty()) << "gone 1.5 s later";
}

TEST_F(OverlayViewTest, APauseStartsANewLabelBelowTheOlderOne)
{
    type(Kind::localized, "a");
    timers->advance(0.6);
    type(Kind::localized, "b");
    EXPECT_EQ(texts(), (std::vector<std::string> {"a", "b"}));
    view.layoutSubtreeIfNeeded();
    auto older = view.keyboardViews()[0]->frame();
    auto newer = view.keyboardViews()[1]->frame();
    EXPECT_EQ(newer.origin.y, 20);
    EXPECT_EQ(older.origin.y, newer.origin.y + newer.size.height + 8);
}

TEST_F(OverlayViewTest, HeldModifiersStickUntilAKeyCompletesThem)
{
    type(Kind::modifier, command);
    timers->advance(5);
    ASSERT_EQ(texts(), std::vector<std::string> {command});
    EXPECT_TRUE(view.keyboardViews().front()->isSticky());
    EXPECT_FALSE(view.keyboardViews().front()->hasTimer());

    type(Kind::hotkey, command + "C");
    EXPECT_EQ(texts(), std::vector<std::string> {command + "C"});
    EXPECT_FALSE(view.keyboardViews().front()->isEnabled());
    type(Kind::modifier, "");
    EXPECT_EQ(texts(), std::vector<std::string> {command + "C"}) << "releasing command shows nothing new";
    timers->advance(1.99);
    EXPECT_EQ(texts().size(), 1u);
    timers->advance(0.02);
    EXPECT_TRUE(texts().empty()) << "removed 2 s after the change";
}

TEST_F(OverlayViewTest, ModifierPressAndReleaseAndCombinations)
{
    type(Kind::modifier, command);
    EXPECT_EQ(texts(), std::vector<std::string> {command});
    type(Kind::modifier, "");
    EXPECT_TRUE(texts().empty()) << "released at once";

    type(Kind::modifier, command);
    type(Kind::modifier, option + command);
    EXPECT_EQ(texts(), std::vector<std::string> {option + command});
    type(Kind::modifier, "");

    type(Kind::modifier, shift);
    type(Kind::localized, "A");
    ASSERT_EQ(texts(), std::vector<std::string> {shift + "A"});
    EXPECT_FALSE(view.keyboardViews().front()->isSticky());
    EXPECT_TRUE(view.keyboardViews().front()->isEnabled());
    EXPECT_TRUE(view.keyboardViews().front()->hasTimer());
}

TEST_F(OverlayViewTest, UniversalKeysStartClosedLabelsAndReleaseStickyOnes)
{
    type(Kind::modifier, command);
    auto* sticky = view.keyboardViews().front();
    type(Kind::universal, "F5");
    ASSERT_EQ(texts(), (std::vector<std::string> {command, "F5"}));
    EXPECT_FALSE(view.keyboardViews()[1]->isEnabled());
    EXPECT_FALSE(sticky->isSticky());
    EXPECT_TRUE(sticky->hasTimer()) << "the older sticky label starts its close timer";
}

TEST_F(OverlayViewTest, RemovingTheMiddleLabelRelinksTheChain)
{
    type(Kind::universal, "F1");
    timers->advance(0.3);
    type(Kind::universal, "F2");
    timers->advance(0.3);
    type(Kind::universal, "F3");
    // F2 goes alone: it is removed by its own timeout ahead of the others.
    view.textViewDidTimeout(view.keyboardViews()[1]);
    view.layoutSubtreeIfNeeded();
    ASSERT_EQ(texts(), (std::vector<std::string> {"F1", "F3"}));
    auto oldest = view.keyboardViews()[0]->frame();
    auto newest = view.keyboardViews()[1]->frame();
    EXPECT_EQ(newest.origin.y, 20);
    EXPECT_EQ(oldest.origin.y, newest.maxY() + 8);
}

TEST_F(OverlayViewTest, ClosedLabelsRefuseTextAndUnchangedTextRestartsNothing)
{
    type(Kind::localized, "a");
    auto* label = view.keyboardViews().front();
    timers->advance(0.4);
    label->setString("a");
    timers->advance(0.11);
    EXPECT_FALSE(label->isEnabled()) << "the same text did not restart the close timer";
    testing::internal::CaptureStderr();
    label->setString("ab");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Attempting to modify disabled `KeyboardView`\n");
    EXPECT_EQ(label->string(), "a");
}

TEST_F(OverlayViewTest, LabelsAreSizedByTheirTextAndCentredOnTheArea)
{
    type(Kind::hotkey, command + "C");
    view.layoutSubtreeIfNeeded();
    QFontMetricsF metrics(KeyboardView::font());
    auto frame = view.keyboardViews().front()->frame();
    EXPECT_EQ(frame.size.width, std::ceil(metrics.horizontalAdvance(QString::fromStdString(command + "C"))) + 24);
    EXPECT_EQ(frame.size.height, std::ceil(metrics.height()) + 8);
    EXPECT_DOUBLE_EQ(frame.midX(), 320) << "centred on the area, not on the larger view";
    EXPECT_EQ(frame.origin.y, 20);
}

TEST_F(OverlayViewTest, MarkersAppearNearTheViewAndGoAway)
{
    view.addMouseInteraction({{-20, 100}});
    EXPECT_EQ(view.mouseViews().size(), 1u) << "20 points outside";
    view.addMouseInteraction({{-30, 100}});
    EXPECT_EQ(view.mouseViews().size(), 1u) << "30 points outside";

    auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(support::EventLoop::pumpUntil(
        [&] { return std::chrono::steady_clock::now() - started >= std::chrono::milliseconds(300); }, std::chrono::seconds(60)));
    view.addMouseInteraction({{300, 200}});
    EXPECT_EQ(view.mouseViews().size(), 2u) << "two independent markers";
    ASSERT_TRUE(support::EventLoop::pumpUntil([&] { return view.mouseViews().size() == 1; }, std::chrono::seconds(60)));
    EXPECT_GT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(700));
    // The marker that goes first is the older one; the later one keeps its own time.
    auto kept = view.frameOf(*view.mouseViews().front());
    EXPECT_NEAR(kept.midX(), 300, 1);
    EXPECT_NEAR(kept.midY(), 200, 1);
    ASSERT_TRUE(support::EventLoop::pumpUntil([&] { return view.mouseViews().empty(); }, std::chrono::seconds(60)));
}

TEST_F(OverlayViewTest, AViewGoneWhileMarkersAnimateLeavesNoAnimationBehind)
{
    // Gone while the marker appears, and while it disappears: a running animation
    // keeps itself alive until it stops, and one whose view is gone never would.
    for (bool disappearing : {false, true}) {
        SCOPED_TRACE(disappearing ? "disappearing" : "appearing");
        std::vector<std::weak_ptr<motari::Animation>> animations;
        {
            InteractionView gone({640, 360}, timers);
            gone.addMouseInteraction({{100, 100}});
            if (disappearing) {
                // The appearing animation ends and the disappearing one starts.
                ASSERT_TRUE(support::EventLoop::pumpUntil(
                    [&] {
                        auto running = gone.markerAnimations();
                        return running.size() == 1 && running.front()->state() == motari::Animation::State::running
                            && gone.frameOf(*gone.mouseViews().front()).size.width < MouseView::side;
                    }, std::chrono::seconds(60)));
            }
            for (auto& animation : gone.markerAnimations())
                animations.push_back(animation);
            ASSERT_FALSE(animations.empty());
        }
        for (auto& animation : animations)
            EXPECT_TRUE(animation.expired());
    }
}

TEST_F(OverlayViewTest, AMarkerMidAnimationIsCentredOnTheClick)
{
    view.addMouseInteraction({{100.4, 99.5}});
    ASSERT_TRUE(support::EventLoop::pumpUntil(
        [&] {
            auto markers = view.mouseViews();
            return !markers.empty() && view.frameOf(*markers.front()).size.width >= 54;
        }, std::chrono::seconds(60)));
    auto frame = view.frameOf(*view.mouseViews().front());
    EXPECT_NEAR(frame.midX(), 100, 1);
    EXPECT_NEAR(frame.midY(), 100, 1);
    // The animation ends before the view goes.
    EXPECT_TRUE(support::EventLoop::pumpUntil([&] { return view.mouseViews().empty(); }, std::chrono::seconds(60)));
}

}}
