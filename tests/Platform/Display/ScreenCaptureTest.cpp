#include "Platform/Display/CursorImage.hpp"
#include "Platform/Display/ScreenCapture.hpp"
#include "Platform/Display/WindowList.hpp"
#include "Platform/Display/helper/WindowHelperClient.hpp"
#include "Platform/Graphics/Image.hpp"
#include "Platform/Media/PixelFormat.hpp"
#include "Support/EventLoop.hpp"
#include "Support/Xvfb.hpp"
#include "Support/XvfbInput.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using namespace platform::display;
using platform::graphics::Image;
using platform::graphics::Pixel;
using platform::graphics::Rect;

constexpr Pixel red {255, 0, 0, 255}, green {0, 255, 0, 255}, blue {0, 0, 255, 255}, white {255, 255, 255, 255};

class ScreenCaptureTest : public ::testing::Test {
protected:
    void SetUp() override { support::Xvfb::ensure(); }

    // GetImage alone, for the reads that shared segments must agree with.
    static constexpr ScreenCapture::Reading plainReading {.sharedMemory = false};

    // Quadrants of a 200×100 image: red, green (top), blue, white (bottom).
    static bool hasQuadrants(const std::shared_ptr<const Image>& image, int left = 0, int top = 0)
    {
        return image && image->pixel(left + 50, top + 25) == red && image->pixel(left + 150, top + 25) == green
            && image->pixel(left + 50, top + 75) == blue && image->pixel(left + 150, top + 75) == white;
    }
};

TEST_F(ScreenCaptureTest, AreaAndWindowKeepTheQuadrantsInPlace)
{
    support::WindowHelper helper;
    auto window = helper.window("Quads", 100, 100, 200, 100, "000000ff", 24, "override");
    helper.command("quadrants " + std::to_string(window));

    auto area = ScreenCapture::image(Rect::make(100, 100, 200, 100), WindowListOption::all, 0,
        WindowImageOption::shouldBeOpaque);
    ASSERT_TRUE(area);
    EXPECT_EQ(area->width(), 200);
    EXPECT_EQ(area->height(), 100);
    EXPECT_EQ(area->pixelFormat(), platform::media::kCVPixelFormatType_32BGRA);
    EXPECT_TRUE(hasQuadrants(area));

    auto around = ScreenCapture::image(Rect::make(99, 99, 202, 102), WindowListOption::all, 0, 0);
    ASSERT_TRUE(around);
    EXPECT_TRUE(hasQuadrants(around, 1, 1));
    for (auto p : {around->pixel(0, 0), around->pixel(201, 101)})
        EXPECT_TRUE(p != red && p != green && p != blue && p != white) << "one pixel outside is the background";
    EXPECT_EQ(around->pixel(0, 0).alpha, 255);

    // A window in front does not hide the window's own pixels.
    helper.window("Cover", 120, 110, 60, 40, "808080ff", 24, "override");
    std::shared_ptr<const Image> alone;
    EXPECT_TRUE(support::EventLoop::pumpUntil(
        [&] {
            alone = ScreenCapture::image(Rect::null(), WindowListOption::includingWindow, window, 0);
            return hasQuadrants(alone);
        }, std::chrono::seconds(60)));
    EXPECT_EQ(alone->width(), 200);

    EXPECT_FALSE(ScreenCapture::image(Rect::make(5000, 5000, 10, 10), WindowListOption::all, 0, 0));
    helper.command("destroy " + std::to_string(window));
    EXPECT_FALSE(ScreenCapture::image(Rect::null(), WindowListOption::includingWindow, window, 0));
}

TEST_F(ScreenCaptureTest, AWindowTakingADestroyedWindowsIdIsCapturedToo)
{
    WindowId first = 0;
    {
        support::WindowHelper helper;
        first = helper.window("Before", 100, 100, 200, 100, "000000ff", 24, "override");
        helper.command("quadrants " + std::to_string(first));
        EXPECT_TRUE(support::EventLoop::pumpUntil(
            [&] { return hasQuadrants(ScreenCapture::image(Rect::null(), WindowListOption::includingWindow, first, 0)); }, std::chrono::seconds(60)));
    }
    // The server hands the closed client's ids to the next one.
    support::WindowHelper helper;
    auto second = helper.window("After", 300, 300, 200, 100, "000000ff", 24, "override");
    helper.command("quadrants " + std::to_string(second));
    if (second != first)
        GTEST_SKIP() << "the server gave the new window another id";
    EXPECT_TRUE(support::EventLoop::pumpUntil(
        [&] { return hasQuadrants(ScreenCapture::image(Rect::null(), WindowListOption::includingWindow, second, 0)); }, std::chrono::seconds(60)));
}

