// The editor's timeline with a long composition: 10 minutes of 200 tracks — a main
// storyline of 50 twelve-second tracks end to end and 150 free tracks of 5–40 s at
// seeded offsets, over four 1280 × 720 stills — in a scroll view whose clip view shows
// 1920 × 1080 points, at device pixel ratio 1, at the fitting zoom (3.1 points per
// second) and at 25. Every visible thumbnail is rendered before timing, and the preview
// work of every track, on screen or off, has come to rest.
//   full frame  the composition's measurement invalidated, the nodes laid out and the
//               visible 1920 × 1080 painted into an image on an open painter; beside it,
//               in the same run, QPainter::fillRect of as many rectangles of the same
//               sizes as the frame drew nodes and thumbnails, into the same image.
//               Target: at most 3× the reference and a median frame under 8 ms.
//   scroll      the visible rectangle moved 40 points, then painted;
//   zoom        the zoom times 1.25 and back, both levels warmed, laid out and painted.
//               Target for both: no heap allocation per frame after 10 warm-up frames
//               (Qt's own included); TAVRO_ALLOCATION_STACKS=1 prints the stacks of any.
//               Beside them, what one repaint request of the shown timeline costs Qt.
// Medians of 50 frames are printed, with the load average beside them.

#include "Support/AllocationStacks.hpp"
#include "Support/Measure.hpp"

#include "Studio/Media/Image.hpp"
#include "Studio/Preview/TrackPreviewGenerator.hpp"
#include "Studio/Renderer/Renderer.hpp"
#include "Studio/Studio/Composition.hpp"
#include "Studio/Studio/Track.hpp"
#include "Studio/UI/Component/ClipView.hpp"
#include "Studio/UI/View/Studio/CompositionView.hpp"
#include "Studio/UI/View/Studio/TrackPreviewView.hpp"
#include "Studio/UI/View/Studio/TrackView.hpp"
#include "Studio/UI/View/Timeline/TimelineView.hpp"

#include "Platform/Graphics/CIImage.hpp"
#include "Platform/UI/ScrollView.hpp"
#include "Platform/UI/ViewNode.hpp"
#include "Platform/UI/Window.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

namespace {

using namespace studio;
using Clock = std::chrono::steady_clock;

constexpr int clipWidth = 1920;
constexpr int clipHeight = 1080;
constexpr int warmUpFrames = 10;
constexpr int measuredFrames = 50;

std::shared_ptr<Composition> longComposition()
{
    const platform::graphics::Color colours[] = {{0.27, 0.43, 0.78, 1}, {0.24, 0.63, 0.35, 1}, {0.75, 0.47, 0.24, 1}, {0.67, 0.31, 0.63, 1}};
    std::vector<platform::graphics::CIImage> stills;
    for (const auto& colour : colours)
        stills.push_back(platform::graphics::CIImage::withColor(colour).cropped(platform::graphics::Rect::make(0, 0, 1280, 720)));

    Composition::Tracks main;
    for (int i = 0; i < 50; ++i)
        main.push_back(Track::make(Image::make(stills[std::size_t(i) % 4], 12)));
    std::mt19937 random(2026);
    std::uniform_real_distribution<double> length(5, 40);
    std::vector<std::pair<std::shared_ptr<Track>, double>> free;
    for (int i = 0; i < 150; ++i) {
        const double seconds = std::round(length(random));
        const double offset = std::round(std::uniform_real_distribution<double>(0, 600 - seconds)(random));
        free.emplace_back(Track::make(Image::make(stills[std::size_t(i) % 4], seconds)), offset);
    }
    Composition::Tracks all = main;
    for (const auto& [track, offset] : free)
        all.push_back(track);
    auto composition = Composition::make(std::nullopt, std::nullopt, all);
    composition->setMainStoryline(composition->storyline(main));
    for (const auto& [track, offset] : free)
        composition->setOffset(offset, track);
    return composition;
}

// The timeline as the editor builds it, in a window whose clip view is 1920 × 1080.
struct Editor {
    Editor()
    {
        window = platform::ui::Window::make(QRect(0, 0, clipWidth, clipHeight), platform::ui::styleMask::borderless);
        scrollView = new platform::ui::ScrollView;
        scrollView->setFrameShape(QFrame::NoFrame);
        scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        clipView = new ClipView;
        scrollView->setContentView(clipView);
        timeline = new TimelineView;
        scrollView->setDocumentView(timeline);
        window->setContentView(scrollView);
        window->orderFront(nullptr);
        pumpUntil([&] { return clipView->size() == QSize(clipWidth, clipHeight); });
    }

