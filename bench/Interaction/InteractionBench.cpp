// The overlay's costs at 1920×1080: `render()` of an empty overlay and of one with
// three click markers and two keystroke labels, for the raster and the OpenGL
// renderer, beside a memcpy of one 1920×1080 frame in the same run. Then how soon
// a click shows: an XTest click under Xvfb until `render()` shows its marker,
// beside the same click until the global monitor hands over its event.
// Targets: empty < 50 µs; with content < 25 % of the memcpy; click shown < 100 ms.

#include "Platform/Display/EventMonitor.hpp"
#include "Platform/Display/Screen.hpp"
#include "Platform/Graphics/Image.hpp"
#include "Platform/Graphics/LayerSnapshot.hpp"
#include "Platform/Media/PixelBuffer.hpp"
#include "Support/EventLoop.hpp"
#include "Support/Measure.hpp"
#include "Support/WidgetApplication.hpp"
#include "Support/Xvfb.hpp"
#include "Support/XvfbInput.hpp"
#include "Vistrel/Interaction/Interaction.Manager.View.hpp"
#include "Vistrel/Interaction/Interaction.Manager.hpp"
#include "Vistrel/Interaction/Interaction.Renderer.Metal.hpp"
#include "Vistrel/Interaction/Interaction.Renderer.OpenGL.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

using namespace vistrel;
using platform::graphics::LayerItem;
using platform::graphics::LayerSnapshot;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int width = 1920;
constexpr int height = 1080;


// Mean µs of `step` over `rounds` after a few unmeasured ones.
template<typename Step>
double microseconds(int rounds, Step&& step)
{
    for (int i = 0; i < 5; ++i)
        step();
    auto start = Clock::now();
    for (int i = 0; i < rounds; ++i)
        step();
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / rounds;
}

// Three markers mid-animation and two labels, as the manager publishes them.
std::shared_ptr<const LayerSnapshot> busySnapshot(InteractionView& view)
{
    auto snapshot = std::make_shared<LayerSnapshot>();
    snapshot->size = {width, height};
    snapshot->scale = 1;
    for (auto [x, y, side] : {std::tuple {300.0, 700.0, 50.0}, {900.0, 500.0, 40.0}, {1500.0, 300.0, 30.0}}) {
        LayerItem item;
        item.kind = LayerItem::Kind::oval;
        item.rect = platform::graphics::Rect::make(x, y, side, side);
        item.red = 1;
        item.alpha = 0.8;
        snapshot->items.push_back(item);
    }
    double y = 52;
    for (auto* label : view.keyboardViews()) {
        auto size = label->intrinsicSize();
        LayerItem capsule;
        capsule.kind = LayerItem::Kind::roundedRectangle;
        capsule.rect = platform::graphics::Rect::make((width - size.width) / 2, y, size.width, size.height);
        capsule.cornerRadius = size.height / 2;
        capsule.alpha = 0.8;
        snapshot->items.push_back(capsule);
        LayerItem text;
        text.kind = LayerItem::Kind::image;
        text.rect = capsule.rect;
        text.image = label->textImage(1);
        snapshot->items.push_back(text);
        y -= 32;
    }
    return snapshot;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5))];
}

}

