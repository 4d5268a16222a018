#pragma once

#include "Studio/Studio/CompositionPosition.hpp"
#include "Studio/Studio/TimeRange.hpp"
#include "Studio/UI/View/Studio/ContainerView.hpp"

#include "Bindle/Autodisposable.hpp"
#include "Bindle/PropertyProxy.hpp"
#include "Platform/Reactive/Property.hpp"
#include "Platform/Reactive/Signal.hpp"

#include <QColor>

#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

namespace studio {

class Composition;
class Storyline;
class StorylineView;
class Track;
class TrackView;

// The timeline's view of one composition: a storyline view per storyline and a track
// view per track (inside its storyline's view, or directly here), reused across model
// changes. Views overlapping in time are stacked bottom-up in the composition's track
// order, the main storyline with a band above and below it. It also holds the
// timeline's selection and tells where a dragged track would land. Main thread only.
class CompositionView : public ContainerView, public TimelineSubview {
public:
    struct Default {
        // Points per second: the zoom every view that shows time starts from.
        static constexpr double secondLength = 25;
    };
    struct Metric {
        static constexpr double verticalSpacing = 5;
        static constexpr double mainStorylineSpacing = 10;
    };
    struct Color {
        static const QColor& mainStorylineBackground();
    };

    // One view to place: its time range, its intrinsic size, whether it is the main storyline.
    struct PlacementEntry {
        TimeRange range;
        petrin::Size size;
        bool isMain = false;
    };
    // Where the entries go: each entry's frame (same index) in the view's coordinates,
    // the left edge of the content and the content's size.
    struct Placement {
        double offset = 0;
        petrin::Size size {0, 0};
        std::vector<petrin::Rect> frames;
    };
    // Places the entries bottom-up in time at `secondLength` points per second. The
    // result's storage and `padded` (scratch) are reused, so a warm call allocates nothing.
    static void place(std::span<const PlacementEntry> entries, double secondLength, std::vector<petrin::Rect>& padded, Placement& result);

    struct Measurement {
        double offset = 0;
        petrin::Size size {0, 0};
        std::vector<std::pair<std::shared_ptr<platform::ui::ViewNode>, petrin::Rect>> frames;

        const petrin::Rect* frame(const platform::ui::ViewNode& view) const;
    };

    using SelectionSignal = platform::reactive::Signal<std::vector<std::shared_ptr<TrackView>>, platform::reactive::NoError>;
    struct Reactive {
        // Sends after every effective change of the selection.
        std::shared_ptr<bindle::PropertyProxy<CompositionView, std::vector<std::shared_ptr<TrackView>>>> selectedTrackViews;
        // The tracks of the selected views, in selection order.
        platform::reactive::PropertyPtr<std::vector<std::shared_ptr<Track>>> selectedTracks;
    };

    const std::shared_ptr<Composition>& composition() const { return m_composition; }
    // Every store rebinds and rebuilds the children, the same composition too.
    void setComposition(std::shared_ptr<Composition> composition);
    double secondLength() const { return m_secondLength; }
    // Hands the zoom to every child and measures again.
    void setSecondLength(double secondLength);
    const std::vector<std::shared_ptr<StorylineView>>& storylineViews() const { return m_storylineViews; }
    const std::vector<std::shared_ptr<TrackView>>& trackViews() const { return m_trackViews; }
    // What the layout places, in the composition's track order: free track views and
    // the views of non-empty storylines, each at its first track.
    const std::vector<std::shared_ptr<platform::ui::ViewNode>>& layoutViews() const { return m_layoutViews; }
    const Measurement& measurement() const { return m_measurement; }

    const std::vector<std::shared_ptr<TrackView>>& selectedTrackViews() const { return m_selectedTrackViews; }
    // Keeps own views only, each once, in the given order; sets their flags and sends on a change.
    void setSelectedTrackViews(std::vector<std::shared_ptr<TrackView>> selectedTrackViews);
    // Selects the views of the tracks, in the given order; tracks not shown are logged.
    void setSelectedTracks(const std::vector<std::shared_ptr<Track>>& tracks);
    Reactive reactive();

    void updateSubviews() override;
    // Dragged views in front, then the layout views in order, the others at the back.
    void orderSubviews() override;
    // Also tells the host (the timeline view) that its size may have changed.
    void invalidateIntrinsicContentSize() override;
    void computeLayout() override;
    petrin::Size intrinsicContentSize() const override;
    void layout() override;
    void viewWillDraw() override;
    bool drawsContent() const override { return true; }
    // The main storyline's band and the drop places are cut to the bounds as they are drawn.
    bool drawsWithinBounds() const override { return true; }
    void draw(QPainter& painter, const petrin::Rect& dirtyRect) override;

    // Where the dragged track would land if dropped now: a place in the track order,
    // inside a storyline or (no storyline) outside every one; nothing when it has no
    // place. `dragPoint` is in the dragged view's coordinates (its centre without one).
    // `preserveStorylines` keeps a track in its own storyline while the point lies
    // within that storyline's rows.
    std::optional<std::pair<CompositionPosition, std::shared_ptr<Storyline>>> dropPosition(const platform::ui::ViewNode& dragged,
        std::optional<petrin::Point> dragPoint = std::nullopt, std::optional<bool> preserveStorylines = std::nullopt) const;

    // From here until `releaseStorylineRows()`, `dropPosition` judges whether the pointer
    // lies over a storyline against the rows as they lie now on the timeline. A track
    // joining or leaving a storyline closes or opens a row, which moves the storyline
    // from under a pointer that has not moved: judged against the moving rows, the track
    // would drop out again a point past where it joined. The position action holds them
    // for the length of a drag.
    void holdStorylineRows();
    void releaseStorylineRows();

private:
    // Where `view`'s row lies in this view's coordinates: as held, else its frame.
    petrin::Rect rowOf(const StorylineView& view) const;
    // Whether `view` claims the dragged track at `point`, judged against its row.
    std::optional<CompositionPosition> claim(const StorylineView& view, const TrackView& dragged, const petrin::Rect& draggedFrame,
        petrin::Point point, std::optional<petrin::Point> dragPoint) const;

    void refreshLayout();
    void registerObservations(const std::shared_ptr<TrackView>& view);
    std::shared_ptr<StorylineView> mainStorylineView() const;

    struct {
        bindle::AutodisposablePtr layout;
        bindle::AutodisposablePtr hierarchy;
        std::unordered_map<const TrackView*, bindle::AutodisposablePtr> trackViews;
    } m_harkline;
    struct {
        SelectionSignal::Pipe selectedTrackViews = SelectionSignal::pipe();
    } m_pipe;
    std::shared_ptr<Composition> m_composition;
    std::vector<std::shared_ptr<StorylineView>> m_storylineViews;
    std::vector<std::shared_ptr<TrackView>> m_trackViews;
    std::vector<std::shared_ptr<platform::ui::ViewNode>> m_layoutViews;
    std::vector<std::shared_ptr<TrackView>> m_selectedTrackViews;
    Measurement m_measurement;
    // Reused by every measurement.
    std::vector<PlacementEntry> m_entries;
    std::vector<petrin::Rect> m_padded;
    Placement m_placement;
    double m_secondLength = Default::secondLength;
    // The storyline rows held for a drag, in the tree's root coordinates (which a
    // re-centring of this view does not move).
    std::vector<std::pair<std::weak_ptr<const StorylineView>, petrin::Rect>> m_heldRows;
};

}
