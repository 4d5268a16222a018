#pragma once

// A real recording for tests: a screen captor joined to a movie writer, the frame
// times the captor hands over, and the checks of the movie against them.

#include "Media/Recorder/Recorder.hpp"
#include "Media/Writer/Writer.Asset.hpp"
#include "Platform/Media/PixelFormat.hpp"
#include "Support/EventLoop.hpp"
#include "Support/Samples.hpp"
#include "Vistrel/Captor/Captor.Screen.hpp"
#include "Vistrel/Recording/Recording.Session.hpp"
#include "Vistrel/Selector/Selector.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vistrel::test {

// The presentation times of the frames a captor hands over, on the captor's own
// clock (seconds from its first frame). The movie is checked against these, not
// against how long the test waited.
class CapturedTimes {
public:
    void add(double time)
    {
        std::lock_guard guard(m_mutex);
        m_times.push_back(time);
    }
    std::vector<double> times() const
    {
        std::lock_guard guard(m_mutex);
        return m_times;
    }
    // The latest frame so far; -1 before the first.
    double last() const
    {
        std::lock_guard guard(m_mutex);
        return m_times.empty() ? -1 : m_times.back();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<double> m_times;
};

// Builds what the application builds for a recording: a screen captor of the
// selection joined to a ProRes movie writer.
class MovieDelegate : public ScreenRecordingSessionDelegate {
public:
    std::shared_ptr<ScreenSelector> selectorFor(ScreenRecordingSession&) override { return selector; }
    std::shared_ptr<media::Recorder> recorderFor(ScreenRecordingSession&, const ScreenSelection& selection) override
    {
        ScreenCaptor::Configuration configuration;
        configuration.frameRate = 30;
        configuration.pixelBufferAttributes = platform::media::Dictionary {
            {platform::media::kCVPixelBufferPixelFormatTypeKey, platform::media::kCVPixelFormatType_32ARGB}};
        captor = ScreenCaptor::make(selection, configuration);
        captured = std::make_shared<CapturedTimes>();
        captureObservation = captor->reactiveDidCapture().observeValues([times = captured](const media::SampleBufferPtr& sample) {
            times->add(sample->presentationTimeStamp().seconds());
        });
        {
            std::lock_guard guard(mutex);
            firstFrameTime.reset();
        }
        firstFrameSeen = captor->reactiveDidCapture().observeValues([this](const media::SampleBufferPtr&) {
            std::lock_guard guard(mutex);
            if (!firstFrameTime)
                firstFrameTime = std::chrono::steady_clock::now();
        });
        auto size = selection.frame().local()->size;
        auto writer = media::AssetWriter::make(path,
            {media::Configuration::Size::make(static_cast<std::int64_t>(size.width), static_cast<std::int64_t>(size.height)), std::nullopt,
                media::AssetWriter::CodecType::appleProRes422(), std::nullopt});
        auto recorder = media::Recorder::make(captor, writer);
        dropped = std::make_shared<CapturedTimes>();
        dropObservation = recorder->reactiveDidDrop().observeValues([times = dropped](const platform::media::MediaTime& time) {
            times->add(time.seconds());
        });
        return recorder;
    }

    // When the captor handed over its first frame, on the session's clock.
    std::optional<std::chrono::steady_clock::time_point> firstFrame()
    {
        std::lock_guard guard(mutex);
        return firstFrameTime;
    }

    std::shared_ptr<ScreenSelector> selector;
    std::shared_ptr<ScreenCaptor> captor;
    std::shared_ptr<CapturedTimes> captured;
    platform::reactive::DisposablePtr captureObservation;
    // The frames the recorder reports it passed to no movie, on the same clock.
    std::shared_ptr<CapturedTimes> dropped;
    platform::reactive::DisposablePtr dropObservation;
    std::string path;

private:
    std::mutex mutex;
    std::optional<std::chrono::steady_clock::time_point> firstFrameTime;
    platform::reactive::DisposablePtr firstFrameSeen;
};

// Pumps until the captor's frames span `span` seconds of its own clock; a guard
// of minutes against a capture that never gets there.
inline bool pumpUntilCaptured(const MovieDelegate& delegate, double span)
{
    return support::EventLoop::pumpUntil([&] { return delegate.captured->last() >= span; }, std::chrono::minutes(2));
}

// Checks that the movie's frames are frames the captor handed over, in their
// order, and that every frame captured up to the end of the recording is in it
// unless the recorder reported it dropped (a writer running behind refuses a
// frame, and one that has ended takes none): a frame lost any other way fails.
inline void expectMovieOfCapturedFrames(const std::string& path, const MovieDelegate& delegate, double lastBeforeEnd)
{
    auto probe = support::probeMovie(path);
    ASSERT_TRUE(probe.contains("frames")) << "the movie is kept";
    const auto times = delegate.captured->times();
    const auto dropped = delegate.dropped->times();
    // Frames 1/30 s apart; the movie's time scale rounds each by far less.
    constexpr double rounding = 0.005;
    std::vector<double> written;
    double previous = -1;
    for (const auto& frame : probe["frames"]) {
        const double time = std::stod(frame["pts_time"].get<std::string>());
        EXPECT_GT(time, previous);
        previous = time;
        written.push_back(time);
        const bool wasCaptured = std::any_of(times.begin(), times.end(), [&](double t) { return std::abs(t - time) <= rounding; });
        EXPECT_TRUE(wasCaptured) << "a movie frame at " << time << " s the captor never handed over";
    }
    auto near = [&](const std::vector<double>& list, double time) {
        return std::any_of(list.begin(), list.end(), [&](double t) { return std::abs(t - time) <= rounding; });
    };
    EXPECT_FALSE(written.empty());
    for (double time : times) {
        if (time > lastBeforeEnd)
            break;
        // Both lists hold the same sample's time, read the same way.
        const bool wasDropped = std::find(dropped.begin(), dropped.end(), time) != dropped.end();
        EXPECT_TRUE(near(written, time) || wasDropped) << "the frame captured at " << time << " s is neither in the movie nor reported dropped";
    }
    const double duration = std::stod(probe["format"]["duration"].get<std::string>());
    EXPECT_GE(duration, previous);
}

}
