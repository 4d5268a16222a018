#include "Studio/UI/View/Studio/CompositionView.hpp"

#include "Studio/Studio/Composition.hpp"
#include "Studio/Studio/Storyline.hpp"
#include "Studio/Studio/Track.hpp"
#include "Studio/UI/Component/Color.hpp"
#include "Studio/UI/View/Studio/StorylineView.hpp"
#include "Studio/UI/View/Studio/TrackView.hpp"

#include "Bindle/Observe.hpp"
#include "Platform/Foundation/SystemLog.hpp"
#include "Platform/Reactive/Disposable.hpp"
#include "Platform/UI/ViewNodeHost.hpp"
#include "Sturdel/Description.hpp"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace studio {

using platform::ui::ViewNode;

const QColor& CompositionView::Color::mainStorylineBackground()
{
    static const QColor color = studio::Color::shadow(studio::Color::darkGrey(), 0.2);
    return color;
}

const petrin::Rect* CompositionView::Measurement::frame(const ViewNode& view) const
{
    for (const auto& [measured, rect] : frames)
        if (measured.get() == &view)
            return &rect;
    return nullptr;
}

void CompositionView::place(std::span<const PlacementEntry> entries, double secondLength, std::vector<petrin::Rect>& padded, Placement& result)
{
    const double spacing = Metric::mainStorylineSpacing;
    padded.clear();
    result.frames.clear();
    std::optional<std::size_t> main;
    double bottom = 0;
    std::optional<petrin::Rect> box;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const auto& entry = entries[index];
        double topBand = 0;
        double bottomBand = 0;
        if (entry.isMain) {
            main = index;
            topBand = spacing;
            bottomBand = spacing;
        }
        const double x = std::round(entry.range.start * secondLength);
        double y = 0;
        if (entry.isMain) {
            y = index == 0 ? 0 : bottom + Metric::verticalSpacing;
        } else {
            std::optional<double> lowest;
            for (std::size_t row = 0; row < index; ++row) {
                if (entries[row].range.overlaps(entry.range) || row == main)
                    lowest = std::max(lowest.value_or(0), padded[row].maxY());
            }
            if (lowest)
                y = *lowest + Metric::verticalSpacing;
        }
        const auto frame = petrin::Rect::make(x, y + topBand, entry.size.width, entry.size.height);
        const auto pad = petrin::Rect::make(x, y, entry.size.width, entry.size.height + topBand + bottomBand);
        result.frames.push_back(frame);
        padded.push_back(pad);
        bottom = std::max(bottom, pad.maxY());
        if (!box) {
            box = pad;
        } else {
            const double minX = std::min(box->minX(), pad.minX());
            const double minY = std::min(box->minY(), pad.minY());
            box = petrin::Rect::make(minX, minY, std::max(box->maxX(), pad.maxX()) - minX, std::max(box->maxY(), pad.maxY()) - minY);
        }
    }
    if (!box) {
        result.offset = 0;
        result.size = {0, 0};
        return;
    }
    result.offset = box->minX();
    result.size = box->size;
    // Grown downwards so far: turned over, the first views lie at the bottom.
    for (auto& frame : result.frames)
        frame = frame.flipVertically(*box);
}

void CompositionView::refreshLayout()
{
    setNeedsComputeLayout(true);
    setNeedsLayout(true);
    invalidateIntrinsicContentSize();
}

void CompositionView::setComposition(std::shared_ptr<Composition> composition)
{
    m_composition = std::move(composition);
    std::weak_ptr<CompositionView> weakSelf = std::static_pointer_cast<CompositionView>(shared_from_this());
    if (m_composition) {
        using platform::reactive::NoError;
        using platform::reactive::Signal;
        using platform::reactive::Unit;
        // The composition posts from the editing thread too: the views follow on the main thread.
        m_harkline.layout = bindle::autodispose(bindle::observe(
            Signal<Unit, NoError>::merge(m_composition->compositionDidChange(), m_composition->configurationDidChange()), bindle::ObservationMode::ui,
            [weakSelf](const Unit&) {
                if (auto view = weakSelf.lock())
                    view->refreshLayout();
            }));
        auto reactive = m_composition->reactive();
        m_harkline.hierarchy = bindle::autodispose(bindle::observe(
            Signal<Unit, NoError>::merge(reactive.tracks->signal().toVoid(), reactive.storylines->signal().toVoid()), bindle::ObservationMode::ui,
            [weakSelf](const Unit&) {
                if (auto view = weakSelf.lock()) {
                    view->updateSubviews();
                    view->orderSubviews();
                    view->refreshLayout();
                }
            }));
    } else {
        m_harkline.layout.reset();
        m_harkline.hierarchy.reset();
    }
    updateSubviews();
    orderSubviews();
    refreshLayout();
}

