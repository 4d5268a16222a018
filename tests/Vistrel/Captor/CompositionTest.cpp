#include "Vistrel/Captor/Captor.Screen.hpp"

#include "Vistrel/Interaction/Interaction.Manager.View.hpp"
#include "Vistrel/Interaction/Interaction.Manager.hpp"
#include "Vistrel/Interaction/Interaction.Renderer.Metal.hpp"
#include "Vistrel/Screen/Screen.hpp"
#include "Vistrel/Utility/Utility.Cursor.hpp"
#include "Vistrel/Utility/Utility.Window.hpp"
#include "Vistrel/Vistrel.hpp"

#include "Platform/Display/Screen.hpp"
#include "Platform/Display/ScreenCapture.hpp"
#include "Platform/Display/helper/WindowHelperClient.hpp"
#include "Platform/Graphics/ColorSpace.hpp"
#include "Platform/Graphics/Image.hpp"
#include "Platform/Graphics/ImageContext.hpp"
#include "Platform/Graphics/LayerSnapshot.hpp"
#include "Platform/Media/Attributes.hpp"
#include "Platform/Media/PixelBufferPool.hpp"
#include "Support/EventLoop.hpp"
#include "Support/WidgetApplication.hpp"
#include "Support/Xvfb.hpp"
#include "Support/XvfbInput.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace { namespace TAVRO_TEST_FILE {

using namespace vistrel;
using platform::graphics::CIImage;
using Capture = ScreenCaptorCapture;
namespace ImageOption = platform::display::WindowImageOption;

constexpr double H = 800;

// Records what the composition asks for and answers with fixed images.
class RecordingSource final : public ScreenCaptorSource {
public:
    struct Call {
        std::string kind;
        std::optional<petrin::Rect> bounds;
        std::vector<WindowId> windows;
        std::optional<std::uint32_t> options;
    };

    std::shared_ptr<InteractionManager> interactionManager() const override { return manager; }
    void setInteractionManager(std::shared_ptr<InteractionManager> m) override { manager = std::move(m); }
    using ScreenCaptorSource::area;
    std::optional<Image> area(std::optional<petrin::Rect> bounds, std::optional<WindowId> window,
        std::optional<std::uint32_t>, std::optional<std::uint32_t> imageOptions) override
    {
        calls.push_back({window ? "window" : "area", bounds, window ? std::vector<WindowId> {*window} : std::vector<WindowId> {},
            imageOptions});
        return base;
    }
    std::optional<Image> area(std::optional<petrin::Rect> bounds, const std::vector<WindowId>& windows,
        std::optional<std::uint32_t> options) override
    {
        calls.push_back({"windows", bounds, windows, options});
        return base;
    }
    std::optional<Image> cursor(std::optional<petrin::Rect>) override
    {
        ++cursorCalls;
        return cursorImage;
    }

    std::shared_ptr<InteractionManager> manager;
    std::optional<Image> base;
    std::optional<Image> cursorImage;
    std::vector<Call> calls;
    int cursorCalls = 0;
    bool overlayThrows = false;

protected:
    Image renderInteraction(InteractionManager& m) override
    {
        if (overlayThrows)
            throw std::runtime_error("no overlay today");
        return ScreenCaptorSource::renderInteraction(m);
    }
};

class CompositionTest : public support::WidgetTest {
protected:
    void SetUp() override
    {
        support::Xvfb::ensure();
        platform::display::ScreenSource::setCurrent(nullptr);
    }
    void TearDown() override { platform::display::ScreenSource::setCurrent(nullptr); }

    ScreenSelection areaOnMain(petrin::Rect global) { return ScreenSelection::withGlobal(global, Screen::main()); }
    ScreenSelection windowSelection(WindowId id, std::optional<ScreenSelection::Configuration> configuration = {})
    {
        auto window = ScreenWindowUtility::window(id);
        EXPECT_TRUE(window);
        return ScreenSelection::withWindow(*window, Screen::main(), configuration);
    }

    RecordingSource source;
};

