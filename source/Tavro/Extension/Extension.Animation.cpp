#include "Tavro/Extension/Extension.Animation.hpp"

#include "Platform/UI/MainThread.hpp"
#include "Sturdel/Fatal.hpp"

#include <QObject>
#include <QParallelAnimationGroup>
#include <QPointF>
#include <QPropertyAnimation>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace tavro {

struct AnimationContext::Group {
    // Made with the group's first animation; deletes itself once stopped.
    QPointer<QParallelAnimationGroup> animations;
    Handler handler;
    bool ended = false;

    void end()
    {
        if (std::exchange(ended, true))
            return;
        if (handler)
            handler();
    }
};

namespace {

struct Running {
    QPointer<QPropertyAnimation> animation;
    std::shared_ptr<AnimationContext::Group> group;
};

using PropertyKey = std::pair<const QObject*, QByteArray>;

// The animation of each property that has one: made by a group, not yet ended.
std::map<PropertyKey, Running>& runningAnimations()
{
    static auto* table = new std::map<PropertyKey, Running>;
    return *table;
}

// A scope's recorder, a child of the scope so that it goes with it.
class ScopedRecorder final : public QObject {
public:
    ScopedRecorder(QObject& scope, AnimationContext::Recorder recorder)
        : QObject(&scope)
        , recorder(std::move(recorder))
    {
        setObjectName(name());
    }

    // Asked for each ancestor on every animation: the name is made once.
    static ScopedRecorder* of(const QObject& scope)
    {
        return dynamic_cast<ScopedRecorder*>(scope.findChild<QObject*>(name(), Qt::FindDirectChildrenOnly));
    }

    AnimationContext::Recorder recorder;

private:
    static const QString& name()
    {
        static const QString value = QStringLiteral("tavro.AnimationContext.recorder");
        return value;
    }
};

// The recorder of the nearest scope `object` is in, or none; a copy, so that a recorder
// may replace itself.
AnimationContext::Recorder recorderFor(const QObject& object)
{
    for (const QObject* scope = &object; scope; scope = scope->parent()) {
        if (auto* found = ScopedRecorder::of(*scope))
            return found->recorder;
    }
    return {};
}

// Takes the property's animation out of the table of running ones.
std::optional<Running> detach(const QObject* object, const QByteArray& property)
{
    auto& table = runningAnimations();
    auto found = table.find({ object, property });
    if (found == table.end())
        return std::nullopt;
    Running running = std::move(found->second);
    table.erase(found);
    return running;
}

// Takes a detached animation out of its group, leaving the value where it got to; a
// running group left without animations has ended.
void retire(std::optional<Running> running)
{
    if (!running || !running->animation)
        return;
    QPointer<QParallelAnimationGroup> owner = running->group->animations;
    if (owner)
        owner->removeAnimation(running->animation);
    delete running->animation.data();
    if (owner && owner->animationCount() == 0 && owner->state() != QAbstractAnimation::Stopped) {
        owner->stop();
        running->group->end();
    }
}

void forgetEndedAnimations()
{
    std::erase_if(runningAnimations(), [](const auto& entry) { return !entry.second.animation; });
}

}

QEasingCurve easingCurve(const motari::TimingFunction& function)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(function.c1x, function.c1y), QPointF(function.c2x, function.c2y), QPointF(1, 1));
    return curve;
}

std::optional<motari::TimingFunction> AnimationContext::timingFunctionNamed(std::string_view name)
{
    using motari::TimingFunction;
    if (name == "linear")
        return TimingFunction::linear();
    if (name == "easeIn")
        return TimingFunction::easeIn();
    if (name == "easeOut")
        return TimingFunction::easeOut();
    if (name == "easeInEaseOut")
        return TimingFunction::easeInEaseOut();
    if (name == "default")
        return TimingFunction::defaultInstance();
    return std::nullopt;
}

AnimationContext::AnimationContext(double duration, motari::TimingFunction function, std::optional<bool> implicit, std::shared_ptr<Group> group)
    : m_duration(duration)
    , m_function(function)
    , m_implicit(implicit)
    , m_group(std::move(group))
{
}

void AnimationContext::group(std::optional<double> duration, std::string_view functionName, std::optional<bool> implicit,
    const Changes& changes, Handler handler)
{
    auto function = timingFunctionNamed(functionName);
    if (!function)
        sturdel::fatal("Unknown timing function name '" + std::string(functionName) + "'.");
    group(duration, function, implicit, changes, std::move(handler));
}

void AnimationContext::group(std::optional<double> duration, std::optional<motari::TimingFunction> function,
    std::optional<bool> implicit, const Changes& changes, Handler handler)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    forgetEndedAnimations();
    auto state = std::make_shared<Group>();
    state->handler = std::move(handler);
    AnimationContext context(duration.value_or(defaultDuration), function.value_or(motari::TimingFunction::linear()), implicit, state);
    if (changes)
        changes(context);
    QPointer<QParallelAnimationGroup> animations = state->animations;
    if (!animations || animations->animationCount() == 0) {
        delete animations.data();
        state->end();
        return;
    }
    QObject::connect(animations, &QAbstractAnimation::finished, [state] { state->end(); });
    animations->start(QAbstractAnimation::DeleteWhenStopped);
}

void AnimationContext::animate(QObject* object, const char* property, const QVariant& end)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (!object)
        return;
    QByteArray name(property);
    // The animation taken over ends after its successor is in place, so that its
    // group's handler sees the property still animating.
    auto previous = detach(object, name);
    if (m_duration <= 0) {
        object->setProperty(property, end);
        retire(std::move(previous));
        return;
    }
    auto* animation = new QPropertyAnimation(object, name);
    animation->setStartValue(object->property(property));
    animation->setEndValue(end);
    animation->setDuration(int(std::lround(m_duration * 1000)));
    animation->setEasingCurve(easingCurve(m_function));
    if (!m_group->animations)
        m_group->animations = new QParallelAnimationGroup;
    m_group->animations->addAnimation(animation);
    runningAnimations()[{ object, name }] = Running { animation, m_group };
    if (auto const record = recorderFor(*object))
        record(Record { object, name, animation->startValue(), end, m_duration, animation->easingCurve(), animation });
    retire(std::move(previous));
}

bool AnimationContext::isAnimating(const QObject* object, const char* property)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    auto& table = runningAnimations();
    auto found = table.find({ object, QByteArray(property) });
    return found != table.end() && found->second.animation && !found->second.group->ended;
}

void AnimationContext::setRecorder(QObject& scope, Recorder recorder)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    auto* held = ScopedRecorder::of(scope);
    if (!recorder) {
        delete held;
        return;
    }
    if (held)
        held->recorder = std::move(recorder);
    else
        new ScopedRecorder(scope, std::move(recorder));
}

}