void CompositionView::setSecondLength(double secondLength)
{
    m_secondLength = secondLength;
    for (const auto& view : m_trackViews)
        view->setSecondLength(secondLength);
    for (const auto& view : m_storylineViews) {
        view->setSecondLength(secondLength);
        view->invalidateIntrinsicContentSize();
    }
    invalidateIntrinsicContentSize();
}

void CompositionView::invalidateIntrinsicContentSize()
{
    ContainerView::invalidateIntrinsicContentSize();
    // The timeline view hosting the tree sizes and centres this view by its intrinsic size.
    if (auto* host = this->host()) {
        host->hostInvalidateIntrinsicContentSize();
        host->hostSetNeedsLayout();
    }
}

namespace {

template<class View, class Model, class Read>
void reconcile(const std::vector<std::shared_ptr<Model>>& models, std::vector<std::shared_ptr<View>>& remaining,
    std::vector<std::shared_ptr<View>>& kept, std::unordered_map<const Model*, std::shared_ptr<View>>& viewOf,
    std::vector<std::shared_ptr<Model>>& fresh, Read model)
{
    for (const auto& object : models) {
        const auto found = std::find_if(remaining.begin(), remaining.end(), [&](const auto& view) { return model(*view).get() == object.get(); });
        if (found == remaining.end()) {
            fresh.push_back(object);
            continue;
        }
        kept.push_back(*found);
        viewOf[object.get()] = *found;
        remaining.erase(found);
    }
}

}

void CompositionView::updateSubviews()
{
    const auto self = shared_from_this();
    const auto storylines = m_composition ? m_composition->storylines() : Composition::Storylines {};
    std::vector<std::shared_ptr<StorylineView>> remainingStorylineViews = m_storylineViews;
    std::vector<std::shared_ptr<StorylineView>> storylineViews;
    std::unordered_map<const Storyline*, std::shared_ptr<StorylineView>> storylineViewOf;
    std::vector<std::shared_ptr<Storyline>> newStorylines;
    reconcile(storylines, remainingStorylineViews, storylineViews, storylineViewOf, newStorylines,
        [](const StorylineView& view) -> const std::shared_ptr<Storyline>& { return view.storyline(); });
    for (const auto& storyline : newStorylines) {
        std::shared_ptr<StorylineView> view;
        if (remainingStorylineViews.empty()) {
            view = ViewNode::make<StorylineView>();
            view->setStoryline(storyline);
            view->setSecondLength(m_secondLength);
            view->invalidateIntrinsicContentSize();
        } else {
            view = remainingStorylineViews.back();
            remainingStorylineViews.pop_back();
            view->setStoryline(storyline);
        }
        storylineViews.push_back(view);
        storylineViewOf[storyline.get()] = view;
    }
    for (const auto& view : storylineViews) {
        if (view->superview() != self)
            addSubview(view);
        view->setHidden(view->storyline() && view->storyline()->isEmpty());
    }
    for (const auto& view : remainingStorylineViews)
        view->removeFromSuperview();

    const auto tracks = m_composition ? m_composition->tracks() : Composition::Tracks {};
    std::vector<std::shared_ptr<TrackView>> remainingTrackViews = m_trackViews;
    std::vector<std::shared_ptr<TrackView>> trackViews;
    std::unordered_map<const Track*, std::shared_ptr<TrackView>> trackViewOf;
    std::vector<std::shared_ptr<Track>> newTracks;
    reconcile(tracks, remainingTrackViews, trackViews, trackViewOf, newTracks,
        [](const TrackView& view) -> const std::shared_ptr<Track>& { return view.track(); });
    auto selection = m_selectedTrackViews;
    auto unselect = [&selection](const std::shared_ptr<TrackView>& view) {
        selection.erase(std::remove(selection.begin(), selection.end(), view), selection.end());
    };
    for (const auto& track : newTracks) {
        std::shared_ptr<TrackView> view;
        if (remainingTrackViews.empty()) {
            view = ViewNode::make<TrackView>();
            view->setTrack(track);
            view->setSecondLength(m_secondLength);
        } else {
            view = remainingTrackViews.back();
            remainingTrackViews.pop_back();
            view->setTrack(track);
            // The selection must not move to a track the user never picked. Its own
            // observations end first, so that the selection shrinks once, below.
            m_harkline.trackViews.erase(view.get());
            unselect(view);
            view->setSelected(false);
        }
        trackViews.push_back(view);
        trackViewOf[track.get()] = view;
    }
    for (const auto& view : trackViews) {
        std::shared_ptr<ViewNode> container = self;
        if (const auto storyline = view->track()->storyline()) {
            const auto found = storylineViewOf.find(storyline.get());
            if (found != storylineViewOf.end())
                container = found->second;
        }
        if (view->superview() != container)
            container->addSubview(view);
        registerObservations(view);
    }
    for (const auto& view : remainingTrackViews) {
        unselect(view);
        view->removeFromSuperview();
        m_harkline.trackViews.erase(view.get());
    }

    std::vector<std::shared_ptr<ViewNode>> layoutViews;
    for (const auto& view : trackViews) {
        std::shared_ptr<ViewNode> entry = view;
        if (const auto storyline = view->track()->storyline()) {
            const auto found = storylineViewOf.find(storyline.get());
            if (found != storylineViewOf.end())
                entry = found->second;
        }
        if (entry == view || std::find(layoutViews.begin(), layoutViews.end(), entry) == layoutViews.end())
            layoutViews.push_back(entry);
    }
    for (const auto& view : storylineViews) {
        std::vector<std::shared_ptr<TrackView>> members;
        if (const auto& storyline = view->storyline()) {
            for (const auto& track : storyline->tracks()) {
                const auto found = trackViewOf.find(track.get());
                if (found != trackViewOf.end())
                    members.push_back(found->second);
            }
        }
        view->setTrackViews(std::move(members));
        view->orderSubviews();
        view->invalidateIntrinsicContentSize();
    }
    m_storylineViews = std::move(storylineViews);
    m_trackViews = std::move(trackViews);
    m_layoutViews = std::move(layoutViews);
    if (selection.size() != m_selectedTrackViews.size())
        setSelectedTrackViews(std::move(selection));
}

