#include "Vistrel/Captor/Captor.Screen.hpp"
#include "Vistrel/Screen/Screen.hpp"
#include "Vistrel/Utility/Utility.Window.hpp"
#include "Vistrel/Vistrel.hpp"

#include "Media/ErrorText.hpp"
#include "Media/Media.hpp"
#include "Media/Recorder/Recorder.hpp"
#include "Media/Writer/Writer.Asset.hpp"
#include "Platform/Display/Screen.hpp"
#include "Platform/Display/WindowList.hpp"
#include "Platform/Display/helper/WindowHelperClient.hpp"
#include "Platform/Foundation/OperationQueue.hpp"
#include "Platform/Media/PixelFormat.hpp"
#include "Support/EventLoop.hpp"
#include "Support/Process.hpp"
#include "Support/Samples.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/WidgetApplication.hpp"
#include "Support/Xvfb.hpp"
#include "Support/XvfbInput.hpp"

#include <gtest/gtest.h>

#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>

namespace { namespace TAVRO_TEST_FILE {

using namespace vistrel;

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

// The media and capture libraries' lines while alive, each with its level.
class LevelLines final : public media::Logger, public vistrel::Logger {
public:
    LevelLines() = default;
    static std::shared_ptr<LevelLines> install()
    {
        auto lines = std::make_shared<LevelLines>();
        media::Media::setLogger(lines);
        vistrel::Vistrel::setLogger(lines);
        return lines;
    }
    static void uninstall()
    {
        media::Media::setLogger(nullptr);
        vistrel::Vistrel::setLogger(nullptr);
    }
    void logDebug(const media::LogMessage& message) override { add("DEBUG", message()); }
    void logInfo(const media::LogMessage& message) override { add("INFO", message()); }
    void logEvent(const media::LogMessage& message) override { add("EVENT", message()); }
    void logWarning(const media::LogMessage& message) override { add("WARN", message()); }
    void logError(const media::LogMessage& message) override { add("ERROR", message()); }
    // The lines at `level`, one a line.
    std::string at(const std::string& level) const
    {
        std::lock_guard guard(m_mutex);
        std::string text;
        for (const auto& [lineLevel, line] : m_lines)
            if (lineLevel == level)
                text += line + "\n";
        return text;
    }

private:
    void add(std::string level, std::string line)
    {
        std::lock_guard guard(m_mutex);
        m_lines.emplace_back(std::move(level), std::move(line));
    }
    mutable std::mutex m_mutex;
    std::vector<std::pair<std::string, std::string>> m_lines;
};

// The screen's pictures as the default source takes them, with a gate before the
// next one: held until the main thread's heartbeat has beaten a number of times, or
// until the test opens it. A start that took its pictures on the main thread would
// find no beat coming while it waits.
class GatedSource final : public ScreenCaptorSource {
public:
    std::shared_ptr<InteractionManager> interactionManager() const override { return m_inner.interactionManager(); }
    void setInteractionManager(std::shared_ptr<InteractionManager> manager) override { m_inner.setInteractionManager(std::move(manager)); }
    using ScreenCaptorSource::area;
    std::optional<Image> area(std::optional<petrin::Rect> bounds, std::optional<WindowId> window,
        std::optional<std::uint32_t> listOptions, std::optional<std::uint32_t> imageOptions) override
    {
        pass();
        return m_inner.area(bounds, window, listOptions, imageOptions);
    }
    std::optional<Image> area(std::optional<petrin::Rect> bounds, const std::vector<WindowId>& windows,
        std::optional<std::uint32_t> options) override
    {
        pass();
        return m_inner.area(bounds, windows, options);
    }
    std::optional<Image> cursor(std::optional<petrin::Rect> bounds) override { return m_inner.cursor(bounds); }