TEST_F(ScreenCaptureTest, ArrayOfNothingIsOpaqueBlack)
{
    auto image = ScreenCapture::image(Rect::make(10, 10, 40, 30), std::vector<WindowId> {0},
        WindowImageOption::shouldBeOpaque);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 40);
    EXPECT_EQ(image->pixel(0, 0), (Pixel {0, 0, 0, 255}));
    EXPECT_EQ(image->pixel(39, 29), (Pixel {0, 0, 0, 255}));
}

TEST_F(ScreenCaptureTest, ArrayDrawsTheWindowsOverBlack)
{
    support::WindowHelper helper;
    auto back = helper.window("Back", 100, 100, 200, 100, "0000ffff", 24, "override");
    auto front = helper.window("Front", 150, 100, 50, 50, "ff0000ff", 24, "override");
    std::shared_ptr<const Image> image;
    EXPECT_TRUE(support::EventLoop::pumpUntil(
        [&] {
            image = ScreenCapture::image(Rect::make(50, 100, 300, 100), std::vector<WindowId> {front, back},
                WindowImageOption::shouldBeOpaque);
            return image && image->pixel(120, 10) == red && image->pixel(60, 10) == blue;
        }, std::chrono::seconds(60)));
    EXPECT_EQ(image->pixel(10, 10), (Pixel {0, 0, 0, 255})) << "outside both windows";
}

// Windows with the frame their manager drew round them: a process of its own runs
// openbox.
class ScreenCaptureFrameTest : public ScreenCaptureTest {
protected:
    void SetUp() override { support::Xvfb::ensure(true); }

    // Whether `image` at (left, top) shows what `screen` shows over the same width and height.
    static bool showsTheSame(const Image& image, int left, int top, const Image& screen)
    {
        for (int y = 0; y < screen.height(); ++y)
            for (int x = 0; x < screen.width(); ++x)
                if (image.pixel(left + x, top + y) != screen.pixel(x, y))
                    return false;
        return true;
    }
};

// A recorded window is what the user sees of it: its title bar and edges come with
// it, as the screen shows them, never black. An area reaching past the screen's
// edge keeps the window in its place and is black beyond the edge.
TEST_F(ScreenCaptureFrameTest, AListedWindowComesWithItsFrameInItsPlace)
{
    support::WindowHelper helper;
    auto window = helper.window("Framed", 300, 200, 200, 100, "0000ffff", 24, "normal");
    // Once openbox has framed and placed the window and the screen shows it with its title bar.
    std::optional<Rect> bounds;
    std::shared_ptr<const Image> screen, listed, pastTheEdge;
    ASSERT_TRUE(support::EventLoop::pumpUntil(
        [&] {
            bounds = WindowList::boundsOf(window);
            if (!bounds || bounds->height() <= 100 || bounds->minX() < 0 || bounds->minY() < 0)
                return false;
            screen = ScreenCapture::image(*bounds, WindowListOption::all, 0, WindowImageOption::shouldBeOpaque);
            return screen && screen->pixel(screen->width() / 2, screen->height() / 2) == blue
                && screen->pixel(screen->width() / 2, 2) != Pixel {0, 0, 0, 255};
        }, std::chrono::seconds(60)));
    const int left = int(bounds->minX()), top = int(bounds->minY());
    const int width = int(bounds->width()), height = int(bounds->height());
    const auto options = WindowImageOption::shouldBeOpaque | WindowImageOption::boundsIgnoreFraming;
    EXPECT_TRUE(support::EventLoop::pumpUntil(
        [&] {
            // Grabbed again each time: openbox repaints the title bar when focus moves.
            screen = ScreenCapture::image(*bounds, WindowListOption::all, 0, WindowImageOption::shouldBeOpaque);
            listed = ScreenCapture::image(*bounds, std::vector<WindowId> {window}, options);
            return screen && listed && listed->width() == width && listed->height() == height && showsTheSame(*listed, 0, 0, *screen);
        }, std::chrono::seconds(60)));

    const int beyond = 40;
    EXPECT_TRUE(support::EventLoop::pumpUntil(
        [&] {
            screen = ScreenCapture::image(*bounds, WindowListOption::all, 0, WindowImageOption::shouldBeOpaque);
            pastTheEdge = ScreenCapture::image(Rect::make(-beyond, top, left + width + beyond, height), std::vector<WindowId> {window}, options);
            return screen && pastTheEdge && pastTheEdge->width() == left + width + beyond && showsTheSame(*pastTheEdge, beyond + left, 0, *screen);
        }, std::chrono::seconds(60)));
    ASSERT_TRUE(pastTheEdge);
    EXPECT_EQ(pastTheEdge->pixel(0, height / 2), (Pixel {0, 0, 0, 255})) << "past the screen's edge";
    EXPECT_EQ(pastTheEdge->pixel(beyond + left - 1, height / 2), (Pixel {0, 0, 0, 255})) << "beside the window";
}

