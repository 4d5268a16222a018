#pragma once

#include "Studio/UI/Action/CompatibleActions.hpp"
#include "Studio/UI/Action/TimelineAction.hpp"
#include "Studio/Workspace/Selector/Selector.hpp"

#include "Bindle/Autodisposable.hpp"
#include "Petrin/CoreGraphics/Geometry.hpp"

#include <any>
#include <optional>
#include <string>

namespace studio {

class Composition;
class WorkspaceView;

// Cropping the picture of the composition. As the key action it puts the workspace
// into its crop editor, whose rectangle starts on the composition's crop (or the whole
// frame); the rectangle is applied as one "Crop" step, reset to the whole frame, or
// dropped. Its keys come from the selector, whose delegate it is while key. As the key
// action it lets the seek action act beside it. Main thread only.
class CropTimelineAction : public TimelineAction, public SeekCompatibleAction, public SelectorDelegate {
public:
    using Compatibility = CropCompatibility;

    CropTimelineAction() { setGestures(platform::display::EventMasks::keyDown); }

    // Performability follows the selection and the composition's tracks, as the remove
    // action's does.
    void setTimeline(TimelineView* timeline) override;

    // The composition's crop as it was when the action became key; none when it had
    // none, or while the action is not key.
    const std::optional<petrin::Rect>& crop() const { return m_crop; }

    void didBecomeKey() override;
    void didResignKey() override;
    // Done applies, Reset resets; any other sender is only logged. Always false.
    bool perform(const std::any& sender) override;

    // Writes the rounded rectangle as the crop (the whole frame as none) in one step
    // from the document's current crop, then hands over to the selection tool.
    void apply();
    // Puts the rectangle back on the whole frame; the tool stays and the composition
    // is not touched.
    void reset() override;
    // Return applies and Escape cancels, both without any modifier.
    bool keyDown(Selector& selector, const platform::display::Event& event) override;

    // The sender as the log shows it: "nil" for none.
    static std::string describe(const std::any& sender);

private:
    WorkspaceView* workspace() const;
    std::shared_ptr<Composition> composition() const;
    // Writes the rounded `selection` as the crop, as one step from the document's crop
    // as it is now.
    void store(const std::optional<petrin::Rect>& selection, const std::shared_ptr<Composition>& composition);
    // Drops the rectangle, leaving the document's crop as it is; logs without a
    // composition.
    void cancel();
    // Hands over to the selection tool while this action is still key.
    void finish();

    SelectionAndTracks m_harkline;
    std::optional<petrin::Rect> m_crop;
};

}
