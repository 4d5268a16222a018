#include "Vistrel/Captor/Captor.Screen.hpp"
#include "Vistrel/Screen/Screen.hpp"

#include "Media/Recorder/Recorder.hpp"
#include "Media/Writer/Writer.Asset.hpp"
#include "Platform/Display/Screen.hpp"
#include "Platform/Display/helper/WindowHelperClient.hpp"
#include "Platform/Media/PixelFormat.hpp"
#include "Support/EventLoop.hpp"
#include "Support/Samples.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/WidgetApplication.hpp"
#include "Support/Xvfb.hpp"

#include <gtest/gtest.h>

#include <chrono>

using namespace vistrel;

namespace {

class RecordingTest : public support::WidgetTest {
protected:
    void SetUp() override
    {
        support::Xvfb::ensure();
        platform::display::ScreenSource::setCurrent(nullptr);
    }
};

TEST_F(RecordingTest, TwoSecondsOfAnAreaBecomeAMovie)
{
    support::WindowHelper helper;
    helper.window("Red", 100, 100, 400, 300, "ff0000ff", 24, "override");
    support::TemporaryDirectory folder;
    auto path = folder.file("area.mov");

    auto selection = ScreenSelection::withGlobal(petrin::Rect::make(100, 800 - 400, 400, 300), Screen::main());
    ScreenCaptor::Configuration configuration;
    configuration.frameRate = 30;
    configuration.pixelBufferAttributes = platform::media::Dictionary {
        {platform::media::kCVPixelBufferPixelFormatTypeKey, platform::media::kCVPixelFormatType_32ARGB}};
    auto captor = ScreenCaptor::make(selection, configuration);
    auto writer = media::AssetWriter::make(path,
        {media::Configuration::Size::make(400, 300), std::nullopt, media::AssetWriter::CodecType::appleProRes422(), std::nullopt});
    auto recorder = media::Recorder::make(captor, writer);
    recorder->start();
    ASSERT_EQ(recorder->state(), media::Recorder::State::recording);
    auto started = std::chrono::steady_clock::now();
    support::EventLoop::pumpUntil([&] { return std::chrono::steady_clock::now() - started >= std::chrono::seconds(2); },
        std::chrono::seconds(3));
    recorder->stop();
    ASSERT_TRUE(support::EventLoop::pumpUntil(
        [&] { return media::Recorder::isTerminated(recorder->state()); }, std::chrono::seconds(20)));
    EXPECT_EQ(recorder->state(), media::Recorder::State::finished);

    auto probe = support::probeMovie(path);
    auto frames = probe["frames"];
    // Ticks are dropped when rendering cannot keep up, as under instrumentation or
    // beside a full parallel test run; how many frames a recording keeps on an idle
    // machine is a figure for a benchmark, not for this test.
    EXPECT_GE(frames.size(), 10u);
    EXPECT_LE(frames.size(), 70u);
    double previous = -1;
    for (auto& frame : frames) {
        double time = std::stod(frame["pts_time"].get<std::string>());
        EXPECT_GT(time, previous);
        previous = time;
    }
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(std::stod(frames[0]["pts_time"].get<std::string>()), 0.0);
}

}