TEST_F(ScreenCaptureTest, SharedMemoryAndPlainReadsAgreeAndSegmentsAreReused)
{
    support::WindowHelper helper;
    auto window = helper.window("Quads", 100, 100, 200, 100, "000000ff", 24, "override");
    helper.command("quadrants " + std::to_string(window));
    auto area = Rect::make(90, 95, 230, 120);
    auto shared = ScreenCapture::image(area, WindowListOption::all, 0, WindowImageOption::shouldBeOpaque);
    auto plain = ScreenCapture::image(area, WindowListOption::all, 0, WindowImageOption::shouldBeOpaque, plainReading);
    ASSERT_TRUE(shared && plain);
    EXPECT_TRUE(ScreenCapture::isOverSharedSegment(*shared));
    EXPECT_FALSE(ScreenCapture::isOverSharedSegment(*plain));
    for (int y = 0; y < shared->height(); ++y)
        ASSERT_EQ(std::memcmp(shared->data() + y * shared->bytesPerRow(), plain->data() + y * plain->bytesPerRow(),
                      std::size_t(shared->width()) * 4),
            0)
            << "row " << y;

    // A held image keeps its segment: counted once both are released.
    shared.reset();
    plain.reset();
    auto segments = ScreenCapture::sharedSegmentCount();
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(ScreenCapture::image(area, WindowListOption::all, 0, WindowImageOption::shouldBeOpaque));
    EXPECT_EQ(ScreenCapture::sharedSegmentCount(), segments);
}

// The image lies over the shared segment with its rows widened to whole 16 pixels
// (to the left where the root ends), drawn there by Render or read by ShmGetImage:
// every width and edge must read as GetImage does.
TEST_F(ScreenCaptureTest, AreasOfAnyWidthAndEdgeAgreeWithPlainReads)
{
    auto root = ScreenCapture::image(Rect::infinite(), WindowListOption::all, 0, 0);
    ASSERT_TRUE(root);
    const int width = root->width(), height = root->height();
    root.reset();
    support::WindowHelper helper;
    auto left = helper.window("Left", 100, 100, 200, 100, "000000ff", 24, "override");
    auto right = helper.window("Right", width - 200, height - 100, 200, 100, "000000ff", 24, "override");
    helper.command("quadrants " + std::to_string(left));
    helper.command("quadrants " + std::to_string(right));

    struct Case {
        const char* what;
        Rect area;
    } cases[] = {
        {"widened to the right", Rect::make(90, 95, 230, 120)},
        {"a whole number of 16 pixels", Rect::make(100, 100, 192, 100)},
        {"widened to the left at the root's edge", Rect::make(width - 230, height - 105, 230, 105)},
        {"narrow, in the corner", Rect::make(width - 7, height - 10, 7, 10)},
        {"one pixel", Rect::make(150, 150, 1, 1)},
        {"all but the first column", Rect::make(1, 1, width - 1, 3)},
        {"the whole root", Rect::make(0, 0, width, height)},
    };
    for (bool drawn : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (drawn ? ", drawn by Render" : ", read by ShmGetImage"));
            auto shared = ScreenCapture::image(c.area, WindowListOption::all, 0, WindowImageOption::shouldBeOpaque,
                {.rootIntoSegments = drawn});
            auto plain
                = ScreenCapture::image(c.area, WindowListOption::all, 0, WindowImageOption::shouldBeOpaque, plainReading);
            ASSERT_TRUE(shared && plain);
            EXPECT_TRUE(ScreenCapture::isOverSharedSegment(*shared));
            ASSERT_EQ(shared->width(), int(c.area.width()));
            ASSERT_EQ(shared->height(), int(c.area.height()));
            ASSERT_EQ(plain->width(), shared->width());
            EXPECT_EQ(shared->bytesPerRow() % 64, 0u);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(shared->data()) % 64, 0u);
            for (int y = 0; y < shared->height(); ++y)
                ASSERT_EQ(std::memcmp(shared->data() + y * shared->bytesPerRow(), plain->data() + y * plain->bytesPerRow(),
                              std::size_t(shared->width()) * 4),
                    0)
                    << "row " << y;
            EXPECT_EQ(shared->pixel(shared->width() - 1, shared->height() - 1).alpha, 255);
        }
    }
    auto corner = ScreenCapture::image(Rect::make(width - 200, height - 100, 200, 100), WindowListOption::all, 0, 0);
    EXPECT_TRUE(hasQuadrants(corner));
}

