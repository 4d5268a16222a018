// Capturing the screen from the X server: a full 1920×1080 screen and a 640×480
// area, through shared memory and through plain GetImage, beside a memcpy of the
// same bytes in the same run (alternating calls, so both see the same load). The
// bench starts its own 1920×1080 Xvfb. Heap allocations per call are counted once
// warm. Targets: with shared memory ≤ 2× the memcpy; 0 allocations per call.
// Beside them, a bare round trip to the server (one request and its reply, no
// pixels): every capture waits for one, so it is the part of a call no drawing
// or copying of ours can remove.

#include "Platform/Display/ScreenCapture.hpp"
#include "Platform/Display/WindowList.hpp"
#include "Platform/Display/XConnection.hpp"
#include "Platform/Graphics/Image.hpp"
#include "Support/CountedAllocations.hpp"
#include "Support/Measure.hpp"
#include "Support/Xvfb.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include <xcb/xcb.h>

namespace {

using platform::display::ScreenCapture;

struct Result {
    double capture = 0, copy = 0, allocations = 0;
    bool captured = true;
};

Result measure(int width, int height, bool sharedMemory)
{
    auto area = platform::graphics::Rect::make(0, 0, width, height);
    Result result;
    auto capture = [&] {
        auto image = ScreenCapture::image(area, platform::display::WindowListOption::all, 0,
            platform::display::WindowImageOption::shouldBeOpaque, {.sharedMemory = sharedMemory});
        result.captured = result.captured && image && image->width() == width;
    };
    auto measured = bench::sideBySide(200, capture, bench::FrameCopy(std::size_t(width) * height * 4), &bench::allocationCount);
    result.capture = measured.measuredMicroseconds;
    result.copy = measured.referenceMicroseconds;
    result.allocations = measured.allocations;
    return result;
}

// A GetInputFocus and its reply, beside the memcpy of `bytes`.
Result measureRoundTrip(std::size_t bytes)
{
    auto x = platform::display::XConnection::shared();
    Result result;
    if (!x) {
        result.captured = false;
        return result;
    }
    auto* c = x->raw();
    auto roundTrip = [&] {
        auto* reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
        result.captured = result.captured && reply;
        std::free(reply);
    };
    auto measured = bench::sideBySide(200, roundTrip, bench::FrameCopy(bytes));
    result.capture = measured.measuredMicroseconds;
    result.copy = measured.referenceMicroseconds;
    return result;
}

}

int main()
{
    auto display = support::Xvfb::ensure(false, "1920x1080x24");
    std::printf("Xvfb %s 1920×1080; load average before: %s\n\n", display.c_str(), bench::loadAverage().c_str());
    std::printf("%-22s %10s %10s %10s %10s %12s  %s\n", "", "µs/call", "frames/s", "memcpy µs", "ratio", "allocs/call",
        "targets (SHM ≤ 2× memcpy, 0 allocations)");
    for (auto [width, height] : {std::pair {1920, 1080}, {640, 480}}) {
        for (bool shared : {true, false}) {
            auto r = measure(width, height, shared);
            char name[64];
            std::snprintf(name, sizeof name, "%d×%d %s", width, height, shared ? "SHM" : "GetImage");
            std::printf("%-22s %10.0f %10.1f %10.0f %9.2f× %12.1f  %s%s\n", name, r.capture, 1e6 / r.capture, r.copy,
                r.capture / r.copy, r.allocations,
                shared ? (r.capture <= 2 * r.copy ? "speed met" : "speed NOT met") : "(reference)",
                shared ? (r.allocations == 0 ? ", allocations met" : ", allocations NOT met") : "");
            if (!r.captured)
                std::printf("  (a capture failed)\n");
        }
    }
    auto r = measureRoundTrip(std::size_t(640) * 480 * 4);
    std::printf("%-22s %10.0f %10s %10.0f %9.2f× %12s  %s\n", "round trip alone", r.capture, "", r.copy,
        r.capture / r.copy, "", "(in every capture; memcpy of 640×480)");
    if (!r.captured)
        std::printf("  (a round trip failed)\n");
    std::printf("\nLoad average after: %s\n", bench::loadAverage().c_str());
    return 0;
}
