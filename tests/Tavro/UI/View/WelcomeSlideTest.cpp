#include "Motari/Animation/AnimationGroup.hpp"
#include "Motari/Animation/LayerAnimation.hpp"
#include "Motari/Extension/View.hpp"
#include "Motari/Extension/ViewAnimationGroup.hpp"
#include "Support/WidgetApplication.hpp"
#include "Tavro/UI/View/Welcome/View.Welcome.Demo.hpp"
#include "Tavro/UI/View/Welcome/View.Welcome.Slide.hpp"

#include <gtest/gtest.h>

#include <utility>
#include <variant>

namespace tavro {
namespace { namespace TAVRO_TEST_FILE {

using Direction = WelcomeSlideView::AnimationDirection;

TEST(WelcomeDirection, BackwardsIsLeftAndEverythingElseRight)
{
    struct Case {
        std::optional<std::size_t> from;
        std::optional<std::size_t> to;
        Direction::Case expected;
    };
    Case const cases[] = {
        { std::nullopt, 0, Direction::right },
        { 0, 1, Direction::right },
        { 1, 0, Direction::left },
        { 1, 1, Direction::right },
        { 2, std::nullopt, Direction::right },
    };
    for (const auto& entry : cases)
        EXPECT_EQ(Direction(entry.from, entry.to).rawCase(), entry.expected);
    EXPECT_EQ(Direction(Direction::left).value(), -1);
    EXPECT_EQ(Direction(Direction::right).value(), 1);
}

// A slide of three items, the last one static.
class ThreeItemSlide : public WelcomeSlideView {
public:
    ThreeItemSlide()
    {
        resize(400, 300);
        for (int index = 0; index < 3; ++index) {
            auto* item = new QWidget(this);
            item->setGeometry(20 + 10 * index, 40 * index, 50, 20);
            items.push_back(item);
        }
    }
    std::vector<QWidget*> animatableViews() const override { return items; }
    std::vector<QWidget*> staticViews() const override { return { items.back() }; }
    std::vector<QWidget*> items;
};

class WelcomeSlideAnimation : public support::WidgetTest { };

TEST_F(WelcomeSlideAnimation, ItemsFollowEachOtherInACrossfadeOfTheirOwnGroups)
{
    ThreeItemSlide slide;
    auto show = slide.showAnimation(Direction::right);
    ASSERT_EQ(show->animations().size(), 3u);
    ASSERT_TRUE(show->synchronization());
    auto crossfade = std::get_if<motari::AnimationGroup::Crossfade>(&*show->synchronization());
    ASSERT_TRUE(crossfade);
    EXPECT_DOUBLE_EQ(crossfade->duration, 0.15);
    EXPECT_DOUBLE_EQ(crossfade->overlap, 0.1125);
    EXPECT_NEAR(show->duration(), 0.15 * 3 - 0.1125 * 2, 1e-9);
    for (std::size_t index = 0; index < 3; ++index) {
        auto item = std::dynamic_pointer_cast<motari::ViewAnimationGroup>(show->animations()[index]);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->view(), slide.items[index]);
        EXPECT_EQ(item->animations().size(), 2u) << "a fade and a move";
        EXPECT_EQ(motari::alphaValue(*slide.items[index]), 0) << "transparent until its fade";
    }
    EXPECT_EQ(show->state(), motari::Animation::State::ready) << "built, not started";

    auto left = slide.showAnimation(Direction::left);
    ASSERT_EQ(left->animations().size(), 3u);
    EXPECT_EQ(std::dynamic_pointer_cast<motari::ViewAnimationGroup>(left->animations().front())->view(), slide.items.back());

    ThreeItemSlide other;
    auto hide = other.hideAnimation(std::nullopt);
    ASSERT_EQ(hide->animations().size(), 3u);
    EXPECT_EQ(motari::alphaValue(*other.items.front()), 1) << "hiding changes no alpha beforehand";
}

// The x move of an item's group: its start and end.
std::pair<double, double> moveOf(const std::shared_ptr<motari::Animation>& member)
{
    auto item = std::dynamic_pointer_cast<motari::ViewAnimationGroup>(member);
    for (const auto& part : item->animations()) {
        auto const& primitive = std::dynamic_pointer_cast<motari::LayerAnimation>(part)->primitive();
        if (primitive.keyPath == "position.x")
            return { std::get<double>(*primitive.fromValue), std::get<double>(*primitive.toValue) };
    }
    return { -1, -1 };
}

TEST_F(WelcomeSlideAnimation, AStaticItemMovesAThirdAsFar)
{
    ThreeItemSlide slide;
    auto show = slide.showAnimation(std::nullopt);
    EXPECT_EQ(moveOf(show->animations()[0]), std::make_pair(120.0, 20.0));
    auto [from, to] = moveOf(show->animations()[2]);
    EXPECT_NEAR(from, 40 + 100.0 / 3, 1e-9);
    EXPECT_EQ(to, 40);
    auto hide = slide.hideAnimation(Direction::left);
    auto [leftFrom, leftTo] = moveOf(hide->animations()[0]);
    EXPECT_EQ(leftFrom, 40) << "the static item first, going left";
    EXPECT_NEAR(leftTo, 40 + 100.0 / 3, 1e-9);
}

TEST(WelcomeDemoOffsets, PicturesShiftAgainstThePointerWithinTheirOverhang)
{
    QRectF bounds(0, 0, 400, 300);
    struct Case {
        const char* name;
        double mouseX;
        DemoOffsets expected;
    };
    Case const cases[] = {
        { "centre", 200, { 0, 0, 0 } },
        { "dx 50", 250, { -3, -1, -1 } },
        { "dx -50", 150, { 3, 1, 1 } },
        { "far right", 100000, { -(1000 - 400) / 2.0, -(600 - 400) / 2.0, -50 } },
        { "far left", -100000, { (1000 - 400) / 2.0, (600 - 400) / 2.0, 50 } },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(demoOffsets(entry.mouseX, bounds, 1000, 600), entry.expected);
    }
}

}}
}