    static void pumpUntil(const std::function<bool()>& condition)
    {
        QElapsedTimer timer;
        timer.start();
        while (!condition()) {
            if (timer.elapsed() > 120'000) {
                std::fprintf(stderr, "The timeline did not settle within two minutes\n");
                std::exit(1);
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    }

    std::shared_ptr<platform::ui::Window> window;
    platform::ui::ScrollView* scrollView = nullptr;
    ClipView* clipView = nullptr;
    TimelineView* timeline = nullptr;
};

// One frame of the timeline: lays the nodes out and paints the visible rectangle into
// `image` through the open `painter`.
void paintVisible(TimelineView& timeline, QPainter& painter)
{
    const auto& root = timeline.rootNode();
    root->layoutSubtreeIfNeeded();
    const auto visible = timeline.visibleRect();
    // The transform put back by hand: a saved painter state is an allocation of the
    // harness's own, which the frame's count would include.
    const QTransform before = painter.worldTransform();
    painter.translate(-visible.minX(), -visible.minY());
    root->render(painter, visible);
    painter.setWorldTransform(before);
}

bool intersects(const petrin::Rect& a, const petrin::Rect& b)
{
    return a.minX() < b.maxX() && b.minX() < a.maxX() && a.minY() < b.maxY() && b.minY() < a.maxY();
}

// The track views in the visible rectangle, in the timeline's coordinates.
std::vector<std::shared_ptr<TrackView>> visibleTrackViews(const TimelineView& timeline)
{
    std::vector<std::shared_ptr<TrackView>> views;
    const auto visible = timeline.visibleRect();
    for (const auto& view : timeline.compositionView()->trackViews())
        if (intersects(view->convertTo(view->bounds(), timeline.rootNode().get()), visible))
            views.push_back(view);
    return views;
}

// Whether every track's previews are at rest: none still to be asked for once a zoom
// rests, none pending or being made, on screen or off.
bool previewsAtRest(const TimelineView& timeline)
{
    for (const auto& view : timeline.compositionView()->trackViews()) {
        const auto preview = view->previewView();
        if (!preview)
            continue;
        if (preview->awaitsRequest())
            return false;
        const auto& generator = preview->generator();
        if (generator && (!generator->pendingTimes().empty() || !generator->requests().empty()))
            return false;
    }
    return true;
}

// Paints until every visible track's thumbnails are rendered and drawn. Before timing
// (`beforeTiming`), also until the other tracks' previews are at rest and their
// generators have dropped older layouts, so that the figures show the frames alone and
// not the preview work a settled zoom or scroll leaves on other threads.
void settle(Editor& editor, QPainter& painter, bool beforeTiming = false)
{
    Editor::pumpUntil([&] {
        paintVisible(*editor.timeline, painter);
        for (const auto& view : visibleTrackViews(*editor.timeline)) {
            const auto preview = view->previewView();
            if (!preview || preview->previewTimes().empty())
                continue;
            const auto& generator = preview->generator();
            if (!generator || !generator->pendingTimes().empty() || !generator->requests().empty())
                return false;
            // A cell past the source's end has no picture: the generator names it unavailable.
            const auto unavailable = generator->unavailableTimes();
            for (double time : preview->previewTimes())
                if (!generator->preview(time) && std::find(unavailable.begin(), unavailable.end(), time) == unavailable.end())
                    return false;
        }
        return !beforeTiming || previewsAtRest(*editor.timeline);
    });
    if (beforeTiming) {
        // A generator drops older layouts pruneDelay after its last request ended, on a
        // queue of its own that tells nobody: the previews stay at rest for twice that.
        QElapsedTimer rest;
        rest.start();
        Editor::pumpUntil([&] {
            if (!previewsAtRest(*editor.timeline))
                rest.restart();
            return rest.elapsed() > 2 * TrackPreviewGenerator::pruneDelay.count();
        });
    }
    paintVisible(*editor.timeline, painter);
}

// The rectangles one frame draws: every node meeting the visible area, and each
// thumbnail cell the previews drew.
std::vector<QRectF> drawnRectangles(const TimelineView& timeline)
{
    std::vector<QRectF> rectangles;
    const auto visible = timeline.visibleRect();
    const auto* root = timeline.rootNode().get();
    std::function<void(const platform::ui::ViewNode&)> visit = [&](const platform::ui::ViewNode& node) {
        if (node.isHidden())
            return;
        const auto frame = node.convertTo(node.bounds(), root);
        if (!intersects(frame, visible))
            return;
        for (const auto& subview : node.subviews())
            visit(*subview);
        rectangles.emplace_back(frame.minX() - visible.minX(), frame.minY() - visible.minY(), frame.size.width, frame.size.height);
        if (auto* preview = dynamic_cast<const TrackPreviewView*>(&node)) {
            const auto [first, end] = preview->drawnSlots();
            const double height = preview->bounds().size.height;
            for (auto slot = first; slot < end; ++slot)
                rectangles.emplace_back(frame.minX() - visible.minX(), frame.minY() - visible.minY(), height * 16 / 9, height);
        }
    };
    visit(*root);
    return rectangles;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct FrameFigures {
    double medianMilliseconds = 0;
    double referenceMilliseconds = 0;
    double allocationsPerFrame = 0;
};

// What the application does between two frames: the repaints they asked for are made.
void betweenFrames()
{
    QCoreApplication::processEvents();
}

// Runs `frame` ten times unmeasured, then fifty times measured (each followed by the
// reference, when there is one); allocations are counted around the measured frames only.
FrameFigures measure(const std::function<void()>& frame, const std::function<void()>& reference = nullptr)
{
    for (int i = 0; i < warmUpFrames; ++i) {
        frame();
        betweenFrames();
    }
    auto& allocations = bench::AllocationStacks::shared();
    std::vector<double> frames, references;
    std::uint64_t counted = 0;
    // Classifying takes a backtrace per allocation: only when the stacks are asked for.
    const bool stacks = std::getenv("TAVRO_ALLOCATION_STACKS") != nullptr;
    if (stacks)
        allocations.start();
    for (int i = 0; i < measuredFrames; ++i) {
        const auto before = allocations.total.load();
        const auto start = Clock::now();
        frame();
        const auto middle = Clock::now();
        counted += allocations.total.load() - before;
        frames.push_back(std::chrono::duration<double, std::milli>(middle - start).count());
        if (reference) {
            reference();
            references.push_back(std::chrono::duration<double, std::milli>(Clock::now() - middle).count());
        }
        betweenFrames();
    }
    if (stacks)
        allocations.stop();
    FrameFigures figures;
    figures.medianMilliseconds = median(frames);
    figures.referenceMilliseconds = references.empty() ? 0 : median(references);
    figures.allocationsPerFrame = double(counted) / measuredFrames;
    return figures;
}

void runAt(Editor& editor, double secondLength, const char* name)
{
    auto& timeline = *editor.timeline;
    timeline.setSecondLength(secondLength);
    editor.clipView->setBoundsOrigin(petrin::Point(0, 0));
    QImage image(clipWidth, clipHeight, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    settle(editor, painter, true);

    // Full frames, beside the same rectangles filled.
    const auto rectangles = drawnRectangles(timeline);
    const QColor fill(80, 80, 80);
    const auto full = measure(
        [&] {
            timeline.compositionView()->invalidateIntrinsicContentSize();
            paintVisible(timeline, painter);
        },
        [&] {
            for (const auto& rectangle : rectangles)
                painter.fillRect(rectangle, fill);
        });
    std::printf("%-8s full frame   median %7.3f ms   fillRect reference (%zu rectangles) %7.3f ms   ratio %5.2f   %.1f allocations/frame\n", name,
        full.medianMilliseconds, rectangles.size(), full.referenceMilliseconds, full.medianMilliseconds / full.referenceMilliseconds,
        full.allocationsPerFrame);

    // Scroll frames along a path warmed once beforehand, so that every thumbnail on it is rendered.
    const double maxX = std::max(0.0, timeline.documentSize().width() - double(clipWidth));
    const double maxY = std::max(0.0, timeline.documentSize().height() - double(clipHeight));
    std::vector<petrin::Point> path;
    for (int i = 0; i <= warmUpFrames + measuredFrames; ++i) {
        // Across where there is room, else down.
        const double step = 40.0 * i;
        path.emplace_back(maxX > 0 ? std::min(step, maxX) : 0, maxX > 0 ? 0 : std::min(step, maxY));
    }
    for (const auto& point : path) {
        editor.clipView->setBoundsOrigin(point);
        settle(editor, painter);
    }
    editor.clipView->setBoundsOrigin(path.front());
    settle(editor, painter, true);
    std::size_t next = 0;
    editor.clipView->setBoundsOrigin(path[next++]);
    paintVisible(timeline, painter);
    const auto scroll = measure([&] {
        editor.clipView->setBoundsOrigin(path[std::min(next++, path.size() - 1)]);
        paintVisible(timeline, painter);
    });
    std::printf("%-8s scroll frame median %7.3f ms   %.1f allocations/frame\n", name, scroll.medianMilliseconds, scroll.allocationsPerFrame);

    // Zoom frames: both levels warmed, then in and out by turns.
    editor.clipView->setBoundsOrigin(petrin::Point(0, 0));
    const double levels[] = {secondLength * 1.25, secondLength};
    timeline.setSecondLength(levels[0]);
    settle(editor, painter);
    timeline.setSecondLength(levels[1]);
    settle(editor, painter, true);
    int turn = 0;
    const auto zoom = measure([&] {
        timeline.setSecondLength(levels[turn++ % 2]);
        paintVisible(timeline, painter);
    });
    std::printf("%-8s zoom frame   median %7.3f ms   %.1f allocations/frame\n", name, zoom.medianMilliseconds, zoom.allocationsPerFrame);
}

}

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Device pixel ratio 1 whatever the environment says.
    unsetenv("QT_SCALE_FACTOR");
    QApplication application(argc, argv);
    std::printf("load average %s, %d processors\n", bench::loadAverage().c_str(), bench::processorCount());

    Editor editor;
    auto composition = longComposition();
    editor.timeline->setRenderer(Renderer::make(composition));
    editor.timeline->rootNode()->layoutSubtreeIfNeeded();
    const auto fitting = editor.timeline->fittingSecondLength();
    std::printf("200 tracks over 600 s; fitting zoom %.2f points per second\n", fitting.value_or(0));

    runAt(editor, fitting.value_or(3.1), "fitting");
    runAt(editor, 25, "25 pt/s");

    // The floor under the scroll and zoom figures: what Qt itself takes for one repaint
    // request of the shown timeline, once the previous one has been painted.
    const auto visible = editor.timeline->visibleRect();
    const QRect exposed(int(visible.minX()), int(visible.minY()), int(visible.width()), int(visible.height()));
    const auto update = measure([&] { editor.timeline->update(exposed); });
    std::printf("reference: one QWidget::update() after a repaint   %.1f allocations\n", update.allocationsPerFrame);
    return 0;
}
