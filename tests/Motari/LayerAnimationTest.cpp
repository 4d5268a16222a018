#include "Motari/Motari.hpp"

#include "Support/WidgetApplication.hpp"

#include <QGraphicsOpacityEffect>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <regex>

namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using motari::Animation;
using motari::Layer;
using motari::LayerAnimation;
using motari::Transform3D;
using motari::ViewAnimation;
using State = Animation::State;
using Property = LayerAnimation::Property;

double number(const std::optional<motari::LayerValue>& value)
{
    return value ? std::get<double>(*value) : -1;
}

bool pump(const std::function<bool()>& condition) { return support::EventLoop::pumpUntil(condition, 60s); }

class LayerAnimationTest : public support::WidgetTest {
protected:
    void SetUp() override
    {
        parent.resize(400, 300);
        view = new QWidget(&parent);
        view->setGeometry(10, 20, 100, 50);
        parent.show();
    }

    QWidget parent;
    QWidget* view = nullptr;
};

TEST_F(LayerAnimationTest, FillsStartEndDurationAndEasingFromTheLayerAtStart)
{
    auto const layer = Layer::make();
    layer->setOpacity(0.3);
    auto const animation = LayerAnimation::make(layer, Property::opacity());
    EXPECT_FALSE(animation->primitive().fromValue);
    animation->start();
    EXPECT_EQ(number(animation->primitive().fromValue), 0.3);
    EXPECT_EQ(number(animation->primitive().toValue), 0.3);
    EXPECT_EQ(animation->primitive().duration, 0.25);
    EXPECT_EQ(animation->primitive().timingFunction, motari::TimingFunction::easeOut());
    EXPECT_TRUE(animation->hasDelegate());
    EXPECT_NE(layer->animation("opacity"), nullptr);
    animation->cancel();
}

TEST_F(LayerAnimationTest, ADurationLockedByAGroupWins)
{
    auto const layer = Layer::make();
    auto const animation = LayerAnimation::make(layer, Property::opacity(), 0.0, 1.0);
    animation->duration(1);
    auto const group = motari::AnimationGroup::make({animation});
    group->crossfade(0.15, 0).start();
    EXPECT_EQ(animation->primitive().duration, 0.15);
    ASSERT_TRUE(pump([&] { return animation->state() == State::finished; }));
    EXPECT_EQ(group->state(), State::finished);
}

TEST_F(LayerAnimationTest, ANaturalEndFinishesAndTheWidgetShowsTheModel)
{
    auto const layer = Layer::attach(view);
    layer->setOpacity(0.8);
    auto const animation = LayerAnimation::make(layer, Property::position(), petrin::Point {0, 0}, petrin::Point {90, 90});
    animation->duration(0.05).easing(motari::TimingFunction::linear()).start();
    ASSERT_TRUE(pump([&] { return view->pos() != QPoint(10, 20); })) << "the widget moves while the animation runs";
    ASSERT_TRUE(pump([&] { return animation->state() == State::finished; }));
    EXPECT_EQ(view->pos(), QPoint(10, 20)) << "the model value once the animation is removed";
    EXPECT_EQ(layer->animation("position"), nullptr);
    EXPECT_FALSE(animation->hasDelegate());
    auto const* effect = dynamic_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_DOUBLE_EQ(effect->opacity(), 0.8);
}

TEST_F(LayerAnimationTest, AnEarlyRemovalCancels)
{
    auto const layer = Layer::make();
    auto const animation = LayerAnimation::make(layer, Property::opacity(), 0.0, 1.0);
    animation->duration(10).start();
    layer->removeAnimation("opacity");
    EXPECT_EQ(animation->state(), State::running) << "the report comes later, on the main queue";
    ASSERT_TRUE(pump([&] { return animation->state() == State::cancelled; }));
}

TEST_F(LayerAnimationTest, ASecondAnimationOfTheSameKeyReplacesTheFirst)
{
    auto const layer = Layer::make();
    auto const first = LayerAnimation::make(layer, Property::opacity(), 0.0, 1.0);
    first->duration(10).start();
    auto const second = LayerAnimation::make(layer, Property::opacity(), 1.0, 0.5);
    second->duration(0.05).start();
    ASSERT_TRUE(pump([&] { return first->state() == State::cancelled; }));
    EXPECT_EQ(second->state(), State::running) << "the replaced animation's stop leaves the new one alone";
    EXPECT_NE(layer->animation("opacity"), nullptr);
    ASSERT_TRUE(pump([&] { return second->state() == State::finished; }));
}

TEST_F(LayerAnimationTest, CancelRemovesTheLayerAnimationAndTheDelegate)
{
    auto const layer = Layer::make();
    auto const animation = LayerAnimation::make(layer, Property::x(), 0.0, 5.0);
    animation->duration(10).start();
    animation->cancel();
    EXPECT_EQ(layer->animation("position.x"), nullptr);
    EXPECT_FALSE(animation->hasDelegate());
    support::EventLoop::processPending();
    EXPECT_EQ(animation->state(), State::cancelled);
}

