#pragma once

#include "Motari/Animation/TimingFunction.hpp"

#include <QByteArray>
#include <QEasingCurve>
#include <QPointer>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

class QObject;
class QParallelAnimationGroup;
class QPropertyAnimation;

namespace tavro {

// One animation group: the changes a block makes through its context's `animate` run
// together, with one duration and one timing curve, and a handler learns when all of
// them ended. Each animation goes from the property's value on screen to the value
// asked for; animating a property that is still animating replaces that animation,
// starting from where it got to. Main thread only.
class AnimationContext {
public:
    using Changes = std::function<void(AnimationContext&)>;
    using Handler = std::function<void()>;

    // Seconds of a group that names none.
    static constexpr double defaultDuration = 0.25;

    // Runs `changes` with a context of the given settings (absent ones keep the
    // context's defaults: 0.25 s, linear pacing). A duration of 0 sets every value at
    // once and calls `handler` before returning; otherwise `handler` runs once when the
    // last animation of the group ended (at once when the changes made none).
    static void group(std::optional<double> duration, std::optional<motari::TimingFunction> function,
        std::optional<bool> implicit, const Changes& changes, Handler handler);
    // The same with the timing function named "linear", "easeIn", "easeOut",
    // "easeInEaseOut" or "default"; any other name is a programming error and stops.
    static void group(std::optional<double> duration, std::string_view functionName,
        std::optional<bool> implicit, const Changes& changes, Handler handler);

    // The preset of that name, or none.
    static std::optional<motari::TimingFunction> timingFunctionNamed(std::string_view name);

    // Animates the Qt property `property` of `object` to `end`.
    void animate(QObject* object, const char* property, const QVariant& end);

    // Whether a group's animation of that property runs now: made and not yet ended,
    // also while its group's changes are still being made. A group's handler sees its
    // own animations ended and those of a group that took over running.
    static bool isAnimating(const QObject* object, const char* property);

    double duration() const { return m_duration; }
    const motari::TimingFunction& timingFunction() const { return m_function; }
    std::optional<bool> allowsImplicitAnimation() const { return m_implicit; }

    // What tests see of an animation made (a zero-length group makes none).
    struct Record {
        QObject* target;
        QByteArray property;
        QVariant start;
        QVariant end;
        double duration;
        QEasingCurve curve;
        QPropertyAnimation* animation;
    };
    using Recorder = std::function<void(const Record&)>;
    // Gives `recorder` the animations made of `scope` and of the objects under it (its
    // children, theirs, and so on): a test hands it the window or view it holds. The
    // nearest scope's recorder takes an animation; an empty one takes `scope`'s away.
    static void setRecorder(QObject& scope, Recorder recorder);

    // The shared state of one group's animations (opaque).
    struct Group;

private:
    AnimationContext(double duration, motari::TimingFunction function, std::optional<bool> implicit, std::shared_ptr<Group> group);

    double m_duration;
    motari::TimingFunction m_function;
    std::optional<bool> m_implicit;
    std::shared_ptr<Group> m_group;
};

// The timing function as a Qt easing curve with its two control points.
QEasingCurve easingCurve(const motari::TimingFunction& function);

}
