#pragma once

#include "Motari/Animation/Animation.hpp"

#include <functional>
#include <optional>

namespace motari {

// Re-types the configuring calls of `Animation` so that a chain keeps the
// receiver's own class: `group.duration(0.2).crossfade(0.15, 0.1).start()`.
template <class Self, class Base>
class Chainable : public Base {
public:
    using Base::Base;
    using Base::delay;
    using Base::duration;
    using Base::easing;

    Self& on(Animation::Event event, std::function<void(Animation::Event)> callback)
    {
        Base::on(event, std::move(callback));
        return self();
    }
    Self& on(Animation::Event event, std::function<void()> callback)
    {
        Base::on(event, std::move(callback));
        return self();
    }
    Self& willStart(std::function<void()> callback)
    {
        Animation::willStart(std::move(callback));
        return self();
    }
    Self& willStop(std::function<void()> callback)
    {
        Animation::willStop(std::move(callback));
        return self();
    }
    Self& didStart(std::function<void()> callback)
    {
        Animation::didStart(std::move(callback));
        return self();
    }
    Self& didStop(std::function<void()> callback)
    {
        Animation::didStop(std::move(callback));
        return self();
    }
    Self& configure(const std::function<void()>& change)
    {
        Base::configure(change);
        return self();
    }
    Self& delay(double seconds)
    {
        Base::delay(seconds);
        return self();
    }
    Self& duration(double seconds)
    {
        Base::duration(seconds);
        return self();
    }
    Self& easing(TimingFunction easing)
    {
        Base::easing(easing);
        return self();
    }
    Self& start(std::optional<double> delay = std::nullopt)
    {
        Base::start(delay);
        return self();
    }
    Self& cancel()
    {
        Base::cancel();
        return self();
    }

protected:
    Self& self() { return static_cast<Self&>(*this); }
};

}
