// The window under the pointer: `topmostWindow(at:)` with 10, 50 and 200 windows of
// another process (the window helper) under Xvfb, beside one bare xcb_query_tree
// round trip on its own connection in the same run (alternating calls). The windows
// overlap on a grid; the point lies where several of them do.
// Target: < 2 ms per call at 50 windows.

#include "Platform/Display/Screen.hpp"
#include "Platform/Display/helper/WindowHelperClient.hpp"
#include "Support/Measure.hpp"
#include "Support/Xvfb.hpp"
#include "Vistrel/Utility/Utility.Window.hpp"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

int main()
{
    auto display = support::Xvfb::ensure();
    platform::display::ScreenSource::setCurrent(nullptr);
    std::printf("Xvfb %s 1280×800, no window manager (the root's children); load average before: %s\n\n",
        display.c_str(), bench::loadAverage().c_str());
    auto* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection))
        return 1;
    auto root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;

    support::WindowHelper helper;
    int made = 0;
    std::printf("%8s %16s %16s %10s  %s\n", "windows", "topmost µs/call", "query_tree µs", "ratio", "< 2 ms at 50");
    for (int count : {10, 50, 200}) {
        for (; made < count; ++made) {
            int x = 100 + (made % 20) * 40, y = 100 + (made / 20) * 40;
            helper.window("W" + std::to_string(made), x, y, 300, 200, "4060a0ff", 24, "override");
        }
        // Root (250, 200) lies under several windows of the grid; global y is up.
        petrin::Point point {250, 800 - 200};
        auto found = vistrel::ScreenWindowUtility::topmostWindow(point);
        if (!found)
            std::printf("  (no window found at the point)\n");
        auto queryTree = [&] {
            std::free(xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
        };
        auto r = bench::sideBySide(
            200,
            [&] {
                if (!vistrel::ScreenWindowUtility::topmostWindow(point))
                    found = std::nullopt;
            },
            queryTree);
        double topmost = r.measuredMicroseconds, tree = r.referenceMicroseconds;
        std::printf("%8d %16.0f %16.0f %9.1f×  %s\n", count, topmost, tree, topmost / tree,
            count == 50 ? (topmost < 2000 ? "met" : "NOT met") : "");
    }
    xcb_disconnect(connection);
    std::printf("\nLoad average after: %s\n", bench::loadAverage().c_str());
    return 0;
}