TEST_F(CompositionTest, ImageOptionsFollowTheSelection)
{
    auto area = areaOnMain(petrin::Rect::make(10, 10, 100, 50));
    composeFrame(area, area, Capture::defaultCapture(), source);
    ASSERT_EQ(source.calls.size(), 1u);
    EXPECT_EQ(source.calls[0].kind, "area");
    EXPECT_EQ(source.calls[0].options, ImageOption::shouldBeOpaque | ImageOption::nominalResolution);
    EXPECT_EQ(source.calls[0].bounds, petrin::Rect::make(10, 10, 100, 50));

    auto retina = platform::display::FakeScreenSource::make(
        {{"main", platform::graphics::Rect::make(0, 0, 1280, 800), 2.0, 60.0, true}});
    platform::display::ScreenSource::setCurrent(retina);
    auto sharp = areaOnMain(petrin::Rect::make(10, 10, 100, 50));
    composeFrame(sharp, sharp, Capture::defaultCapture(), source);
    EXPECT_EQ(source.calls.back().options, ImageOption::shouldBeOpaque | ImageOption::bestResolution);
}

TEST_F(CompositionTest, WindowsAreListedByTheirOnScreenState)
{
    support::WindowHelper helper;
    auto id = helper.window("Recorded", 100, 100, 400, 300, "ff0000ff", 24, "override");
    auto selection = windowSelection(id);

    composeFrame(selection, selection, Capture::defaultCapture(), source);
    EXPECT_EQ(source.calls.back().kind, "windows");
    EXPECT_EQ(source.calls.back().windows, std::vector<WindowId> {id});
    EXPECT_EQ(source.calls.back().options,
        ImageOption::shouldBeOpaque | ImageOption::boundsIgnoreFraming | ImageOption::nominalResolution);
    composeFrame(selection, selection, Capture::defaultCapture() | Capture::windowShadow(), source);
    EXPECT_EQ(source.calls.back().options, ImageOption::shouldBeOpaque | ImageOption::nominalResolution);

    auto desktop = helper.window("Desk", 0, 0, 1280, 800, "202020ff", 24, "desktop-override");
    composeFrame(selection, selection, Capture::defaultCapture() | Capture::desktopBackground(), source);
    EXPECT_EQ(source.calls.back().windows, (std::vector<WindowId> {id, desktop}));

    // Off screen when selected: only the desktop, or id 0 without it.
    auto offWhenSelected = selection.window().value();
    offWhenSelected.isOnScreen = false;
    auto hidden = ScreenSelection::withWindow(offWhenSelected, Screen::main());
    composeFrame(hidden, hidden, Capture::defaultCapture(), source);
    EXPECT_EQ(source.calls.back().windows, std::vector<WindowId> {0});
    composeFrame(hidden, hidden, Capture::defaultCapture() | Capture::desktopBackground(), source);
    EXPECT_EQ(source.calls.back().windows, std::vector<WindowId> {desktop});

    // Unknown when selected: listed while it exists.
    auto unknown = selection.window().value();
    unknown.isOnScreen = std::nullopt;
    auto unsure = ScreenSelection::withWindow(unknown, Screen::main());
    composeFrame(unsure, unsure, Capture::defaultCapture(), source);
    EXPECT_EQ(source.calls.back().windows, std::vector<WindowId> {id});

    helper.command("destroy " + std::to_string(id));
    try {
        composeFrame(selection, selection, Capture::defaultCapture(), source);
        FAIL() << "a closed window still composed";
    } catch (const ScreenCaptorError& error) {
        EXPECT_EQ(error.kind(), ScreenCaptorError::Kind::noSelection);
    }
    EXPECT_THROW(composeFrame(std::nullopt, selection, Capture::defaultCapture(), source), ScreenCaptorError);
}

TEST_F(CompositionTest, TheAreaFollowsTheWindowsTopLeftAtTheStartingSize)
{
    support::WindowHelper helper;
    auto id = helper.window("Recorded", 100, 100, 400, 300, "ff0000ff", 24, "override");
    auto initial = windowSelection(id);
    helper.command("move " + std::to_string(id) + " 150 130");
    composeFrame(initial, initial, Capture::defaultCapture(), source);
    // Dragged by (+50, +30) in root space: (+50, −30) in global space.
    EXPECT_EQ(source.calls.back().bounds, petrin::Rect::make(150, H - 430, 400, 300));

    // A selection that grew keeps the top-left part at the starting size.
    auto grown = ScreenSelection::withFrame(petrin::Rect::make(0, 0, 500, 400), Screen::main());
    auto start = ScreenSelection::withFrame(petrin::Rect::make(0, 100, 400, 300), Screen::main());
    composeFrame(start, grown, Capture::defaultCapture(), source);
    EXPECT_EQ(source.calls.back().bounds, petrin::Rect::make(0, 100, 400, 300));

    auto incomplete = ScreenSelection::withFrame(petrin::Rect::make(0, 0, 10, 10), Screen::main());
    incomplete.setSize(std::nullopt);
    try {
        composeFrame(start, incomplete, Capture::defaultCapture(), source);
        FAIL();
    } catch (const ScreenCaptorError& error) {
        EXPECT_EQ(error.kind(), ScreenCaptorError::Kind::cannotCalculateSelectionArea);
    }
}