    // The main thread's heartbeat.
    void beat()
    {
        {
            std::lock_guard guard(m_mutex);
            ++m_beats;
        }
        m_changed.notify_all();
    }
    // The next picture waits for `beats` more beats than have come by now.
    void holdForBeats(int beats)
    {
        std::lock_guard guard(m_mutex);
        m_neededBeats = m_beats + beats;
        m_held = true;
    }
    // The next picture waits until `open()`.
    void hold()
    {
        std::lock_guard guard(m_mutex);
        m_neededBeats.reset();
        m_held = true;
    }
    void open()
    {
        {
            std::lock_guard guard(m_mutex);
            m_held = false;
        }
        m_changed.notify_all();
    }
    // A picture waits at the gate now.
    bool isWaiting() const
    {
        std::lock_guard guard(m_mutex);
        return m_waiting;
    }
    // The beats a held picture waited for came, on the thread that took it.
    bool heldPictureHeardTheBeats() const
    {
        std::lock_guard guard(m_mutex);
        return m_heardBeats;
    }

private:
    void pass()
    {
        std::unique_lock lock(m_mutex);
        if (!m_held)
            return;
        m_waiting = true;
        // The guard only keeps a broken start from hanging the test.
        m_changed.wait_for(lock, std::chrono::minutes(2),
            [this] { return !m_held || (m_neededBeats && m_beats >= *m_neededBeats); });
        m_heardBeats = m_neededBeats && m_beats >= *m_neededBeats;
        m_held = false;
        m_waiting = false;
    }

    ScreenCaptorDefaultSource m_inner;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_beats = 0;
    std::optional<int> m_neededBeats;
    bool m_held = false;
    bool m_waiting = false;
    bool m_heardBeats = false;
};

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

    // Started; by default returns once the captor handed over its first frame, where
    // the movie's time begins (the capture warms up before it, off this thread).
    static std::shared_ptr<media::Recorder> record(std::shared_ptr<ScreenCaptor> captor, const std::string& path,
        bool untilFirstFrame = true)
    {
        auto writer = media::AssetWriter::make(path, {media::Configuration::Size::make(400, 300), std::nullopt,
                                                         media::AssetWriter::CodecType::appleProRes422(), std::nullopt});
        auto captured = std::make_shared<std::atomic<bool>>(false);
        auto observation = captor->reactiveDidCapture().observeValues([captured](const media::SampleBufferPtr&) { *captured = true; });
        auto recorder = media::Recorder::make(captor, writer);
        recorder->start();
        EXPECT_EQ(recorder->state(), media::Recorder::State::recording);
        if (untilFirstFrame) {
            EXPECT_TRUE(support::EventLoop::pumpUntil([&] { return captured->load(); }, std::chrono::seconds(60)))
                << "no first frame";
        }
        observation->dispose();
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
    // benchmark, not for this test; how long the recording ran is the loaded
    // machine's. What holds anywhere: the frames are stamped on the clock's
    // ticks, so no more of them than 30 a second over the movie's own span.
    EXPECT_GE(frames.size(), 5u);
    double previous = -1;
    for (auto& frame : frames) {
        double time = std::stod(frame["pts_time"].get<std::string>());
        EXPECT_GT(time, previous);
        previous = time;
    }
    ASSERT_FALSE(frames.empty());
    EXPECT_LE(frames.size(), std::size_t(std::lround(previous * 30)) + 1) << "over " << previous << " s";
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
    ASSERT_TRUE(support::EventLoop::pumpUntil([&] { return ScreenWindowUtility::window(id).has_value(); }, std::chrono::seconds(60)));
    auto window = ScreenWindowUtility::window(id);
    auto path = folder.file("window.mov");

    auto lines = LevelLines::install();
    struct Uninstall {
        ~Uninstall() { LevelLines::uninstall(); }
    } uninstall;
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
    // A closed window is the recording's ordinary end: told once, and no failure.
    EXPECT_EQ(lines->at("ERROR"), "");
    auto info = lines->at("INFO");
    const std::string ended = "ScreenCaptor ended, what it captured is gone: noSelection\n";
    auto first = info.find(ended);
    EXPECT_NE(first, std::string::npos) << info;
    EXPECT_EQ(info.find(ended, first + 1), std::string::npos) << info;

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

// The warm-up of a start (the pool, the first pictures and renders) is no work of the
// caller's: the recorder is recording and the captor capturing when start returns, and
// the main thread goes on beating while the first picture waits for its beats.
TEST_F(RecordingTest, AStartLeavesTheMainThreadFreeUntilTheFirstFrame)
{
    support::WindowHelper helper;
    auto selection = windowUnderThePointer(helper, "0000ffff");
    auto source = std::make_shared<GatedSource>();
    auto captor = ScreenCaptor::make(source, selection, configuration());
    QTimer heartbeat;
    heartbeat.setInterval(5);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] { source->beat(); });
    heartbeat.start();
    std::atomic<int> frames {0};
    auto captured = captor->reactiveDidCapture().observeValues([&](const media::SampleBufferPtr&) { ++frames; });

