#include "Vistrel/FakeScreens.hpp"

#include "Vistrel/Screen/Screen.hpp"
#include "Vistrel/Utility/Utility.Accessibility.hpp"
#include "Vistrel/Utility/Utility.Cursor.hpp"
#include "Vistrel/Vistrel.hpp"

#include "Platform/Graphics/ColorSpace.hpp"
#include "Platform/Graphics/Image.hpp"
#include "Platform/Graphics/ImageRep.hpp"
#include "Platform/Graphics/MultiImage.hpp"
#include "Platform/Media/PixelFormat.hpp"

#include <mutex>
#include <string>

namespace { namespace TAVRO_TEST_FILE {

using namespace vistrel;
using platform::graphics::Image;
using platform::graphics::ImageRep;
using platform::graphics::MultiImage;
using vistrel::test::FakeScreens;
using vistrel::test::rect;

std::shared_ptr<const Image> bitmap(int width, int height)
{
    return Image::makeTransparent(width, height, platform::graphics::ColorSpace::createDeviceRGB(),
        platform::media::kCVPixelFormatType_32BGRA);
}

std::shared_ptr<MultiImage> imageWithWidths(std::initializer_list<int> widths, platform::graphics::Size size = {16, 16})
{
    auto image = MultiImage::make(size);
    for (int width : widths)
        image->addRepresentation(ImageRep::withImage(bitmap(width, width), size));
    return image;
}

TEST(CursorFold, PicksTheRepresentationByWidth)
{
    struct Case {
        std::initializer_list<int> widths;
        double target;
        int expected;
    };
    const Case cases[] = {
        {{16, 32, 64}, 40, 64},
        {{64, 32, 16}, 40, 32},
        {{16, 32, 64}, 32, 32},
        {{30, 38, 40}, 37.2, 38},
        {{36, 39}, 37.2, 39},
    };
    for (const auto& c : cases) {
        auto rep = ScreenCursorUtility::representation(*imageWithWidths(c.widths), c.target);
        ASSERT_TRUE(rep);
        EXPECT_EQ(rep->pixelsWide(), c.expected) << "target " << c.target;
    }
    EXPECT_FALSE(ScreenCursorUtility::representation(*MultiImage::make({16, 16}), 16));
}

TEST(CursorBound, MovesToTheAreaWithoutClipping)
{
    auto frame = petrin::Rect::make(96, 672, 32, 32);
    EXPECT_EQ(ScreenCursorUtility::bound(std::nullopt, frame), frame);
    EXPECT_EQ(ScreenCursorUtility::bound(petrin::Rect::make(100, 660, 200, 100), frame), petrin::Rect::make(-4, 12, 32, 32));
    EXPECT_EQ(ScreenCursorUtility::bound(petrin::Rect::make(500, 500, 10, 10), frame), std::nullopt);
}

class SystemCursorTest : public FakeScreens { };

TEST_F(SystemCursorTest, NarrowCursorsBorrowTheStandardCursorsWiderBitmap)
{
    install({{"main", rect(0, 0, 1440, 900), 2.0, 60.0, true}});
    auto crosshair = ScreenCursorUtility::standardCursor("Cursor.Crosshair");
    ASSERT_TRUE(crosshair);
    EXPECT_EQ(crosshair->hotSpot, (petrin::Point {11, 11}));
    EXPECT_EQ(crosshair->image->size(), (platform::graphics::Size {23, 23}));
    EXPECT_FALSE(ScreenCursorUtility::standardCursor("Cursor.Camera"));

    // The current cursor has only the crosshair's 1x bitmap; the screen wants 2x.
    auto only1x = MultiImage::make({23, 23});
    only1x->addRepresentation(crosshair->image->representations().front());
    EXPECT_EQ(ScreenCursorUtility::originalCursorImage(*only1x), crosshair->image);
    ScreenCursorUtility::SystemCursor cursor(only1x, petrin::Rect::make(0, 0, 23, 23), {11, 11}, std::nullopt, Screen::main());
    auto content = cursor.content();
    ASSERT_TRUE(content);
    EXPECT_EQ(content->width(), 46);
    EXPECT_EQ(cursor.scale(), 1.0);

    // Unknown cursors keep their own coarse bitmap.
    ScreenCursorUtility::SystemCursor coarse(imageWithWidths({20}, {23, 23}), petrin::Rect::make(0, 0, 23, 23), {},
        std::nullopt, Screen::main());
    EXPECT_EQ(coarse.content()->width(), 20);
}

TEST_F(SystemCursorTest, TallBitmapsAreCroppedToTheImageAspect)
{
    install({{"main", rect(0, 0, 1440, 900), 2.0, 60.0, true}});
    auto tall = MultiImage::make({24, 24});
    tall->addRepresentation(ImageRep::withImage(bitmap(48, 64), platform::graphics::Size {24, 24}));
    ScreenCursorUtility::SystemCursor cropped(tall, petrin::Rect::make(0, 0, 24, 24), {}, std::nullopt, Screen::main());
    auto content = cropped.content();
    ASSERT_TRUE(content);
    EXPECT_EQ(content->width(), 48);
    EXPECT_EQ(content->height(), 48);

    auto wide = MultiImage::make({24, 24});
    wide->addRepresentation(ImageRep::withImage(bitmap(48, 40), platform::graphics::Size {24, 24}));
    ScreenCursorUtility::SystemCursor kept(wide, petrin::Rect::make(0, 0, 24, 24), {}, std::nullopt, Screen::main());
    EXPECT_EQ(kept.content()->height(), 40);
}

TEST_F(SystemCursorTest, AnImageWithoutRepresentationsGivesNoContentAndALine)
{
    install({{"main", rect(0, 0, 1440, 900), 1.0, 60.0, true}});
    Vistrel::setLogger(nullptr);
    ScreenCursorUtility::SystemCursor empty(MultiImage::make({16, 16}), petrin::Rect::make(0, 0, 16, 16), {},
        std::nullopt, Screen::main());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(empty.content());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no representation"), std::string::npos);
}

TEST_F(SystemCursorTest, RequestingControlOpensTheSettingsAfterASecond)
{
    install({{"main", rect(0, 0, 1440, 900), 1.0, 60.0, true}});
    // Keeps the settings lines only, under a lock: a capture that an earlier test of
    // this process let go of may still log its end from its own thread meanwhile.
    struct SettingsLines final : Logger {
        void logInfo(const LogMessage& m) override
        {
            auto line = m();
            std::lock_guard guard(mutex);
            if (line.find("accessibility settings") != std::string::npos)
                ++count;
        }
        void logEvent(const LogMessage&) override { }
        void logError(const LogMessage&) override { }
        int lines()
        {
            std::lock_guard guard(mutex);
            return count;
        }
        std::mutex mutex;
        int count = 0;
    };
    auto sink = std::make_shared<SettingsLines>();
    Vistrel::setLogger(sink);
    AccessibilityUtility::requestControlAccess();
    EXPECT_FALSE(support::EventLoop::pumpUntil([&] { return sink->lines() > 0; }, std::chrono::milliseconds(700)));
    EXPECT_TRUE(support::EventLoop::pumpUntil([&] { return sink->lines() > 0; }, std::chrono::seconds(60)));
    Vistrel::setLogger(nullptr);
    EXPECT_EQ(sink->lines(), 1);
}

}}
