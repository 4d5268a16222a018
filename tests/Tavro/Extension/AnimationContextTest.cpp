#include "Tavro/Extension/Extension.Animation.hpp"

#include "Support/WidgetApplication.hpp"

#include <QObject>
#include <QPropertyAnimation>

#include <algorithm>
#include <chrono>
#include <vector>

namespace tavro::testing {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using motari::TimingFunction;

class Animated : public QObject {
    Q_OBJECT
    Q_PROPERTY(double level READ level WRITE setLevel)

public:
    explicit Animated(QObject* parent = nullptr) : QObject(parent) { }
    double level() const { return m_level; }
    void setLevel(double level) { m_level = level; }

private:
    double m_level = 0;
};

class AnimationContextTest : public support::WidgetTest {
protected:
    AnimationContextTest()
    {
        AnimationContext::setRecorder(scope, [this](const AnimationContext::Record& record) { records.push_back(record); });
    }

    static std::vector<QPointF> controlPoints(const QEasingCurve& curve)
    {
        auto points = curve.toCubicSpline();
        return std::vector<QPointF>(points.begin(), points.end());
    }

    std::vector<AnimationContext::Record> records;
    // The recorder's scope, and an object in it.
    QObject scope;
    Animated object { &scope };
};

TEST_F(AnimationContextTest, AZeroLengthGroupSetsAtOnceAndEndsBeforeReturning)
{
    int handled = 0;
    AnimationContext::group(0.0, std::nullopt, true, [&](AnimationContext& context) {
        EXPECT_EQ(context.allowsImplicitAnimation(), true);
        context.animate(&object, "level", 0.8);
    }, [&] { ++handled; });
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(object.level(), 0.8);
    EXPECT_TRUE(records.empty());
}

TEST_F(AnimationContextTest, AnAnimationRunsFromTheValueOnScreenAndEndsOnce)
{
    object.setLevel(0.2);
    int handled = 0;
    AnimationContext::group(0.05, "easeOut", std::nullopt, [&](AnimationContext& context) {
        EXPECT_EQ(context.allowsImplicitAnimation(), std::nullopt);
        context.animate(&object, "level", 1.0);
    }, [&] { ++handled; });
    ASSERT_EQ(records.size(), 1u);
    auto const& record = records.front();
    EXPECT_EQ(record.target, &object);
    EXPECT_EQ(record.property, "level");
    EXPECT_EQ(record.start.toDouble(), 0.2);
    EXPECT_EQ(record.end.toDouble(), 1.0);
    EXPECT_EQ(record.duration, 0.05);
    EXPECT_EQ(record.curve.type(), QEasingCurve::BezierSpline);
    EXPECT_EQ(controlPoints(record.curve), (std::vector<QPointF> { { 0, 0 }, { 0.58, 1 }, { 1, 1 } }));
    EXPECT_EQ(handled, 0);
    EXPECT_TRUE(support::pumpUntil([&] { return handled > 0; }, 60s));
    EXPECT_EQ(object.level(), 1.0);
    EXPECT_EQ(handled, 1);
}

TEST_F(AnimationContextTest, AbsentSettingsTakeTheContextsDefaults)
{
    AnimationContext::group(std::nullopt, std::nullopt, std::nullopt, [&](AnimationContext& context) {
        EXPECT_EQ(context.duration(), 0.25);
        context.animate(&object, "level", 1.0);
    }, nullptr);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records.front().duration, 0.25);
    EXPECT_EQ(records.front().animation->duration(), 250);
    EXPECT_EQ(controlPoints(records.front().curve), (std::vector<QPointF> { { 0, 0 }, { 1, 1 }, { 1, 1 } }));
    // A zero-length group takes over the property at once.
    AnimationContext::group(0.0, std::nullopt, std::nullopt, [&](AnimationContext& context) { context.animate(&object, "level", 0.5); }, nullptr);
    EXPECT_EQ(object.level(), 0.5);
}

TEST_F(AnimationContextTest, TimingFunctionsByName)
{
    struct Case {
        const char* name;
        TimingFunction function;
    };
    for (auto const& test : { Case { "linear", TimingFunction::linear() }, Case { "easeIn", TimingFunction::easeIn() },
             Case { "easeOut", TimingFunction::easeOut() }, Case { "easeInEaseOut", TimingFunction::easeInEaseOut() },
             Case { "default", TimingFunction::defaultInstance() } })
        EXPECT_EQ(AnimationContext::timingFunctionNamed(test.name), test.function) << test.name;
    EXPECT_EQ(AnimationContext::timingFunctionNamed("bounce"), std::nullopt);
    EXPECT_EQ(TimingFunction::easeOut(), (TimingFunction { 0, 0, 0.58, 1 }));
}