    source->holdForBeats(3);
    auto recorder = record(captor, folder.file("start.mov"), false);
    EXPECT_EQ(captor->state(), media::Captor::State::capturing);
    ASSERT_TRUE(support::EventLoop::pumpUntil([&] { return frames.load() >= 1; }, std::chrono::seconds(60)));
    EXPECT_TRUE(source->heldPictureHeardTheBeats()) << "the first picture waited for a main thread that could not beat";
    finish(*recorder);
}

// Stopped or cancelled while the warm-up still waits for its first picture: the captor
// ends idle (the warm-up, done later, is no one's), and the recorder ends as it would
// with a recording that took no frame.
TEST_F(RecordingTest, AStopOrCancelBeforeTheFirstFrameEndsTheRecordingSoundly)
{
    support::WindowHelper helper;
    auto selection = windowUnderThePointer(helper, "ffff00ff");
    struct Case {
        const char* name;
        bool cancel;
        media::Recorder::State ended;
    };
    const Case cases[] = {
        {"stop", false, media::Recorder::State::finished},
        {"cancel", true, media::Recorder::State::cancelled},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        auto source = std::make_shared<GatedSource>();
        auto captor = ScreenCaptor::make(source, selection, configuration());
        std::atomic<int> frames {0};
        auto captured = captor->reactiveDidCapture().observeValues([&](const media::SampleBufferPtr&) { ++frames; });
        std::exception_ptr error;
        auto errors = captor->reactiveError().observeValues([&](const std::exception_ptr& e) {
            if (!error)
                error = e;
        });
        source->hold();
        const auto path = folder.file(std::string(entry.name) + ".mov");
        auto recorder = record(captor, path, false);
        ASSERT_TRUE(support::EventLoop::pumpUntil([&] { return source->isWaiting(); }, std::chrono::seconds(60)));
        if (entry.cancel)
            recorder->cancel();
        else
            recorder->stop();
        EXPECT_EQ(captor->state(), media::Captor::State::idle);
        source->open();
        ASSERT_TRUE(support::EventLoop::pumpUntil(
            [&] { return media::Recorder::isTerminated(recorder->state()); }, std::chrono::seconds(20)));
        captor->renderQueue()->waitUntilAllOperationsAreFinished();
        support::EventLoop::processPending();
        EXPECT_EQ(recorder->state(), entry.ended) << media::describeError(recorder->error());
        EXPECT_EQ(captor->state(), media::Captor::State::idle);
        EXPECT_FALSE(error) << media::describeError(error);
        EXPECT_EQ(frames.load(), 0);
        EXPECT_EQ(captor->pixelBufferPool(), nullptr) << "the warm-up's pool went with its link";
        // A stopped movie is whole: it opens, with no frame in it. A cancelled one is
        // the application's to remove, as after any cancel.
        if (!entry.cancel) {
            auto probe = support::probeMovie(path);
            EXPECT_TRUE(probe.contains("format"));
            EXPECT_TRUE(probe["frames"].empty());
        }
    }
}

}}
