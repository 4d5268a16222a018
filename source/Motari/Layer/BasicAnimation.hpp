#pragma once

#include "Motari/Animation/TimingFunction.hpp"
#include "Motari/Layer/LayerValue.hpp"

#include <memory>
#include <optional>
#include <string>

namespace motari {

class BasicAnimation;

// Receives the end of a basic animation that was added to a layer: `finished` is
// true when it ran to its end, false when it was removed or replaced early.
class BasicAnimationDelegate {
public:
    virtual ~BasicAnimationDelegate() = default;
    virtual void animationDidStop(const BasicAnimation& animation, bool finished) = 0;
};

// One property of a layer moved from a value to a value over a duration along an
// easing curve. A value: a layer keeps its own copy when it is added. The copy
// holds the delegate strongly. An absent start value is the layer's presentation
// value when the animation is added; an absent end value is the layer's model value.
class BasicAnimation {
public:
    BasicAnimation() = default;
    BasicAnimation(std::optional<std::string> keyPath, std::optional<LayerValue> fromValue,
        std::optional<LayerValue> toValue)
        : keyPath(std::move(keyPath))
        , fromValue(std::move(fromValue))
        , toValue(std::move(toValue))
    {
    }

    std::optional<std::string> keyPath;
    std::optional<LayerValue> fromValue;
    std::optional<LayerValue> toValue;
    // Seconds; 0 or less means the default of a quarter second.
    double duration = 0;
    std::optional<TimingFunction> timingFunction;
    std::shared_ptr<BasicAnimationDelegate> delegate;
};

}
