#include "Vistrel/Captor/Captor.Screen.hpp"
#include "Vistrel/Screen/Screen.hpp"
#include "Vistrel/Utility/Utility.Window.hpp"

#include "Media/ErrorText.hpp"
#include "Media/Recorder/Recorder.hpp"
#include "Media/Writer/Writer.Asset.hpp"
#include "Platform/Display/Screen.hpp"
#include "Platform/Display/WindowList.hpp"
#include "Platform/Display/helper/WindowHelperClient.hpp"
#include "Platform/Media/PixelFormat.hpp"
#include "Support/EventLoop.hpp"
#include "Support/Process.hpp"
#include "Support/Samples.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/WidgetApplication.hpp"
#include "Support/Xvfb.hpp"
#include "Support/XvfbInput.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>

using namespace vistrel;

namespace {

struct Colour {
    int red, green, blue;
};

// One decoded frame of a movie as RGB, through the ffmpeg CLI.
class DecodedFrame {
public:
    DecodedFrame(const std::string& movie, int index, int width, int height, const std::string& raw) : m_width(width)
    {
        bool decoded = support::ffmpeg({"-i", movie, "-vf", "select=eq(n\\," + std::to_string(index) + ")", "-frames:v",
            "1", "-f", "rawvideo", "-pix_fmt", "rgb24", raw});
        EXPECT_TRUE(decoded);
        std::ifstream file(raw, std::ios::binary);
        m_pixels.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        EXPECT_EQ(m_pixels.size(), std::size_t(width) * std::size_t(height) * 3);
    }
    Colour at(int x, int y) const
    {
        std::size_t offset = (std::size_t(y) * std::size_t(m_width) + std::size_t(x)) * 3;
        if (offset + 2 >= m_pixels.size())
            return {-1, -1, -1};
        return {m_pixels[offset], m_pixels[offset + 1], m_pixels[offset + 2]};
    }

private:
    int m_width;
    std::vector<std::uint8_t> m_pixels;
};

// Near a pure colour, within what 4:2:2 ProRes keeps of a flat area.
::testing::AssertionResult near(Colour actual, Colour expected)
{
    auto close = [](int a, int b) { return std::abs(a - b) <= 40; };
    if (close(actual.red, expected.red) && close(actual.green, expected.green) && close(actual.blue, expected.blue))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.red << ", " << actual.green << ", " << actual.blue
                                         << ") is not near (" << expected.red << ", " << expected.green << ", "
                                         << expected.blue << ")";
}

constexpr Colour red {255, 0, 0};
constexpr Colour green {0, 255, 0};
constexpr Colour blue {0, 0, 255};
constexpr Colour white {255, 255, 255};

class RecordingTest : public support::WidgetTest {
protected:
    void SetUp() override
    {
        support::Xvfb::ensure();
        platform::display::ScreenSource::setCurrent(nullptr);
    }

    static ScreenCaptor::Configuration configuration(ScreenCaptor::Capture capture = ScreenCaptor::Capture::defaultCapture())
    {
        ScreenCaptor::Configuration configuration;
        configuration.capture = capture;
        configuration.frameRate = 30;
        configuration.pixelBufferAttributes = platform::media::Dictionary {
            {platform::media::kCVPixelBufferPixelFormatTypeKey, platform::media::kCVPixelFormatType_32ARGB}};
        return configuration;
    }

    static std::shared_ptr<media::Recorder> record(std::shared_ptr<ScreenCaptor> captor, const std::string& path)
    {
        auto writer = media::AssetWriter::make(path, {media::Configuration::Size::make(400, 300), std::nullopt,
                                                         media::AssetWriter::CodecType::appleProRes422(), std::nullopt});
        auto recorder = media::Recorder::make(std::move(captor), writer);
        recorder->start();
        EXPECT_EQ(recorder->state(), media::Recorder::State::recording);
        return recorder;
    }

    static void pumpFor(std::chrono::milliseconds span)
    {
        auto until = std::chrono::steady_clock::now() + span;
        support::EventLoop::pumpUntil([&] { return std::chrono::steady_clock::now() >= until; }, span * 2);
    }

    // At least `span`, and on until the captor has handed over `frames` samples:
    // under instrumentation or beside a full parallel run ticks are dropped, and a
    // fixed span may see none at all.
    static void pumpFor(std::chrono::milliseconds span, const std::shared_ptr<ScreenCaptor>& captor, int frames)
    {
        auto captured = std::make_shared<std::atomic<int>>(0);
        auto observation = captor->reactiveDidCapture().observeValues(
            [captured](const media::SampleBufferPtr&) { captured->fetch_add(1); });
        auto until = std::chrono::steady_clock::now() + span;
        EXPECT_TRUE(support::EventLoop::pumpUntil(
            [&] { return std::chrono::steady_clock::now() >= until && captured->load() >= frames; },
            span + std::chrono::seconds(60)))
            << captured->load() << " samples captured";
    }

    static void finish(media::Recorder& recorder)
    {
        recorder.stop();
        ASSERT_TRUE(support::EventLoop::pumpUntil(
            [&] { return media::Recorder::isTerminated(recorder.state()); }, std::chrono::seconds(20)));
        EXPECT_EQ(recorder.state(), media::Recorder::State::finished);
    }

    // A window of `rgba` at root (100, 100, 400, 300) with the helper's cursor (red,
    // a blue 8×8 corner at its top-left, hot spot (4, 4)), the pointer at root
    // (154, 154); the area it fills.
    static ScreenSelection windowUnderThePointer(support::WindowHelper& helper, const std::string& rgba)
    {
        auto window = helper.window("Painted", 100, 100, 400, 300, rgba, 24, "override");
        helper.command("cursor " + std::to_string(window));
        support::XvfbInput input;
        input.movePointer(154, 154);
        return ScreenSelection::withGlobal(petrin::Rect::make(100, 800 - 400, 400, 300), Screen::main());
    }