void CompositionView::registerObservations(const std::shared_ptr<TrackView>& view)
{
    // Disposes the pair it replaces, so every view keeps one pair however often this runs.
    m_harkline.trackViews.erase(view.get());
    std::weak_ptr<TrackView> weakView = view;
    auto reactive = view->reactive();
    auto observations = platform::reactive::CompositeDisposable::make();
    observations->add(bindle::observe(reactive.isDragging->signal().skipRepeats(), std::nullopt, [weakView](bool) {
        const auto view = weakView.lock();
        const auto superview = view ? view->superview() : nullptr;
        if (!superview)
            return;
        if (auto container = std::dynamic_pointer_cast<ContainerView>(superview))
            container->orderSubviews();
        superview->setNeedsLayout(true);
    }));
    observations->add(bindle::observe(reactive.isSelected->signal().skipRepeats(), std::nullopt, [weakView](bool isSelected) {
        const auto view = weakView.lock();
        const auto composition = view ? view->compositionView() : nullptr;
        if (!composition)
            return;
        auto selection = composition->selectedTrackViews();
        const auto found = std::find(selection.begin(), selection.end(), view);
        if (isSelected && found == selection.end()) {
            selection.push_back(view);
            composition->setSelectedTrackViews(std::move(selection));
        } else if (!isSelected && found != selection.end()) {
            selection.erase(found);
            composition->setSelectedTrackViews(std::move(selection));
        }
    }));
    m_harkline.trackViews[view.get()] = bindle::autodispose(observations);
}

void CompositionView::orderSubviews()
{
    std::unordered_map<const ViewNode*, std::size_t> indices;
    for (std::size_t index = 0; index < m_layoutViews.size(); ++index)
        indices[m_layoutViews[index].get()] = index;
    auto isDragging = [](const ViewNode& node) {
        if (const auto* track = dynamic_cast<const TrackView*>(&node))
            return track->isDragging();
        if (const auto* storyline = dynamic_cast<const StorylineView*>(&node)) {
            const auto& views = storyline->trackViews();
            return std::any_of(views.begin(), views.end(), [](const auto& view) { return view->isDragging(); });
        }
        return false;
    };
    stackSubviews(indices, isDragging);
}