TEST_F(CompositionTest, AFailingOverlayIsLoggedAndTheCursorStays)
{
    auto area = areaOnMain(petrin::Rect::make(10, 10, 100, 50));
    source.manager = InteractionManager::make(petrin::Point {0, 0}, {100, 50});
    source.overlayThrows = true;
    source.cursorImage = CIImage::withColor({1, 1, 1, 1}).cropped(platform::graphics::Rect::make(0, 0, 4, 4));
    Vistrel::setLogger(nullptr);
    testing::internal::CaptureStderr();
    auto frame = composeFrame(area, area, Capture::defaultCapture(), source);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to render the interaction with error: no overlay today\n");
    EXPECT_EQ(source.cursorCalls, 1);
    EXPECT_EQ(source.manager->offset(), (petrin::Point {10, 10})) << "the overlay follows the area";
    EXPECT_EQ(frame.layers().size(), 2u) << "clear base and cursor";

    source.cursorCalls = 0;
    composeFrame(area, area, Capture::mouseInteractions(), source);
    EXPECT_EQ(source.cursorCalls, 0) << "no cursor without the option";
}

TEST_F(CompositionTest, TheOverlayIsBlendedOnlyWhereItShowsSomething)
{
    // A marker at (40, 20, 50, 50) points (y up) on a 200×100 overlay.
    auto snapshot = std::make_shared<platform::graphics::LayerSnapshot>();
    snapshot->size = {200, 100};
    platform::graphics::LayerItem marker;
    marker.rect = platform::graphics::Rect::make(40, 20, 50, 50);
    marker.red = 1;
    marker.alpha = 0.8;
    snapshot->items.push_back(marker);
    MetalInteractionRenderer renderer([snapshot] { return snapshot; }, {200, 100});
    auto overlay = overlayContent(renderer.render(), *snapshot);
    EXPECT_EQ(overlay.extent(), platform::graphics::Rect::make(39, 19, 52, 52)) << "the box and a pixel around";

    // Over a blue frame: red where the marker is, blue elsewhere.
    auto frame = overlay.composited(CIImage::withColor({0, 0, 1, 1}));
    std::shared_ptr<platform::media::PixelBuffer> buffer;
    ASSERT_EQ(platform::media::PixelBuffer::create(200, 100, platform::media::kCVPixelFormatType_32ARGB, nullptr, buffer), 0);
    renderFrame(*platform::graphics::ImageContext::make(), frame, *buffer);
    auto centre = platform::graphics::readPixel(*buffer, 65, 100 - 45);
    EXPECT_NEAR(centre.red, 204, 2);
    EXPECT_NEAR(centre.blue, 51, 2);
    EXPECT_EQ(platform::graphics::readPixel(*buffer, 150, 50), (platform::graphics::Pixel {0, 0, 255, 255}));

    EXPECT_TRUE(overlayContent(renderer.render(), platform::graphics::LayerSnapshot {}).isEmpty());
    source.manager = InteractionManager::make(petrin::Point {0, 0}, {100, 50});
    auto shown = source.interaction();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->isEmpty()) << "a manager showing nothing adds nothing to the frame";

    // Two markers far apart: the frame gets their two boxes, not the area between.
    source.manager = InteractionManager::make(petrin::Point {0, 0}, {300, 60});
    source.manager->view().addMouseInteraction({{40, 30}});
    source.manager->view().addMouseInteraction({{260, 30}});
    ASSERT_TRUE(support::EventLoop::pumpUntil([&] { return source.manager->snapshot()->items.size() == 2; }, std::chrono::seconds(60)));
    shown = source.interaction();
    ASSERT_TRUE(shown && !shown->isEmpty());
    ASSERT_EQ(shown->layers().size(), 1u);
    const auto& boxes = shown->layers().front().content;
    ASSERT_TRUE(boxes);
    EXPECT_EQ(boxes->size(), 2);
    for (const auto& box : *boxes)
        EXPECT_LE(box.width, 60);
    EXPECT_EQ(shown->extent().width(), boxes->bounds().width);
    // The markers finish before the manager goes, as in a recording that ends.
    EXPECT_TRUE(support::EventLoop::pumpUntil([&] { return source.manager->view().mouseViews().empty(); }, std::chrono::seconds(60)));
}