int main()
{
    auto display = support::Xvfb::ensure();
    support::WidgetApplication::application();
    platform::display::ScreenSource::setCurrent(nullptr);
    std::printf("Load average before: %s\n", bench::loadAverage().c_str());

    double copy = microseconds(200, bench::FrameCopy(std::size_t(width) * height * 4));

    InteractionView view({width, height});
    view.addKeyboardInteraction({KeyboardInteraction::Kind::hotkey, "\u2318C"});
    view.addKeyboardInteraction({KeyboardInteraction::Kind::localized, "Hello"});
    auto busy = busySnapshot(view);
    auto empty = std::make_shared<const LayerSnapshot>(LayerSnapshot {{width, height}, 1, {}});

    struct Row {
        const char* name;
        double empty, busy;
    };
    std::vector<Row> rows;
    // As the capture thread renders: from a thread of its own, again and again.
    auto onWorker = [](auto&& work) {
        std::thread worker(work);
        worker.join();
    };
    {
        std::shared_ptr<const LayerSnapshot> shown = empty;
        MetalInteractionRenderer raster([&] { return shown; }, {width, height});
        Row row {"raster (\"Metal\")", 0, 0};
        onWorker([&] {
            row.empty = microseconds(500, [&] { raster.render(); });
            shown = busy;
            row.busy = microseconds(200, [&] { raster.render(); });
        });
        rows.push_back(row);
    }
    {
        std::shared_ptr<const LayerSnapshot> shown = empty;
        OpenGLInteractionRenderer openGL([&] { return shown; }, {width, height});
        Row row {"OpenGL (llvmpipe)", 0, 0};
        onWorker([&] {
            row.empty = microseconds(200, [&] { openGL.render(); });
            shown = busy;
            row.busy = microseconds(500, [&] { openGL.render(); });
        });
        rows.push_back(row);
    }
    std::printf("\nrender() at 1920×1080, µs per call (memcpy of one frame: %.0f µs)\n", copy);
    std::printf("%-20s %12s %14s %12s\n", "", "empty", "3 markers+2", "vs memcpy");
    for (auto& row : rows)
        std::printf("%-20s %12.1f %14.1f %11.0f%%   empty < 50 µs: %s; content < 25 %%: %s\n", row.name, row.empty,
            row.busy, 100 * row.busy / copy, row.empty < 50 ? "met" : "NOT met", row.busy < copy / 4 ? "met" : "NOT met");

    // How soon a click shows, under Xvfb with the global monitors active. The area:
    // root (100, 100, 400, 300) on the 1280×800 screen.
    auto manager = InteractionManager::make(petrin::Point {100, 400}, {400, 300});
    Clock::time_point delivered;
    auto token = platform::display::EventMonitor::addGlobalMonitor(platform::display::EventMasks::leftMouseDown,
        [&](const platform::display::Event& event) {
            delivered = Clock::now();
            manager->handle(event);
        });
    support::XvfbInput input;
    std::vector<double> toEvent, toMarker;
    for (int click = 0; click < 12; ++click) {
        int x = 150 + (click % 4) * 90, y = 150 + (click / 4) * 90;
        input.movePointer(std::int16_t(x), std::int16_t(y));
        delivered = {};
        auto pressed = Clock::now();
        input.buttonPress(1);
        input.buttonRelease(1);
        // The marker's centre in the overlay's buffer (rows top down).
        int cx = x - 100, cy = y - 100;
        bool shown = support::EventLoop::pumpUntil(
            [&] {
                auto image = manager->render().pixelBuffer();
                auto p = platform::graphics::readPixel(*image, cx, cy);
                return p.red >= 200 && p.alpha > 150;
            },
            std::chrono::seconds(2));
        auto seen = Clock::now();
        if (std::getenv("BENCH_VERBOSE"))
            std::printf("click %d shown %d delivered %d\n", click, int(shown), int(delivered != Clock::time_point {}));
        if (shown && delivered != Clock::time_point {}) {
            toEvent.push_back(std::chrono::duration<double, std::milli>(delivered - pressed).count());
            toMarker.push_back(std::chrono::duration<double, std::milli>(seen - pressed).count());
        }
        // The marker fades before the next click.
        support::EventLoop::pumpUntil([&] { return manager->snapshot()->isEmpty(); }, std::chrono::seconds(3));
    }
    platform::display::EventMonitor::removeMonitor(token);
    std::printf("\nXTest click until … (ms over %zu clicks)     p50      max\n", toMarker.size());
    std::printf("  the global monitor has the event      %7.1f  %7.1f\n", percentile(toEvent, 0.5), percentile(toEvent, 1));
    std::printf("  render() shows the marker             %7.1f  %7.1f   < 100 ms: %s\n", percentile(toMarker, 0.5),
        percentile(toMarker, 1), !toMarker.empty() && percentile(toMarker, 1) < 100 ? "met" : "NOT met");
    std::printf("Load average after: %s\n", bench::loadAverage().c_str());
    return 0;
}