void CompositionView::computeLayout()
{
    m_entries.clear();
    auto& frames = m_measurement.frames;
    frames.clear();
    for (const auto& view : m_layoutViews) {
        PlacementEntry entry;
        if (const auto* track = dynamic_cast<const TrackView*>(view.get())) {
            if (!track->track())
                continue;
            entry.range = track->track()->time().range();
        } else if (const auto* storyline = dynamic_cast<const StorylineView*>(view.get())) {
            if (!storyline->storyline())
                continue;
            entry.range = storyline->storyline()->time().range();
            entry.isMain = storyline->storyline()->isMain();
        } else {
            continue;
        }
        entry.size = view->intrinsicContentSize();
        m_entries.push_back(entry);
        frames.emplace_back(view, petrin::Rect {});
    }
    place(m_entries, m_secondLength, m_padded, m_placement);
    m_measurement.offset = m_placement.offset;
    m_measurement.size = m_placement.size;
    for (std::size_t index = 0; index < frames.size(); ++index)
        frames[index].second = m_placement.frames[index];
}

petrin::Size CompositionView::intrinsicContentSize() const
{
    // Reading the size measures first when the measurement is stale.
    const_cast<CompositionView*>(this)->computeLayoutIfNeeded();
    return {m_measurement.offset + m_measurement.size.width, m_measurement.size.height};
}

void CompositionView::layout()
{
    ContainerView::layout();
    const auto outer = alignmentRectInsets();
    for (const auto& [view, frame] : m_measurement.frames) {
        // The position action moves a dragged track itself.
        if (const auto* track = dynamic_cast<const TrackView*>(view.get()); track && track->isDragging())
            continue;
        const auto inner = view->alignmentRectInsets();
        view->setFrame(petrin::Rect::make(frame.minX() + outer.left + inner.left, frame.minY() + outer.bottom + inner.top,
            frame.size.width + inner.left + inner.right, frame.size.height + inner.top + inner.bottom));
    }
}

void CompositionView::viewWillDraw()
{
    // Dragged tracks and their shadows reach out of the composition.
    setMasksToBounds(false);
}

std::shared_ptr<StorylineView> CompositionView::mainStorylineView() const
{
    for (const auto& view : m_storylineViews)
        if (view->storyline() && view->storyline()->isMain())
            return view;
    return nullptr;
}

void CompositionView::draw(QPainter& painter, const petrin::Rect&)
{
    for (const auto& view : m_storylineViews) {
        const auto& storyline = view->storyline();
        if (!storyline || !storyline->isMain() || storyline->isEmpty())
            continue;
        const auto frame = view->frame();
        const double spacing = Metric::mainStorylineSpacing;
        // The band reaches past a storyline at the composition's edge: it is cut to the
        // bounds here, so that the view never draws outside them.
        const double top = std::max(0.0, frame.minY() - spacing);
        const double bottom = std::min(bounds().size.height, frame.maxY() + spacing);
        if (bottom > top)
            painter.fillRect(QRectF(0, top, bounds().size.width, bottom - top), Color::mainStorylineBackground());
        break;
    }
    const auto self = shared_from_this();
    const auto bounds = this->bounds();
    for (const auto& view : m_trackViews) {
        if (!view->isDragging() || view->superview() != self)
            continue;
        const auto* frame = m_measurement.frame(*view);
        if (!frame)
            continue;
        // Rare (a drag) and the measured place may lie past the bounds: a clip only then.
        const bool inside = bounds.minX() <= frame->minX() && frame->maxX() <= bounds.maxX() && bounds.minY() <= frame->minY()
            && frame->maxY() <= bounds.maxY();
        if (!inside) {
            painter.save();
            painter.setClipRect(QRectF(0, 0, bounds.width(), bounds.height()), Qt::IntersectClip);
        }
        TrackView::drawDropPosition(painter, *frame);
        if (!inside)
            painter.restore();
    }
}