// A segment is lent to the image over it: while the image (or its raster alone) is
// held, later captures go to other segments and never change its pixels.
TEST_F(ScreenCaptureTest, AHeldImageKeepsItsPixelsWhileTheRingGrows)
{
    support::WindowHelper helper;
    auto window = helper.window("Held", 100, 100, 200, 100, "ff0000ff", 24, "override");
    auto area = Rect::make(100, 100, 200, 100);
    auto capture = [&] { return ScreenCapture::image(area, WindowListOption::all, 0, WindowImageOption::shouldBeOpaque); };
    std::shared_ptr<const Image> held;
    ASSERT_TRUE(support::EventLoop::pumpUntil(
        [&] {
            held = capture();
            return held && held->pixel(10, 10) == red;
        }, std::chrono::seconds(60)));
    ASSERT_TRUE(ScreenCapture::isOverSharedSegment(*held));
    const std::vector<std::uint8_t> before(held->data(), held->data() + held->bytesPerRow() * held->height());
    auto made = ScreenCapture::sharedSegmentCount();

    helper.command("fill " + std::to_string(window) + " 0 0 200 100 0000ffff");
    std::shared_ptr<const Image> later;
    ASSERT_TRUE(support::EventLoop::pumpUntil(
        [&] {
            later = capture();
            return later && later->pixel(10, 10) == blue;
        }, std::chrono::seconds(60)));
    // Another segment, whether a free one of the ring (left by earlier captures of the
    // process) or a new one: never the held one.
    EXPECT_TRUE(ScreenCapture::isOverSharedSegment(*later));
    EXPECT_NE(later->data(), held->data());
    EXPECT_GE(ScreenCapture::sharedSegmentCount(), made);
    EXPECT_EQ(std::memcmp(before.data(), held->data(), before.size()), 0);

    // The raster alone keeps its segment as well.
    auto raster = later->raster();
    const auto* rasterBytes = static_cast<const std::uint8_t*>(raster->baseAddress());
    later.reset();
    helper.command("fill " + std::to_string(window) + " 0 0 200 100 00ff00ff");
    std::shared_ptr<const Image> third;
    ASSERT_TRUE(support::EventLoop::pumpUntil(
        [&] {
            third = capture();
            return third && third->pixel(10, 10) == green;
        }, std::chrono::seconds(60)));
    EXPECT_NE(third->data(), rasterBytes);
    EXPECT_NE(third->data(), held->data());
    EXPECT_EQ(platform::graphics::readPixel(*raster, 10, 10), blue);
    EXPECT_EQ(std::memcmp(before.data(), held->data(), before.size()), 0);

    // Released, the segments serve again.
    held.reset();
    raster.reset();
    third.reset();
    made = ScreenCapture::sharedSegmentCount();
    for (int i = 0; i < 20; ++i) {
        auto image = capture();
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixel(10, 10), green);
    }
    EXPECT_EQ(ScreenCapture::sharedSegmentCount(), made);
}