class FixedCursor final : public ScreenCursor {
public:
    FixedCursor(petrin::Rect frame, ScreenPtr screen) : m_frame(frame), m_screen(std::move(screen)) { }
    petrin::Rect frame() const override { return m_frame; }
    petrin::Point spot() const override { return {}; }
    double scale() const override { return 1; }
    ScreenPtr screen() const override { return m_screen; }
    CapturedImage content() const override
    {
        return platform::graphics::Image::makeTransparent(32, 32, platform::graphics::ColorSpace::createDeviceRGB());
    }

private:
    petrin::Rect m_frame;
    ScreenPtr m_screen;
};

TEST_F(CompositionTest, ImagesFillTheirFrames)
{
    auto wide = CIImage::withColor({1, 0, 0, 1}).cropped(platform::graphics::Rect::make(0, 0, 100, 50));
    EXPECT_EQ(filling(wide, petrin::Rect::make(0, 0, 200, 200)).extent(), platform::graphics::Rect::make(0, 0, 400, 200));
    EXPECT_EQ(divided({10, 9}, {5, 3}), (petrin::Size {2, 3}));

    auto retina = platform::display::FakeScreenSource::make(
        {{"main", platform::graphics::Rect::make(0, 0, 1280, 800), 2.0, 60.0, true}});
    platform::display::ScreenSource::setCurrent(retina);
    FixedCursor cursor(petrin::Rect::make(10, 20, 32, 32), Screen::main());
    auto placed = ScreenCaptorDefaultSource::cursorImage(cursor, std::nullopt);
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->extent(), platform::graphics::Rect::make(20, 40, 64, 64));
    FixedCursor pastTheEdge(petrin::Rect::make(190, 20, 32, 32), Screen::main());
    auto cut = ScreenCaptorDefaultSource::cursorImage(pastTheEdge, petrin::Rect::make(0, 0, 200, 100));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->extent(), platform::graphics::Rect::make(380, 40, 20, 64));
}

TEST_F(CompositionTest, ComposedAreaRendersIntoA32ARGBBuffer)
{
    support::WindowHelper helper;
    auto id = helper.window("Red", 100, 100, 400, 300, "ff0000ff", 24, "override");
    helper.command("cursor " + std::to_string(id));
    support::XvfbInput input;
    input.movePointer(1000, 700);
    auto area = areaOnMain(petrin::Rect::make(100, H - 400, 400, 300));
    ScreenCaptorDefaultSource real;
    platform::media::Dictionary attributes {{platform::media::kCVPixelBufferWidthKey, 400},
        {platform::media::kCVPixelBufferHeightKey, 300},
        {platform::media::kCVPixelBufferPixelFormatTypeKey, platform::media::kCVPixelFormatType_32ARGB}};
    std::shared_ptr<platform::media::PixelBufferPool> pool;
    ASSERT_EQ(platform::media::PixelBufferPool::create(nullptr, &attributes, pool), 0);
    auto context = platform::graphics::ImageContext::make();
    auto renderAt = [&](int x, int y, Capture capture) {
        std::shared_ptr<platform::media::PixelBuffer> buffer;
        EXPECT_EQ(pool->createPixelBuffer(buffer), 0);
        renderFrame(*context, composeFrame(area, area, capture, real), *buffer);
        return platform::graphics::readPixel(*buffer, x, y);
    };
    EXPECT_EQ(renderAt(200, 150, Capture::defaultCapture()), (platform::graphics::Pixel {255, 0, 0, 255}));

    // The pointer inside: the cursor's blue corner lies at the hot spot's top-left.
    input.movePointer(200, 200);
    ASSERT_TRUE(support::EventLoop::pumpUntil(
        [&] { return renderAt(98, 98, Capture::defaultCapture()) == platform::graphics::Pixel {0, 0, 255, 255}; }, std::chrono::seconds(60)));
    EXPECT_EQ(renderAt(110, 110, Capture::defaultCapture()), (platform::graphics::Pixel {255, 0, 0, 255}));
    EXPECT_EQ(renderAt(98, 98, Capture::mouseInteractions()), (platform::graphics::Pixel {255, 0, 0, 255}))
        << "no cursor without the option";
}

}}
