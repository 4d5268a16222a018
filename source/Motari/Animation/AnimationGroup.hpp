#pragma once

#include "Motari/Animation/Animation.hpp"
#include "Motari/Animation/Chainable.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace motari {

// An animation made of member animations. When it starts running it starts its
// members, laying out their timing first when it is synchronised: all at once for
// the group's duration (`Forced`), or staggered (`Crossfade`): each member runs for
// `duration` and starts `duration − overlap` after the one before it. It finishes
// when every member has finished and is cancelled as soon as one member is;
// cancelling the group leaves running members running. Members and
// synchronisation change only while the group is ready. Main thread only.
class AnimationGroup : public Chainable<AnimationGroup, Animation> {
public:
    struct Crossfade {
        double duration = 0;
        double overlap = 0;
        friend bool operator==(const Crossfade&, const Crossfade&) = default;
    };
    struct Forced {
        friend bool operator==(const Forced&, const Forced&) = default;
    };
    using Synchronisation = std::variant<Crossfade, Forced>;

    static std::shared_ptr<AnimationGroup> make(std::vector<std::shared_ptr<Animation>> animations = {});

    using Chainable::didStart;
    using Chainable::didStop;
    using Chainable::duration;

    const std::vector<std::shared_ptr<Animation>>& animations() const { return m_animations; }
    // Appends the animation unless it already is a member.
    AnimationGroup& add(std::shared_ptr<Animation> animation);
    // Removes the member; nothing when it is not one.
    AnimationGroup& remove(const std::shared_ptr<Animation>& animation);

    // The group's span: no members 0; unsynchronised the latest member end
    // (delay + duration, at least 0); forced the configured duration; crossfaded
    // d·n − min(d, o)·(n − 1).
    virtual double measure() const;
    // The locked duration, else `measure()`: the configured duration counts only
    // for the forced layout.
    double duration() const override;

    const std::optional<Synchronisation>& synchronization() const { return m_synchronization; }
    AnimationGroup& synchronize(Synchronisation synchronization);
    AnimationGroup& unsynchronize();
    AnimationGroup& crossfade(double duration, double overlap);

    // Calls `block` with the last member when it is a T; otherwise nothing.
    template <class T>
    AnimationGroup& withLast(const std::function<void(T&)>& block)
    {
        if (!m_animations.empty()) {
            if (auto* last = dynamic_cast<T*>(m_animations.back().get()))
                block(*last);
        }
        return *this;
    }

protected:
    explicit AnimationGroup(std::vector<std::shared_ptr<Animation>> animations = {});

    std::string_view className() const override { return "AnimationGroup"; }

    virtual void didAdd(const std::shared_ptr<Animation>& animation);
    virtual void didRemove(const std::shared_ptr<Animation>& animation);

    void didStart() override;
    void didStop() override;

    // The group's stop observers on its members while it runs.
    const std::vector<std::pair<std::shared_ptr<Animation>, std::shared_ptr<Observer>>>& animationObservers() const
    {
        return m_animationObservers;
    }

private:
    void memberDidStop(Animation& member);

    std::vector<std::shared_ptr<Animation>> m_animations;
    std::optional<Synchronisation> m_synchronization;
    std::vector<std::pair<std::shared_ptr<Animation>, std::shared_ptr<Observer>>> m_animationObservers;
};

// `group + block`: the block runs with the last member when it is a T.
template <class T>
AnimationGroup& operator+(AnimationGroup& group, const std::function<void(T&)>& block)
{
    return group.withLast<T>(block);
}

}