    support::TemporaryDirectory folder;
};

TEST_F(RecordingTest, TwoSecondsOfAnAreaBecomeAMovie)
{
    support::WindowHelper helper;
    auto selection = windowUnderThePointer(helper, "ff0000ff");
    auto path = folder.file("area.mov");
    auto captor = ScreenCaptor::make(selection, configuration());
    auto recorder = record(captor, path);
    pumpFor(std::chrono::seconds(2), captor, 5);
    finish(*recorder);

    auto probe = support::probeMovie(path);
    auto frames = probe["frames"];
    // How many frames a recording keeps on an idle machine is a figure for a
    // benchmark, not for this test.
    EXPECT_GE(frames.size(), 5u);
    EXPECT_LE(frames.size(), 70u);
    double previous = -1;
    for (auto& frame : frames) {
        double time = std::stod(frame["pts_time"].get<std::string>());
        EXPECT_GT(time, previous);
        previous = time;
    }
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(std::stod(frames[0]["pts_time"].get<std::string>()), 0.0);

    DecodedFrame frame(path, int(frames.size()) / 2, 400, 300, folder.file("area.rgb"));
    EXPECT_TRUE(near(frame.at(200, 150), red)) << "the window's centre";
    // The cursor's top-left at root (150, 150) is (50, 50) of the area.
    EXPECT_TRUE(near(frame.at(54, 54), blue)) << "the cursor's corner";
    EXPECT_TRUE(near(frame.at(70, 70), red)) << "the cursor's body";
}

TEST_F(RecordingTest, WithoutTheCursorOptionTheCursorIsLeftOut)
{
    support::WindowHelper helper;
    auto selection = windowUnderThePointer(helper, "00ff00ff");
    auto path = folder.file("plain.mov");
    auto captor = ScreenCaptor::make(selection, configuration(ScreenCaptor::Capture {}));
    auto recorder = record(captor, path);
    pumpFor(std::chrono::milliseconds(700), captor, 1);
    finish(*recorder);

    auto frames = support::probeMovie(path)["frames"];
    ASSERT_FALSE(frames.empty());
    DecodedFrame frame(path, int(frames.size()) - 1, 400, 300, folder.file("plain.rgb"));
    EXPECT_TRUE(near(frame.at(54, 54), green));
    EXPECT_TRUE(near(frame.at(70, 70), green));
}

TEST_F(RecordingTest, ARecordedWindowIsFollowedUntilItCloses)
{
    support::WindowHelper helper;
    auto id = helper.window("Tracked", 100, 100, 400, 300, "000000ff", 24, "override");
    // Red, green / blue, white quadrants.
    helper.command("quadrants " + std::to_string(id));
    ASSERT_TRUE(support::EventLoop::pumpUntil([&] { return ScreenWindowUtility::window(id).has_value(); },
        std::chrono::seconds(10)));
    auto window = ScreenWindowUtility::window(id);
    auto path = folder.file("window.mov");

    auto captor = ScreenCaptor::make(ScreenSelection::withWindow(*window, Screen::main()), configuration());
    std::exception_ptr error;
    auto errors = captor->reactiveError().observeValues([&](const std::exception_ptr& e) {
        if (!error)
            error = e;
    });
    auto recorder = record(captor, path);
    auto started = std::chrono::steady_clock::now();
    pumpFor(std::chrono::milliseconds(700));
    ASSERT_EQ(support::runProgram({"xdotool", "windowmove", std::to_string(id), "500", "350"}), 0);
    auto moved = std::chrono::steady_clock::now();
    pumpFor(std::chrono::milliseconds(700));
    auto destroyed = std::chrono::steady_clock::now();
    helper.command("destroy " + std::to_string(id));
    // Generous: under a sanitizer beside a full parallel run the writer's last frames take long.
    ASSERT_TRUE(support::EventLoop::pumpUntil(
        [&] { return media::Recorder::isTerminated(recorder->state()); }, std::chrono::seconds(60)));
    EXPECT_EQ(recorder->state(), media::Recorder::State::finished) << "the movie ends with what it has";
    EXPECT_EQ(captor->state(), media::Captor::State::interrupted);
    auto* typed = media::errorAs<ScreenCaptorError>(error);
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->kind(), ScreenCaptorError::Kind::noSelection);

    auto frames = support::probeMovie(path)["frames"];
    ASSERT_GE(frames.size(), 2u);
    // The first frame, and the one nearest the middle between the move and the
    // close (the movie's times start a few ticks after the recording).
    auto seconds = [&](auto time) { return std::chrono::duration<double>(time - started).count(); };
    double middle = (seconds(moved) + seconds(destroyed)) / 2;
    int afterMove = 0;
    for (int i = 0; i < int(frames.size()); ++i) {
        if (std::stod(frames[std::size_t(i)]["pts_time"].get<std::string>()) <= middle)
            afterMove = i;
    }
    ASSERT_GT(afterMove, 0);
    for (int index : {0, afterMove}) {
        DecodedFrame frame(path, index, 400, 300, folder.file("window" + std::to_string(index) + ".rgb"));
        EXPECT_TRUE(near(frame.at(100, 75), red)) << "frame " << index;
        EXPECT_TRUE(near(frame.at(300, 75), green)) << "frame " << index;
        EXPECT_TRUE(near(frame.at(100, 225), blue)) << "frame " << index;
        EXPECT_TRUE(near(frame.at(300, 225), white)) << "frame " << index;
    }
}

}
