#include "Motari/Motari.hpp"

#include "Support/WidgetApplication.hpp"

#include <QWidget>

#include "Support/OutputCapture.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using motari::Animation;
using motari::AnimationGroup;
using motari::Layer;
using motari::Transform3D;
using motari::ViewAnimation;
using State = Animation::State;

bool pump(const std::function<bool()>& condition) { return support::EventLoop::pumpUntil(condition, 60s); }

class ViewAnimationGroupTest : public support::WidgetTest {
protected:
    void SetUp() override
    {
        parent.resize(400, 300);
        for (int i = 0; i < 3; ++i) {
            views.push_back(new QWidget(&parent));
            views.back()->setGeometry(10 * i, 0, 40, 30);
        }
        parent.show();
    }

    QWidget parent;
    std::vector<QWidget*> views;
};

TEST_F(ViewAnimationGroupTest, FadeInAnimatesFromTheCurrentValueAndSetsTheModelAtStart)
{
    motari::setAlphaValue(*views[0], 0.2);
    auto const group = motari::motari(views[0]).group();
    group->fadeIn().duration(10).start();
    auto const& member = dynamic_cast<ViewAnimation&>(*group->animations().front());
    EXPECT_EQ(std::get<double>(*member.primitive().fromValue), 0.2);
    EXPECT_EQ(std::get<double>(*member.primitive().toValue), 1.0);
    EXPECT_EQ(motari::alphaValue(*views[0]), 1) << "the model value is set when the animation starts";
    group->cancel();
    group->animations().front()->cancel();
}

TEST_F(ViewAnimationGroupTest, FadeWithoutAnEndValueChangesNoModel)
{
    motari::setAlphaValue(*views[0], 0.7);
    auto const group = motari::motari(views[0]).group();
    group->fade(0.5, std::nullopt).duration(0.05).start();
    auto const& member = dynamic_cast<ViewAnimation&>(*group->animations().front());
    EXPECT_EQ(std::get<double>(*member.primitive().fromValue), 0.5);
    EXPECT_EQ(std::get<double>(*member.primitive().toValue), 0.7);
    ASSERT_TRUE(pump([&] { return group->state() == State::finished; }));
    EXPECT_EQ(motari::alphaValue(*views[0]), 0.7);
}

TEST_F(ViewAnimationGroupTest, ScaleSetsTheSublayerTransformWithAZeroDepthFactor)
{
    auto const group = motari::motari(views[0]).group();
    group->scale(std::nullopt, 1.0).duration(10).start();
    EXPECT_EQ(Layer::of(views[0])->sublayerTransform(), Transform3D::scale(1, 1, 0));
    group->animations().front()->cancel();
    EXPECT_EQ(group->state(), State::cancelled);
}

TEST_F(ViewAnimationGroupTest, MoveAndResizeSetTheFrameAndTheWidgetEndsThere)
{
    auto const group = motari::motari(views[1]).group();
    group->move(std::nullopt, petrin::Point {100, 120}).resize(std::nullopt, petrin::Size {20, 10}).duration(0.05).start();
    EXPECT_EQ(motari::frame(*views[1]), petrin::Rect::make(100, 120, 20, 10));
    ASSERT_TRUE(pump([&] { return group->state() == State::finished; }));
    EXPECT_EQ(views[1]->geometry(), QRect(100, 120, 20, 10));
}

TEST_F(ViewAnimationGroupTest, MoveAlongOneAxis)
{
    auto const group = motari::motari(views[2]).group();
    group->moveX(std::nullopt, 7.0).moveY(std::nullopt, 9.0).duration(0.02).start();
    ASSERT_TRUE(pump([&] { return group->state() == State::finished; }));
    EXPECT_EQ(views[2]->pos(), QPoint(7, 9));
    EXPECT_EQ(views[2]->size(), QSize(40, 30));
}

TEST_F(ViewAnimationGroupTest, CrossfadeOfThreeFadesFinishesOnceAfterItsSpan)
{
    std::vector<std::shared_ptr<Animation>> fades;
    for (QWidget* view : views) {
        auto fade = ViewAnimation::make(view, motari::LayerAnimation::Property::opacity(), std::nullopt, 0.0);
        fade->sync([](QWidget& faded) { motari::setAlphaValue(faded, 0); });
        fades.push_back(fade);
    }
    auto const group = AnimationGroup::make(fades);
    group->crossfade(0.15, 0.1125);
    EXPECT_DOUBLE_EQ(group->measure(), 0.225);
    int finishes = 0;
    std::chrono::steady_clock::time_point finishedAt;
    group->on(Animation::Event::didStop, [&] {
        ++finishes;
        finishedAt = std::chrono::steady_clock::now();
    });
    auto const startedAt = std::chrono::steady_clock::now();
    group->start();
    double const expected[] = {0, 0.0375, 0.075};
    for (std::size_t i = 0; i < fades.size(); ++i) {
        EXPECT_NEAR(*fades[i]->timing().locked().delay, expected[i], 1e-12);
        EXPECT_EQ(fades[i]->timing().locked().duration, 0.15);
    }
    ASSERT_TRUE(pump([&] { return finishes > 0; }));
    EXPECT_EQ(group->state(), State::finished);
    EXPECT_GE(finishedAt - startedAt, 200ms) << "about 0.225 s";
    EXPECT_FALSE(support::EventLoop::pumpUntil([&] { return finishes > 1; }, 50ms));
    for (QWidget* view : views)
        EXPECT_EQ(motari::alphaValue(*view), 0);
}

TEST_F(ViewAnimationGroupTest, BlockForTheLastViewAnimation)
{
    auto const group = motari::motari(views[0]).group();
    group->fadeIn().move(std::nullopt, petrin::Point {1, 1});
    int calls = 0;
    *group + std::function<void(ViewAnimation&)>([&calls](ViewAnimation& last) {
        ++calls;
        EXPECT_EQ(last.primitive().keyPath, "position");
    });
    EXPECT_EQ(calls, 1);
}

TEST_F(ViewAnimationGroupTest, OperationsOnAStartedGroupAreIgnored)
{
    auto const group = motari::motari(views[0]).group();
    group->start();
    support::OutputCapture capture;
    group->fadeIn();
    EXPECT_EQ(capture.finish(), "Animation cannot be modified after it has been started.\n");
    EXPECT_TRUE(group->animations().empty());
    group->cancel();
}

}}
