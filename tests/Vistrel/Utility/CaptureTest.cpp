#include "Vistrel/Utility/Utility.Accessibility.hpp"
#include "Vistrel/Utility/Utility.Cursor.hpp"
#include "Vistrel/Utility/Utility.Screen.hpp"

#include "Platform/Display/CursorImage.hpp"
#include "Platform/Display/Screen.hpp"
#include "Platform/Display/helper/WindowHelperClient.hpp"
#include "Platform/Graphics/Image.hpp"
#include "Support/EventLoop.hpp"
#include "Support/Xvfb.hpp"
#include "Support/XvfbInput.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace { namespace TAVRO_TEST_FILE {

using namespace vistrel;
using platform::graphics::Pixel;

constexpr double H = 800; // the private Xvfb's height

class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        support::Xvfb::ensure();
        platform::display::ScreenSource::setCurrent(nullptr);
    }
};

TEST_F(CaptureTest, GlobalAreaAndWindowGiveTheQuadrantsWhereTheyLie)
{
    support::WindowHelper helper;
    auto window = helper.window("Quads", 100, 100, 200, 100, "000000ff", 24, "override");
    helper.command("quadrants " + std::to_string(window));
    auto check = [](const CapturedImage& image) {
        return image && image->width() == 200 && image->height() == 100
            && image->pixel(50, 25) == Pixel {255, 0, 0, 255} && image->pixel(150, 25) == Pixel {0, 255, 0, 255}
            && image->pixel(50, 75) == Pixel {0, 0, 255, 255} && image->pixel(150, 75) == Pixel {255, 255, 255, 255};
    };
    EXPECT_TRUE(check(ScreenUtility::capture(petrin::Rect::make(100, H - 200, 200, 100))));
    CapturedImage alone;
    EXPECT_TRUE(support::EventLoop::pumpUntil(
        [&] {
            alone = ScreenUtility::capture(std::nullopt, window);
            return check(alone);
        }, std::chrono::seconds(60)));
    auto black = ScreenUtility::capture(petrin::Rect::make(0, 0, 20, 20), std::vector<WindowId> {0});
    ASSERT_TRUE(black);
    EXPECT_EQ(black->pixel(5, 5), (Pixel {0, 0, 0, 255}));
}

TEST_F(CaptureTest, CursorFrameFollowsThePointerAndTheArea)
{
    support::WindowHelper helper;
    auto window = helper.window("Pointer", 0, 0, 400, 400, "ffffffff", 24, "override");
    helper.command("cursor " + std::to_string(window));
    support::XvfbInput input;
    input.movePointer(100, 100);
    std::shared_ptr<ScreenCursor> cursor;
    ASSERT_TRUE(support::EventLoop::pumpUntil(
        [&] {
            cursor = ScreenCursorUtility::cursor(std::nullopt);
            return cursor && cursor->frame().size.width == 32;
        }, std::chrono::seconds(60)));
    EXPECT_EQ(cursor->frame(), petrin::Rect::make(96, H - 128, 32, 32));
    EXPECT_EQ(cursor->spot(), (petrin::Point {4, 4}));
    EXPECT_EQ(cursor->scale(), 1.0);
    auto content = cursor->content();
    ASSERT_TRUE(content);
    EXPECT_EQ(content->pixel(0, 0), (Pixel {0, 0, 255, 255}));

    auto conversions = platform::display::CursorImage::conversionCount();
    auto inArea = ScreenCursorUtility::cursor(petrin::Rect::make(50, H - 140, 200, 100));
    ASSERT_TRUE(inArea);
    EXPECT_EQ(inArea->frame(), petrin::Rect::make(46, 12, 32, 32));
    EXPECT_EQ(platform::display::CursorImage::conversionCount(), conversions) << "the same cursor converts once";
    auto first = std::dynamic_pointer_cast<ScreenCursorUtility::SystemCursor>(cursor);
    auto again = std::dynamic_pointer_cast<ScreenCursorUtility::SystemCursor>(inArea);
    ASSERT_TRUE(first && again);
    EXPECT_EQ(again->image(), first->image()) << "the same cursor keeps its image";
    EXPECT_FALSE(ScreenCursorUtility::cursor(petrin::Rect::make(700, 100, 100, 100)));
}

TEST_F(CaptureTest, PermissionsAnswerAtOnceAndRefuseWayland)
{
    EXPECT_TRUE(ScreenUtility::canCapture());
    EXPECT_TRUE(AccessibilityUtility::canControl());
    ScreenUtility::requestCaptureAccess();
    ScreenUtility::requestCaptureAccess(true);
    EXPECT_EQ(ScreenUtility::captureAccessRequestCount(), 0);
    EXPECT_FALSE(ScreenUtility::openSystemPreferences());
    EXPECT_FALSE(AccessibilityUtility::openSystemPreferences());

    setenv("WAYLAND_DISPLAY", "wayland-0", 1);
    EXPECT_FALSE(ScreenUtility::canCapture());
    EXPECT_FALSE(AccessibilityUtility::canControl());
    unsetenv("WAYLAND_DISPLAY");
}

}}
