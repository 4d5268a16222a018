#include "Studio/UI/Action/DuplicateTimelineAction.hpp"

#include "Studio/Studio/Composition.hpp"
#include "Studio/Studio/Container.hpp"
#include "Studio/Studio/Storyline.hpp"
#include "Studio/Studio/Track.hpp"
#include "Studio/UI/Action/InteractionHistory.hpp"
#include "Studio/UI/View/Timeline/TimelineView.hpp"

#include "Harkline/Keyboard/KeyboardHotkey.hpp"

namespace studio {

void DuplicateTimelineAction::setTimeline(TimelineView* timeline)
{
    TimelineAction::setTimeline(timeline);
    m_harkline = observeSelection([](TimelineAction& action) { action.synchronizePerformability(); });
}

bool DuplicateTimelineAction::canPerform() const
{
    auto* timeline = this->timeline();
    return timeline && !timeline->selection().empty();
}

bool DuplicateTimelineAction::receive(const platform::display::Event& event)
{
    const auto options = grantedOptions(&DuplicateCompatibleAction::duplicateCompatibility);
    if (!options || !(*options & 1))
        return false;
    static constexpr harkline::KeyboardHotkey commandD(harkline::KeyboardKey::d, harkline::KeyboardModifier::commandKey);
    if (harkline::KeyboardHotkey::fromEvent(event) != commandD)
        return false;
    return perform({});
}

bool DuplicateTimelineAction::perform(const std::any&)
{
    auto* timeline = this->timeline();
    const auto composition = timeline ? timeline->composition() : nullptr;
    if (!composition)
        return false;
    const auto selection = timeline->selection();
    auto duplicate = [&] {
        for (const auto& track : selection) {
            auto copy = track->duplicate();
            const double start = track->composition() ? composition->offset(track) : 0;
            const double end = start + track->container()->duration() * track->transform().time().scale;
            composition->add(copy, nullptr, Composition::Position::after(track), end);
            if (const auto storyline = track->storyline())
                storyline->add(copy);
        }
        composition->normalizeTrackOffsets();
        return false;
    };
    return history() ? history()->snapshot(composition, QStringLiteral("Duplicate"), duplicate) : duplicate();
}

}