TEST_F(AnimationContextTest, ReanimatingAPropertyStartsWhereItGotTo)
{
    int firstHandled = 0;
    int secondHandled = 0;
    AnimationContext::group(10.0, std::nullopt, std::nullopt,
        [&](AnimationContext& context) { context.animate(&object, "level", 1.0); }, [&] { ++firstHandled; });
    ASSERT_EQ(records.size(), 1u);
    // Half-way through the first animation.
    records.front().animation->setCurrentTime(5000);
    double const halfWay = object.level();
    EXPECT_GT(halfWay, 0.0);
    EXPECT_LT(halfWay, 1.0);

    AnimationContext::group(0.05, std::nullopt, std::nullopt,
        [&](AnimationContext& context) { context.animate(&object, "level", 0.0); }, [&] { ++secondHandled; });
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records.back().start.toDouble(), halfWay);
    EXPECT_NE(records.back().start, records.front().start);
    // The replaced animation's group has nothing left: it ended.
    EXPECT_EQ(firstHandled, 1);
    EXPECT_TRUE(support::pumpUntil([&] { return secondHandled == 1; }, 60s));
    EXPECT_EQ(object.level(), 0.0);
    EXPECT_EQ(firstHandled, 1);
}

TEST_F(AnimationContextTest, AGroupEndsWhenItsLastAnimationEnds)
{
    Animated other(&scope);
    int handled = 0;
    AnimationContext::group(0.05, std::nullopt, std::nullopt, [&](AnimationContext& context) {
        context.animate(&object, "level", 1.0);
        context.animate(&other, "level", 0.5);
    }, [&] { ++handled; });
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].animation->group(), records[1].animation->group());
    EXPECT_TRUE(support::pumpUntil([&] { return handled == 1; }, 60s));
    EXPECT_EQ(object.level(), 1.0);
    EXPECT_EQ(other.level(), 0.5);
}

TEST_F(AnimationContextTest, TheNearestScopesRecorderSeesAnAnimation)
{
    // scope ⊃ object ⊃ inner ⊃ deepest; outside stands apart.
    Animated inner(&object);
    Animated deepest(&inner);
    Animated outside;
    std::vector<QObject*> innerRecords;
    auto const animate = [](Animated& target) {
        AnimationContext::group(0.05, std::nullopt, std::nullopt, [&](AnimationContext& context) { context.animate(&target, "level", 1.0); }, nullptr);
    };
    struct Case {
        const char* name;
        Animated* target;
        bool innerRecorder;
        std::size_t outer;
        std::size_t inner;
    };
    Case const cases[] = {
        { "in the scope", &object, false, 1, 0 },
        { "two levels under it", &deepest, false, 1, 0 },
        { "under a nearer scope", &deepest, true, 0, 1 },
        { "the nearer scope itself", &inner, true, 0, 1 },
        { "a nearer scope's recorder taken away", &deepest, false, 1, 0 },
        { "outside every scope", &outside, false, 0, 0 },
    };
    for (auto const& entry : cases) {
        SCOPED_TRACE(entry.name);
        records.clear();
        innerRecords.clear();
        AnimationContext::setRecorder(inner, entry.innerRecorder ? AnimationContext::Recorder([&](const AnimationContext::Record& record) { innerRecords.push_back(record.target); }) : nullptr);
        animate(*entry.target);
        EXPECT_EQ(records.size(), entry.outer);
        EXPECT_EQ(innerRecords.size(), entry.inner);
        for (auto const& record : records)
            EXPECT_EQ(record.target, entry.target);
        for (auto* target : innerRecords)
            EXPECT_EQ(target, entry.target);
    }
    // The scope's own recorder taken away: nothing is recorded any more.
    records.clear();
    AnimationContext::setRecorder(scope, nullptr);
    animate(object);
    EXPECT_TRUE(records.empty());
    std::vector<Animated*> const all { &object, &inner, &deepest, &outside };
    EXPECT_TRUE(support::pumpUntil([&] { return std::none_of(all.begin(), all.end(), [](Animated* each) { return AnimationContext::isAnimating(each, "level"); }); }, 60s));
}

TEST_F(AnimationContextTest, AGroupWithoutAnimationsEndsAtOnce)
{
    int handled = 0;
    AnimationContext::group(0.3, "linear", false, [](AnimationContext&) { }, [&] { ++handled; });
    EXPECT_EQ(handled, 1);
}

}}
}

#include "AnimationContextTest.moc"
