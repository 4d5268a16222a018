#include "Studio/UI/Action/RemoveTimelineAction.hpp"

#include "Studio/Studio/Composition.hpp"
#include "Studio/UI/Action/InteractionHistory.hpp"
#include "Studio/UI/Action/TimelineInteraction.hpp"
#include "Studio/UI/View/Timeline/TimelineView.hpp"

#include "Harkline/Keyboard/KeyboardKey.hpp"

#include <algorithm>

namespace studio {

void RemoveTimelineAction::setTimeline(TimelineView* timeline)
{
    TimelineAction::setTimeline(timeline);
    m_harkline = followSelectionAndTracks();
}

bool RemoveTimelineAction::canPerform() const
{
    auto* timeline = this->timeline();
    if (!timeline)
        return false;
    const auto selection = timeline->selection();
    if (selection.empty())
        return false;
    const auto interaction = base();
    if (!interaction || interaction->allowsEmptyComposition())
        return true;
    // The last track is never removed.
    const auto composition = timeline->composition();
    if (!composition)
        return false;
    const auto tracks = composition->tracks();
    return std::any_of(tracks.begin(), tracks.end(),
        [&](const std::shared_ptr<Track>& track) { return std::find(selection.begin(), selection.end(), track) == selection.end(); });
}

bool RemoveTimelineAction::receive(const platform::display::Event& event)
{
    const auto options = grantedOptions(&RemoveCompatibleAction::removeCompatibility);
    if (!options || !(*options & 1))
        return false;
    // Backspace, and the key labelled Delete on PC keyboards.
    const auto key = harkline::KeyboardKey::fromEvent(event);
    if (key != harkline::KeyboardKey::deleteKey && key != harkline::KeyboardKey::forwardDelete)
        return false;
    return perform({});
}

bool RemoveTimelineAction::perform(const std::any&)
{
    auto* timeline = this->timeline();
    const auto composition = timeline ? timeline->composition() : nullptr;
    if (!composition)
        return false;
    const auto selection = timeline->selection();
    if (selection.empty())
        return false;
    auto remove = [&] {
        composition->remove(selection);
        composition->normalizeTrackOffsets();
        return true;
    };
    return history() ? history()->snapshot(composition, QStringLiteral("Remove"), remove) : remove();
}

}