namespace {

// "[Name(address, text), …]": the printed form of a refused list in the log.
template<class Item, class Text>
std::string describeList(const std::vector<std::shared_ptr<Item>>& items, const char* name, Text text)
{
    std::string result = "[";
    for (std::size_t index = 0; index < items.size(); ++index) {
        std::ostringstream address;
        address << static_cast<const void*>(items[index].get());
        result += (index > 0 ? ", " : "") + std::string(name) + "(" + address.str() + ", " + text(*items[index]) + ")";
    }
    return result + "]";
}

std::string describeTracks(const std::vector<std::shared_ptr<Track>>& tracks)
{
    return describeList(tracks, "Track", [](Track& track) { return sturdel::describe(track.time().description()); });
}

std::string describeTrackViews(const std::vector<std::shared_ptr<TrackView>>& views)
{
    return describeList(views, "TrackView", [](const TrackView& view) { return view.track() ? describeTracks({view.track()}) : std::string("nil"); });
}

}

void CompositionView::setSelectedTrackViews(std::vector<std::shared_ptr<TrackView>> selectedTrackViews)
{
    const auto old = m_selectedTrackViews;
    std::vector<std::shared_ptr<TrackView>> valid;
    std::vector<std::shared_ptr<TrackView>> invalid;
    auto contains = [](const std::vector<std::shared_ptr<TrackView>>& views, const std::shared_ptr<TrackView>& view) {
        return std::find(views.begin(), views.end(), view) != views.end();
    };
    for (const auto& view : selectedTrackViews) {
        auto& list = contains(m_trackViews, view) ? valid : invalid;
        if (!contains(list, view))
            list.push_back(view);
    }
    std::vector<std::shared_ptr<TrackView>> deselect;
    std::vector<std::shared_ptr<TrackView>> select;
    for (const auto& view : old)
        if (!contains(valid, view) && view->isSelected())
            deselect.push_back(view);
    for (const auto& view : valid)
        if (!contains(old, view) && !view->isSelected())
            select.push_back(view);
    m_selectedTrackViews = valid;
    if (valid == old)
        return;
    for (const auto& view : deselect)
        view->setSelected(false);
    for (const auto& view : select)
        view->setSelected(true);
    if (!invalid.empty())
        platform::foundation::systemLog("Following track views don't belong to the composition view and cannot be selected: " + describeTrackViews(invalid));
    m_pipe.selectedTrackViews.input.send(valid);
}

void CompositionView::setSelectedTracks(const std::vector<std::shared_ptr<Track>>& tracks)
{
    std::unordered_map<const Track*, std::shared_ptr<TrackView>> viewOf;
    for (const auto& view : m_trackViews)
        if (view->track())
            viewOf[view->track().get()] = view;
    std::vector<std::shared_ptr<TrackView>> views;
    std::vector<std::shared_ptr<Track>> refused;
    for (const auto& track : tracks) {
        const auto found = viewOf.find(track.get());
        if (found != viewOf.end()) {
            views.push_back(found->second);
        } else if (std::find(refused.begin(), refused.end(), track) == refused.end()) {
            refused.push_back(track);
        }
    }
    // Repeats are dropped by the store; the given order is kept, as remove and duplicate follow it.
    setSelectedTrackViews(std::move(views));
    if (!refused.empty())
        platform::foundation::systemLog("Following tracks don't belong to the composition and cannot be selected: " + describeTracks(refused));
}

CompositionView::Reactive CompositionView::reactive()
{
    auto self = std::static_pointer_cast<CompositionView>(shared_from_this());
    using Views = std::vector<std::shared_ptr<TrackView>>;
    using Tracks = std::vector<std::shared_ptr<Track>>;
    auto views = bindle::property(self, bindle::PropertyAccessor<CompositionView, Views>::of(&CompositionView::selectedTrackViews, "selectedTrackViews"),
        m_pipe.selectedTrackViews.output);
    auto tracksOf = [](const Views& views) {
        Tracks tracks;
        for (const auto& view : views)
            if (view->track())
                tracks.push_back(view->track());
        return tracks;
    };
    auto tracks = platform::reactive::Property<Tracks>::make(tracksOf(m_selectedTrackViews), m_pipe.selectedTrackViews.output.map(tracksOf));
    return {std::move(views), std::move(tracks)};
}

}