TEST_F(LayerAnimationTest, ADelayedLayerAnimationAddsItsAnimationWhenRunning)
{
    auto const layer = Layer::make();
    auto const animation = LayerAnimation::make(layer, Property::opacity(), 0.0, 1.0);
    animation->delay(0.02).duration(10).start();
    EXPECT_TRUE(animation->hasDelegate()) << "a delegate while scheduled";
    EXPECT_EQ(layer->animation("opacity"), nullptr);
    ASSERT_TRUE(pump([&] { return layer->animation("opacity") != nullptr; }));
    EXPECT_EQ(animation->state(), State::running);
    animation->cancel();
}

TEST_F(LayerAnimationTest, Descriptions)
{
    auto const layer = Layer::make();
    EXPECT_TRUE(std::regex_match(LayerAnimation::make(layer, Property::opacity())->description(),
        std::regex("<LayerAnimation: 0x[0-9a-f]+ opacity>")));
    EXPECT_TRUE(std::regex_match(ViewAnimation::make(view, Property::scale())->description(),
        std::regex("<ViewAnimation: 0x[0-9a-f]+ sublayerTransform.scale>")));
    EXPECT_TRUE(std::regex_match(motari::motari(view).group()->description(),
        std::regex("<ViewAnimationGroup: 0x[0-9a-f]+>")));
}

TEST_F(LayerAnimationTest, PresentationValuesInterpolateAlongTheCurve)
{
    auto const layer = Layer::make();
    layer->setBounds(petrin::Rect::make(0, 0, 10, 10));
    layer->setSublayerTransform(Transform3D::scale(2, 2, 2));
    EXPECT_EQ(number(layer->value("sublayerTransform.scale")), 2);
    layer->setValue("sublayerTransform.scale", 3.0);
    EXPECT_EQ(layer->sublayerTransform(), Transform3D::scale(3, 3, 3));
    EXPECT_EQ(number(layer->value("bounds.width")), 10);
    EXPECT_FALSE(layer->value("transform.rotation"));
    layer->setValue("opacity", petrin::Point {1, 1});
    EXPECT_EQ(layer->opacity(), 1) << "a value of the wrong kind is ignored";
    EXPECT_EQ(motari::interpolate(petrin::Size {0, 10}, petrin::Size {10, 20}, 0.5), motari::LayerValue(petrin::Size {5, 15}));
}

TEST_F(LayerAnimationTest, AViewAnimationMakesTheViewLayerBacked)
{
    EXPECT_EQ(Layer::of(view), nullptr);
    auto const animation = ViewAnimation::make(view, Property::opacity());
    auto const layer = Layer::of(view);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(animation->layer(), layer);
    EXPECT_EQ(layer->contentsRedrawPolicy(), Layer::ContentsRedrawPolicy::onSetNeedsDisplay);
    EXPECT_EQ(layer->position(), (petrin::Point {10, 20}));
    EXPECT_EQ(layer->bounds(), petrin::Rect::make(0, 0, 100, 50));
}

TEST_F(LayerAnimationTest, SyncRunsOnceWhenRunningNotWhenScheduled)
{
    int syncs = 0;
    auto const animation = ViewAnimation::make(view, Property::opacity(), 0.0, 1.0);
    animation->sync([&syncs](QWidget&) { ++syncs; }).delay(0.02).duration(10).start();
    EXPECT_EQ(syncs, 0);
    ASSERT_TRUE(pump([&] { return animation->state() == State::running; }));
    EXPECT_EQ(syncs, 1);
    animation->cancel();
    EXPECT_EQ(syncs, 1);
}

TEST_F(LayerAnimationTest, IsAnimating)
{
    auto const animation = ViewAnimation::make(view, Property::opacity(), 0.0, 1.0);
    EXPECT_FALSE(motari::isAnimating(view, "opacity"));
    animation->duration(10).start();
    EXPECT_TRUE(motari::isAnimating(view, "opacity"));
    EXPECT_FALSE(motari::isAnimating(view, "position"));
    EXPECT_FALSE(motari::isAnimating(view, std::nullopt)) << "a key path without a text form";
    animation->cancel();
    EXPECT_FALSE(motari::isAnimating(view, "opacity"));
}

TEST_F(LayerAnimationTest, ExternalGeometryChangesBecomeTheModel)
{
    auto const layer = Layer::attach(view);
    view->setGeometry(30, 40, 60, 70);
    EXPECT_EQ(layer->position(), (petrin::Point {30, 40}));
    EXPECT_EQ(layer->bounds().size, (petrin::Size {60, 70}));
    layer->setPosition({5.4, 6});
    EXPECT_EQ(view->pos(), QPoint(5, 6));
    EXPECT_EQ(layer->position(), (petrin::Point {5.4, 6})) << "the fraction survives the widget's rounding";
}

TEST_F(LayerAnimationTest, AnAnimationWhoseViewGoesAwayStillFinishes)
{
    auto const animation = ViewAnimation::make(view, Property::opacity(), 0.0, 1.0);
    int syncs = 0;
    animation->sync([&syncs](QWidget&) { ++syncs; }).delay(0.02).duration(0.05).start();
    delete view;
    view = nullptr;
    ASSERT_TRUE(pump([&] { return animation->state() == State::finished; }));
    EXPECT_EQ(syncs, 0) << "no view to bring in line";
}

}}
