#pragma once

#include "FakeSource.hpp"
#include "TimelineViewFixture.hpp"

#include "Studio/Media/Image.hpp"
#include "Studio/Renderer/Renderer.hpp"
#include "Studio/Studio/Storyline.hpp"
#include "Studio/Studio/Composition.hpp"
#include "Studio/Studio/Track.hpp"
#include "Studio/UI/Component/ClipView.hpp"
#include "Studio/UI/View/Studio/CompositionView.hpp"
#include "Studio/UI/View/Studio/TrackView.hpp"
#include "Studio/UI/View/Timeline/TimelineView.hpp"

#include "Platform/Display/Event.hpp"
#include "Platform/UI/ScrollView.hpp"
#include "Platform/UI/ViewNode.hpp"
#include "Platform/UI/Window.hpp"

#include "Support/WidgetApplication.hpp"

#include <QKeyEvent>

#include <chrono>
#include <cmath>
#include <vector>

namespace studioTest {

using studio::ClipView;
using studio::Composition;
using studio::Image;
using studio::Renderer;
using studio::TimelineView;
using studio::Track;
using studio::TrackView;

// The scroll view of the editor, noting the keys that reach it.
class RecordingScrollView : public platform::ui::ScrollView {
public:
    std::vector<int> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        keys.push_back(event->key());
        platform::ui::ScrollView::keyPressEvent(event);
    }
};

// A timeline counting its render-progress updates.
class CountingTimelineView : public TimelineView {
public:
    using TimelineView::TimelineView;
    int renderUpdates = 0;
    void updateRender() override
    {
        ++renderUpdates;
        TimelineView::updateRender();
    }
};

// A still of `seconds`.
inline std::shared_ptr<Track> still(double seconds)
{
    return Track::make(Image::make(studioTest::picture(32, 18), seconds));
}

// The timeline as the editor builds it: the document of a scroll view whose clip view
// is the timeline's own, in a window whose content is `clipSize` points.
struct Editor {
    explicit Editor(QSize clipSize = {600, 300}, platform::reactive::DateSchedulerPtr throttle = nullptr)
    {
        window = platform::ui::Window::make(QRect(QPoint(40, 40), clipSize), platform::ui::styleMask::borderless);
        scrollView = new RecordingScrollView;
        scrollView->setFrameShape(QFrame::NoFrame);
        // Bars would take from the clip view: the tests scroll through it.
        scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        clipView = new ClipView;
        scrollView->setContentView(clipView);
        timeline = new CountingTimelineView(nullptr, std::move(throttle));
        scrollView->setDocumentView(timeline);
        window->setContentView(scrollView);
        window->orderFront(nullptr);
        // Laid out: the clip view fills the scroll view, which fills the window. A size
        // below the window's minimum is never reached, so it is not waited for. Exposed,
        // as pointer moves reach only exposed windows.
        support::pumpUntil(
            [&] {
                return window->isVisible() && !window->isOccluded() && scrollView->size() == window->size() && clipView->size() == scrollView->size()
                    && (clipView->size() == clipSize || clipView->width() > clipSize.width());
            },
            std::chrono::seconds(60));
    }

    void show(const std::shared_ptr<Composition>& composition)
    {
        timeline->setRenderer(Renderer::make(composition));
        layOut();
    }

    // Lays the nodes out as the next paint would.
    void layOut() const { timeline->rootNode()->layoutSubtreeIfNeeded(); }

    std::shared_ptr<TrackView> viewOf(const std::shared_ptr<Track>& track) const
    {
        for (const auto& view : timeline->compositionView()->trackViews())
            if (view->track() == track)
                return view;
        return nullptr;
    }

    std::shared_ptr<platform::ui::Window> window;
    RecordingScrollView* scrollView = nullptr;
    ClipView* clipView = nullptr;
    CountingTimelineView* timeline = nullptr;
};

// A still of one colour, `seconds` long.
inline std::shared_ptr<Track> colouredStill(QColor colour, double seconds)
{
    return Track::make(Image::make(flatPicture(colour, 160, 90), seconds));
}

// An event of the type alone: the actions read where the pointer is from the window.
inline platform::display::Event eventOf(platform::display::EventType type)
{
    platform::display::Event event;
    event.type = type;
    return event;
}

// The middle of a node, in the timeline widget's coordinates (whole points): the tree's
// own, less the offset a scrolled timeline draws from.
inline QPoint middleOf(const std::shared_ptr<platform::ui::ViewNode>& node)
{
    const auto frame = node->convertTo(node->bounds(), nullptr);
    const auto* host = node->host();
    const auto offset = host ? host->rootOffset() : petrin::Point();
    return QPoint(int(std::floor(frame.midX() - offset.x)), int(std::floor(frame.midY() - offset.y)));
}

// `first` and `second` as the main storyline, `free` outside it from `offset`, at 24 fps.
inline std::shared_ptr<Composition> storylineAndFreeTrack(const std::shared_ptr<Track>& first, const std::shared_ptr<Track>& second,
    const std::shared_ptr<Track>& free, double offset)
{
    auto composition = Composition::make(std::nullopt, 24.0, Composition::Tracks {first, second, free});
    composition->setMainStoryline(composition->storyline({first, second}));
    composition->setOffset(offset, free);
    composition->normalize();
    return composition;
}

}