namespace {

// A white window at root (0, 0, 400, 400) showing the helper's cursor (32×32, hot
// spot (4, 4), a blue corner on red), the pointer at root (100, 100) over it.
std::uint32_t windowWithTheHelpersCursor(support::WindowHelper& helper, support::XvfbInput& input)
{
    auto window = helper.window("Pointer", 0, 0, 400, 400, "ffffffff", 24, "override");
    helper.command("cursor " + std::to_string(window));
    input.movePointer(100, 100);
    return window;
}

}

TEST_F(ScreenCaptureTest, CursorImageIsConvertedOncePerCursor)
{
    support::WindowHelper helper;
    support::XvfbInput input;
    windowWithTheHelpersCursor(helper, input);
    std::optional<CursorImage> cursor;
    ASSERT_TRUE(support::EventLoop::pumpUntil(
        [&] {
            cursor = CursorImage::current();
            return cursor && cursor->image->width() == 32 && cursor->rootX == 100;
        }, std::chrono::seconds(60)));
    EXPECT_EQ(cursor->hotX, 4);
    EXPECT_EQ(cursor->hotY, 4);
    EXPECT_EQ(cursor->rootX, 100);
    EXPECT_EQ(cursor->rootY, 100);
    EXPECT_EQ(cursor->image->pixel(0, 0), blue);
    EXPECT_EQ(cursor->image->pixel(20, 20), red);
    auto conversions = CursorImage::conversionCount();
    auto again = CursorImage::current();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->image, cursor->image);
    EXPECT_EQ(CursorImage::conversionCount(), conversions);
}

// A capture asks the server for the cursor's picture only after the displayed
// cursor changed, and for the pointer only after it moved: frames with neither
// make no cursor request at all.
TEST_F(ScreenCaptureTest, TheCursorIsAskedForOnlyAfterItChangedOrMoved)
{
    support::WindowHelper helper;
    support::XvfbInput input;
    const auto window = windowWithTheHelpersCursor(helper, input);
    std::optional<CursorImage> cursor;
    ASSERT_TRUE(support::EventLoop::pumpUntil(
        [&] {
            cursor = CursorImage::current();
            return cursor && cursor->image->width() == 32 && cursor->rootX == 100;
        }, std::chrono::seconds(60)));
    input.sync();
    CursorImage::current();

    const auto images = CursorImage::imageRequestCount();
    const auto pointers = CursorImage::pointerQueryCount();
    for (int frame = 0; frame < 120; ++frame) {
        auto again = CursorImage::current();
        ASSERT_TRUE(again);
        EXPECT_EQ(again->image, cursor->image);
        EXPECT_EQ(again->rootX, 100);
    }
    EXPECT_EQ(CursorImage::imageRequestCount(), images) << "120 frames, no cursor change";
    EXPECT_EQ(CursorImage::pointerQueryCount(), pointers) << "120 frames, no move";

    input.movePointer(150, 120);
    ASSERT_TRUE(support::EventLoop::pumpUntil(
        [&] {
            auto moved = CursorImage::current();
            return moved && moved->rootX == 150 && moved->rootY == 120;
        }, std::chrono::seconds(60)));
    EXPECT_EQ(CursorImage::imageRequestCount(), images) << "a move asks for the position alone";
    EXPECT_GT(CursorImage::pointerQueryCount(), pointers);

    // Another cursor on the window under the pointer: the standard arrow of the
    // server's cursor font.
    auto* c = input.connection();
    xcb_font_t font = xcb_generate_id(c);
    xcb_open_font(c, font, 6, "cursor");
    xcb_cursor_t arrow = xcb_generate_id(c);
    xcb_create_glyph_cursor(c, arrow, font, font, 68, 69, 0, 0, 0, 0xffff, 0xffff, 0xffff);
    xcb_change_window_attributes(c, xcb_window_t(window), XCB_CW_CURSOR, &arrow);
    input.sync();
    std::optional<CursorImage> changed;
    ASSERT_TRUE(support::EventLoop::pumpUntil(
        [&] {
            changed = CursorImage::current();
            return changed && changed->serial != cursor->serial;
        }, std::chrono::seconds(60)));
    EXPECT_NE(changed->image, cursor->image);
    EXPECT_NE(changed->image->width(), 32) << "the arrow's own picture";
    EXPECT_EQ(CursorImage::imageRequestCount(), images + 1) << "one picture for one change";
    xcb_free_cursor(c, arrow);
    xcb_close_font(c, font);
    input.sync();
}

}}
