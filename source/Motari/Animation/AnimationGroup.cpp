#include "Motari/Animation/AnimationGroup.hpp"

#include <algorithm>

namespace motari {

std::shared_ptr<AnimationGroup> AnimationGroup::make(std::vector<std::shared_ptr<Animation>> animations)
{
    return std::shared_ptr<AnimationGroup>(new AnimationGroup(std::move(animations)));
}

AnimationGroup::AnimationGroup(std::vector<std::shared_ptr<Animation>> animations)
{
    for (auto& animation : animations)
        add(std::move(animation));
}

AnimationGroup& AnimationGroup::add(std::shared_ptr<Animation> animation)
{
    return configure([this, &animation] {
        if (!animation || std::find(m_animations.begin(), m_animations.end(), animation) != m_animations.end())
            return;
        m_animations.push_back(animation);
        didAdd(animation);
    });
}

AnimationGroup& AnimationGroup::remove(const std::shared_ptr<Animation>& animation)
{
    return configure([this, &animation] {
        auto const entry = std::find(m_animations.begin(), m_animations.end(), animation);
        if (entry == m_animations.end())
            return;
        auto const removed = *entry;
        m_animations.erase(entry);
        didRemove(removed);
    });
}

void AnimationGroup::didAdd(const std::shared_ptr<Animation>&) { }
void AnimationGroup::didRemove(const std::shared_ptr<Animation>&) { }

double AnimationGroup::measure() const
{
    if (m_animations.empty())
        return 0;
    if (!m_synchronization) {
        double span = 0;
        for (auto const& animation : m_animations)
            span = std::max(span, animation->delay() + animation->duration());
        return span;
    }
    if (std::holds_alternative<Forced>(*m_synchronization))
        return timing().duration.value_or(defaultInstance().duration);
    auto const& crossfade = std::get<Crossfade>(*m_synchronization);
    double const n = static_cast<double>(m_animations.size());
    return crossfade.duration * n - std::min(crossfade.duration, crossfade.overlap) * (n - 1);
}

double AnimationGroup::duration() const
{
    if (timing().locked().duration)
        return *timing().locked().duration;
    return measure();
}

AnimationGroup& AnimationGroup::synchronize(Synchronisation synchronization)
{
    return configure([this, &synchronization] { m_synchronization = synchronization; });
}

AnimationGroup& AnimationGroup::unsynchronize()
{
    return configure([this] { m_synchronization.reset(); });
}

AnimationGroup& AnimationGroup::crossfade(double duration, double overlap)
{
    return synchronize(Crossfade {duration, overlap});
}

void AnimationGroup::didStart()
{
    std::weak_ptr<Animation> const weak = weak_from_this();
    for (auto const& member : m_animations) {
        auto observer = member->observe(Event::didStop, [weak](Event, Animation& stopped) {
            if (auto group = std::static_pointer_cast<AnimationGroup>(weak.lock()))
                group->memberDidStop(stopped);
        });
        m_animationObservers.emplace_back(member, std::move(observer));
    }
    if (m_synchronization) {
        if (std::holds_alternative<Forced>(*m_synchronization)) {
            double const duration = timing().duration.value_or(defaultInstance().duration);
            for (auto const& member : m_animations) {
                member->timing().lockDelay(0);
                member->timing().lockDuration(duration);
            }
        } else {
            auto const& crossfade = std::get<Crossfade>(*m_synchronization);
            double offset = 0;
            for (auto const& member : m_animations) {
                member->timing().lockDelay(offset);
                member->timing().lockDuration(crossfade.duration);
                offset += crossfade.duration - crossfade.overlap;
            }
        }
    }
    // A copy: a member that stops at once must not disturb the walk.
    auto const members = m_animations;
    for (auto const& member : members)
        member->start();
    Animation::didStart();
}

void AnimationGroup::memberDidStop(Animation& member)
{
    if (member.state() == State::cancelled) {
        setState(State::cancelled);
        return;
    }
    auto const entry = std::find_if(m_animationObservers.begin(), m_animationObservers.end(),
        [&member](const auto& pair) { return pair.first.get() == &member; });
    if (entry != m_animationObservers.end()) {
        auto const observer = entry->second;
        m_animationObservers.erase(entry);
        member.unobserve(observer);
    }
    if (m_animationObservers.empty())
        setState(State::finished);
}

void AnimationGroup::didStop()
{
    auto const observers = std::exchange(m_animationObservers, {});
    for (auto const& [member, observer] : observers)
        member->unobserve(observer);
    Animation::didStop();
}

}