namespace studio {

std::optional<std::pair<CompositionPosition, std::shared_ptr<Storyline>>> CompositionView::dropPosition(const ViewNode& dragged,
    std::optional<petrin::Point> dragPoint, std::optional<bool> preserveStorylines) const
{
    using Answer = std::pair<CompositionPosition, std::shared_ptr<Storyline>>;
    const auto superview = dragged.superview();
    if (!superview)
        return std::nullopt;
    const petrin::Rect r = convertFrom(dragged.frame(), superview.get());
    const petrin::Point p = dragPoint ? convertFrom(*dragPoint, &dragged) : petrin::Point {r.midX(), r.midY()};
    auto within = [&p](const petrin::Rect& frame) { return frame.minY() < p.y && p.y < frame.maxY(); };
    const auto main = mainStorylineView();

    if (const auto* track = dynamic_cast<const TrackView*>(&dragged)) {
        bool kept = false;
        // A track stays in its storyline while the pointer stays within the storyline's
        // rows, even past its ends; leaving them lets it join another place.
        if (preserveStorylines.value_or(false)) {
            const auto own = std::dynamic_pointer_cast<StorylineView>(superview);
            if (own && own->storyline() && within(rowOf(*own))) {
                kept = true;
                if (auto position = own->dropPosition(*track, dragPoint, true))
                    return Answer {*position, own->storyline()};
            }
        }
        if (!kept) {
            for (const auto& view : m_storylineViews) {
                if (!view->storyline())
                    continue;
                if (auto position = claim(*view, *track, r, p, dragPoint))
                    return Answer {*position, view->storyline()};
            }
            if (main && main->storyline() && within(rowOf(*main))) {
                const auto tracks = main->storyline()->tracks();
                const auto frame = rowOf(*main);
                if (p.x < frame.minX() && !tracks.empty())
                    return Answer {CompositionPosition::before(tracks.front()), main->storyline()};
                if (frame.maxX() < p.x && !tracks.empty())
                    return Answer {CompositionPosition::after(tracks.back()), main->storyline()};
            }
        }
    }

    const double middle = r.midY();
    std::shared_ptr<ViewNode> below;
    std::shared_ptr<ViewNode> above;
    for (const auto& view : m_layoutViews) {
        const auto frame = view->frame();
        if (!frame.intersectsHorizontally(r) && view != main)
            continue;
        if (frame.midY() > middle)
            below = view;
        else if (frame.midY() < middle && !above)
            above = view;
    }
    auto answer = [](const std::shared_ptr<ViewNode>& view, bool before) -> std::optional<Answer> {
        if (const auto* track = dynamic_cast<const TrackView*>(view.get())) {
            if (!track->track())
                return std::nullopt;
            return Answer {before ? CompositionPosition::before(track->track()) : CompositionPosition::after(track->track()), nullptr};
        }
        if (const auto* storyline = dynamic_cast<const StorylineView*>(view.get())) {
            const auto tracks = storyline->storyline() ? storyline->storyline()->tracks() : std::vector<std::shared_ptr<Track>> {};
            if (tracks.empty())
                return std::nullopt;
            return Answer {before ? CompositionPosition::before(tracks.front()) : CompositionPosition::after(tracks.back()), nullptr};
        }
        return std::nullopt;
    };
    if (above)
        return answer(above, true);
    if (below)
        return answer(below, false);
    return std::nullopt;
}

void CompositionView::holdStorylineRows()
{
    m_heldRows.clear();
    for (const auto& view : m_storylineViews)
        if (!view->isHidden())
            m_heldRows.emplace_back(view, convertTo(view->frame(), nullptr));
}

void CompositionView::releaseStorylineRows()
{
    m_heldRows.clear();
}

petrin::Rect CompositionView::rowOf(const StorylineView& view) const
{
    for (const auto& [held, row] : m_heldRows)
        if (held.lock().get() == &view)
            return convertFrom(row, nullptr);
    return view.frame();
}

std::optional<CompositionPosition> CompositionView::claim(const StorylineView& view, const TrackView& dragged, const petrin::Rect& draggedFrame,
    petrin::Point point, std::optional<petrin::Point> dragPoint) const
{
    const bool held = std::any_of(m_heldRows.begin(), m_heldRows.end(), [&](const auto& entry) { return entry.first.lock().get() == &view; });
    if (!held)
        return view.dropPosition(dragged, dragPoint);
    // The storyline view's own test of its bounds, made against the held row.
    const auto row = rowOf(view);
    const bool inside = point.x >= row.minX() && point.x < row.maxX() && point.y >= row.minY() && point.y < row.maxY();
    if (!draggedFrame.intersectsHorizontally(row) || !draggedFrame.intersectsVertically(row) || (dragPoint && !inside))
        return std::nullopt;
    return view.dropPosition(dragged, dragPoint, true);
}

}
