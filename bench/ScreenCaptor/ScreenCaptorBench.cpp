// A 10 s recording of a 1920×1080 Xvfb showing moving screen-like content at 60
// frames/s to ProRes 422 (prores_aw) with the recording process on two cores,
// beside the ffmpeg CLI's own X11 grabber to the same encoder under the same
// taskset on the same display in the same run. Dropped frames are counted for
// both: ours as skipped ticks, samples the writer refused and gaps over 1.5 frame
// times in the movie; ffmpeg's as its drop and dup counters and its frame count.
// Then our per-stage costs (capture, compose and render, conversion, encode) and
// the heap allocations per frame once warm.
//
//   ScreenCaptorBench [seconds]      the whole comparison (default 10 s)
// The same binary is also the moving content (--animate) and our recording
// process (--record PATH SECONDS) and the encoder timing (--encode).

#include "Media/Media.hpp"
#include "Media/Recorder/Recorder.hpp"
#include "Media/Writer/Writer.Asset.hpp"
#include "Platform/Display/Screen.hpp"
#include "Platform/Graphics/ImageContext.hpp"
#include "Platform/Media/PixelBuffer.hpp"
#include "Platform/Media/PixelBufferPool.hpp"
#include "Platform/Media/PixelFormat.hpp"
#include "Platform/Media/RowConversion.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/AllocationStacks.hpp"
#include "Support/Measure.hpp"
#include "Support/Process.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/Xvfb.hpp"
#include "Vistrel/Captor/Captor.Screen.hpp"
#include "Vistrel/Screen/Screen.hpp"
#include "Vistrel/Vistrel.hpp"

#include <QApplication>
#include <QTimer>

#include <nlohmann/json.hpp>
#include <xcb/xcb.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <new>
#include <regex>

namespace {

constexpr int width = 1920;
constexpr int height = 1080;
constexpr double rate = 60;

std::int64_t monotonicNanoseconds()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// ---- The moving content: a page of text-like lines scrolling and a box crossing it.

int animate()
{
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    auto* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 1;
    auto* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_window_t window = xcb_generate_id(c);
    std::uint32_t values[] = {screen->white_pixel, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, width, height, 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, window);
    xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, window, 0, nullptr);
    std::vector<xcb_rectangle_t> words;
    std::int64_t next = monotonicNanoseconds();
    for (std::uint32_t frame = 0;; ++frame) {
        std::uint32_t white = 0xffffff;
        xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &white);
        xcb_rectangle_t all {0, 0, width, height};
        xcb_poly_fill_rectangle(c, window, gc, 1, &all);
        // Lines of words 24 px apart scrolling up 2 px a frame.
        words.clear();
        int scroll = int(frame * 2 % 24);
        for (int line = 0; line < height / 24 + 1; ++line) {
            std::uint32_t seed = std::uint32_t(line + frame * 2 / 24) * 2654435761u;
            int x = 40;
            while (x < width - 200) {
                seed = seed * 1103515245u + 12345u;
                int w = 20 + int(seed >> 24) % 90;
                words.push_back({std::int16_t(x), std::int16_t(line * 24 - scroll + 6), std::uint16_t(w), 12});
                x += w + 10;
            }
        }
        std::uint32_t ink = 0x202830;
        xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &ink);
        xcb_poly_fill_rectangle(c, window, gc, std::uint32_t(words.size()), words.data());
        std::uint32_t accent = 0x2f7fd8;
        xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &accent);
        xcb_rectangle_t box {std::int16_t(frame * 7 % (width - 300)), 400, 300, 200};
        xcb_poly_fill_rectangle(c, window, gc, 1, &box);
        xcb_flush(c);
        if (xcb_connection_has_error(c))
            return 0;
        next += std::int64_t(1e9 / rate);
        timespec deadline {time_t(next / 1'000'000'000), long(next % 1'000'000'000)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) { }
    }
}

// ---- Our recording process.

struct Stage {
    std::atomic<std::int64_t> nanoseconds {0};
    std::atomic<std::int64_t> count {0};
    void add(std::int64_t start)
    {
        nanoseconds += monotonicNanoseconds() - start;
        ++count;
    }
    double microseconds() const { return count ? double(nanoseconds) / double(count) / 1e3 : 0; }
};

Stage captureStage, overlayStage, renderStage;

// The default source, each picture timed.
class TimedSource final : public vistrel::ScreenCaptorSource {
public:
    std::shared_ptr<vistrel::InteractionManager> interactionManager() const override
    {
        return m_source.interactionManager();
    }
    void setInteractionManager(std::shared_ptr<vistrel::InteractionManager> manager) override
    {
        m_source.setInteractionManager(std::move(manager));
    }
    using ScreenCaptorSource::area;
    std::optional<Image> area(std::optional<petrin::Rect> bounds, std::optional<vistrel::WindowId> window,
        std::optional<std::uint32_t> listOptions, std::optional<std::uint32_t> imageOptions) override
    {
        auto start = monotonicNanoseconds();
        auto image = m_source.area(bounds, window, listOptions, imageOptions);
        captureStage.add(start);
        return image;
    }
    std::optional<Image> area(std::optional<petrin::Rect> bounds, const std::vector<vistrel::WindowId>& windows,
        std::optional<std::uint32_t> options) override
    {
        auto start = monotonicNanoseconds();
        auto image = m_source.area(bounds, windows, options);
        captureStage.add(start);
        return image;
    }
    std::optional<Image> cursor(std::optional<petrin::Rect> bounds) override
    {
        auto start = monotonicNanoseconds();
        auto image = m_source.cursor(bounds);
        overlayStage.add(start);
        return image;
    }
    std::optional<Image> interaction() override
    {
        auto start = monotonicNanoseconds();
        auto image = m_source.interaction();
        overlayStage.add(start);
        return image;
    }

private:
    vistrel::ScreenCaptorDefaultSource m_source;
};

// Counts the lines that mean a lost frame.
class DropCounter final : public vistrel::Logger, public media::Logger {
public:
    std::atomic<int> skippedTicks {0};
    std::atomic<int> refusedSamples {0};
    // When each loss happened (seconds since the first frame, as the lines give
    // them) and what it was.
    std::vector<std::pair<double, std::string>> losses() const
    {
        std::lock_guard guard(m_mutex);
        return m_losses;
    }
    void logInfo(const vistrel::LogMessage& message) override { look(message()); }
    void logEvent(const vistrel::LogMessage&) override { }
    void logDebug(const vistrel::LogMessage&) override { }
    void logError(const vistrel::LogMessage& message) override { std::fprintf(stderr, "%s\n", message().c_str()); }
    void logWarning(const vistrel::LogMessage& message) override { look(message()); }

private:
    void look(const std::string& line)
    {
        if (line.starts_with("Skipping ")) {
            ++skippedTicks;
            std::lock_guard guard(m_mutex);
            m_losses.emplace_back(std::atof(line.c_str() + 9), "tick skipped (over-queuing)");
        } else if (line.find("couldn't be written into") != std::string::npos) {
            ++refusedSamples;
            std::lock_guard guard(m_mutex);
            m_losses.emplace_back(std::atof(line.c_str() + line.find(':') + 1), "sample refused by the writer (its queue full)");
        }
    }
    mutable std::mutex m_mutex;
    std::vector<std::pair<double, std::string>> m_losses;
};

int record(const std::string& path, double seconds, const char* timelinePath)
{
    FILE* timeline = timelinePath ? std::fopen(timelinePath, "w") : nullptr;
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // Without a session bus Qt's accessibility bridge autolaunches one by forking
    // this process: every page it has then faults once on its next write, pooled
    // pictures and the writer's frames included, for a second of recording. A
    // desktop session has its bus; the address given here fails at once, as the
    // display tests' does, and nothing forks.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tavro-bench-session-bus", 0);
    int argc = 1;
    char name[] = "ScreenCaptorBench";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    auto drops = std::make_shared<DropCounter>();
    vistrel::Vistrel::setLogger(drops);
    media::Media::setLogger(drops);

    auto selection = vistrel::ScreenSelection::withGlobal(petrin::Rect::make(0, 0, width, height), vistrel::Screen::main());
    vistrel::ScreenCaptor::Configuration configuration;
    configuration.frameRate = rate;
    configuration.pixelBufferAttributes = platform::media::Dictionary {
        {platform::media::kCVPixelBufferPixelFormatTypeKey, platform::media::kCVPixelFormatType_32ARGB}};
    auto captor = vistrel::ScreenCaptor::make(std::make_shared<TimedSource>(), selection, configuration);
    std::shared_ptr<media::Recorder> recorder;
    captor->setFrameRenderer([](const platform::graphics::ImageContext& context, const platform::graphics::CIImage& frame,
                                 platform::media::PixelBuffer& buffer) {
        auto start = monotonicNanoseconds();
        vistrel::renderFrame(context, frame, buffer);
        renderStage.add(start);
    });
    std::atomic<std::int64_t> frames {0};
    std::atomic<std::int64_t> warmFrames {-1};
    // Allocations are counted from 2 s after the first frame to 1 s before the end,
    // ours, FFmpeg's and libxcb's told apart by their call stacks.
    auto& allocations = bench::AllocationStacks::shared();
    std::int64_t endFrames = 0;
    // When each loss happened, for the timeline: gaps between delivered frames.
    std::vector<std::pair<double, double>> gaps;
    gaps.reserve(4096);
    double lastTime = -1;
    std::int64_t startedAt = 0;
    std::atomic<std::int64_t> firstFrameAt {0};
    auto counted = captor->reactiveDidCapture().observeValues([&](const media::SampleBufferPtr& sample) {
        ++frames;
        const double time = sample->presentationTimeStamp().seconds();
        if (lastTime >= 0 && time - lastTime > 1.5 / rate)
            gaps.emplace_back(time, (time - lastTime) * rate - 1);
        lastTime = time;
        if (firstFrameAt.load() != 0)
            return;
        firstFrameAt = monotonicNanoseconds();
        // The recording lasts `seconds` from its first frame, as ffmpeg's -t counts
        // from its own: the start's set-up is not frame time either side. The stop
        // comes half a frame before the tick after the last one.
        // Allocations are counted from 2 s after it to 1 s before the end.
        QMetaObject::invokeMethod(&application, [&] {
            QTimer::singleShot(2000, [&] {
                warmFrames = frames.load();
                allocations.start();
            });
            QTimer::singleShot(int((seconds - 1) * 1000), [&] {
                allocations.stop();
                endFrames = frames.load();
            });
            QTimer::singleShot(int(seconds * 1000 - 500 / rate), Qt::PreciseTimer, [&] { recorder->stop(); });
        }, Qt::QueuedConnection);
    });
    auto writer = media::AssetWriter::make(path, {media::Configuration::Size::make(width, height), std::nullopt,
                                                     media::AssetWriter::CodecType::appleProRes422(), std::nullopt});
    recorder = media::Recorder::make(captor, writer);
    startedAt = monotonicNanoseconds();
    recorder->start();
    if (recorder->state() != media::Recorder::State::recording)
        return 2;
    // The main thread's longest stall from the start to the first frame: the start
    // call itself, then the gaps between beats of a 5 ms heartbeat.
    std::int64_t lastBeat = monotonicNanoseconds();
    std::int64_t longestStall = lastBeat - startedAt;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const auto now = monotonicNanoseconds();
        longestStall = std::max(longestStall, now - lastBeat);
        lastBeat = now;
        if (firstFrameAt.load() != 0)
            heartbeat.stop();
    });
    heartbeat.start(5);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (media::Recorder::isTerminated(recorder->state()))
            application.quit();
    });
    poll.start(20);
    application.exec();

    if (timeline) {
        auto losses = drops->losses();
        for (auto& [time, missing] : gaps)
            losses.emplace_back(time, "gap before a delivered frame (skipped ticks, else a late tick): "
                    + std::to_string(int(std::lround(missing))) + " frame time(s)");
        std::stable_sort(losses.begin(), losses.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& [time, what] : losses)
            std::fprintf(timeline, "at %7.3f s: %s\n", time, what.c_str());
        std::fclose(timeline);
    }
    auto pool = captor->pixelBufferPool();
    const double poolMiB = pool ? double(pool->freeBufferCount()) * double(pool->width()) * double(pool->height()) * 4 / 1048576 : 0;
    auto perFrame = [&](std::uint64_t count) {
        return endFrames > warmFrames ? double(count) / double(endFrames - warmFrames) : -1;
    };
    std::printf("finished %d\nframes %" PRId64 "\nskipped %d\nrefused %d\ncapture %.1f\noverlay %.1f\nrender %.1f\n"
                "allocations %.2f\nffmpegAllocations %.2f\nxcbAllocations %.2f\nstartup %.1f\npoolBuffers %zu\npoolMiB %.1f\n"
                "stall %.1f\n",
        recorder->state() == media::Recorder::State::finished, frames.load(), drops->skippedTicks.load(),
        drops->refusedSamples.load(), captureStage.microseconds(), overlayStage.microseconds(),
        renderStage.microseconds(), perFrame(allocations.ours), perFrame(allocations.ffmpeg),
        perFrame(allocations.xcb), firstFrameAt ? double(firstFrameAt - startedAt) / 1e6 : -1,
        pool ? pool->freeBufferCount() : 0, poolMiB, double(longestStall) / 1e6);
    return 0;
}

// ---- The writer's two stages alone: the 32ARGB → 10-bit 4:2:2 conversion with the
// writer's scaler settings and the prores_aw encode, over 120 frames.

int encode()
{
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    std::vector<std::uint8_t> argb(std::size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            auto* p = &argb[(std::size_t(y) * width + std::size_t(x)) * 4];
            p[0] = 255;
            p[1] = std::uint8_t(x);
            p[2] = std::uint8_t(y);
            p[3] = std::uint8_t((x / 24 + y / 24) % 2 ? 40 : 230);
        }
    auto* scaler = sws_getContext(width, height, AV_PIX_FMT_ARGB, width, height, AV_PIX_FMT_YUV422P10LE,
        SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
    const AVCodec* codec = avcodec_find_encoder_by_name("prores_aw");
    AVCodecContext* encoder = avcodec_alloc_context3(codec);
    encoder->width = width;
    encoder->height = height;
    encoder->pix_fmt = AV_PIX_FMT_YUV422P10LE;
    encoder->time_base = {1, 600};
    encoder->profile = FF_PROFILE_PRORES_STANDARD;
    if (!scaler || !codec || avcodec_open2(encoder, codec, nullptr) < 0)
        return 1;
    AVFrame* frame = av_frame_alloc();
    frame->format = encoder->pix_fmt;
    frame->width = width;
    frame->height = height;
    av_frame_get_buffer(frame, 0);
    AVPacket* packet = av_packet_alloc();
    Stage conversion, encoding, ownConversion;
    for (int i = 0; i < 120; ++i) {
        auto own = monotonicNanoseconds();
        av_frame_make_writable(frame);
        platform::media::detail::convertToYUV422P10(argb.data(), width * 4, {1, 2, 3}, width, height, frame->data, frame->linesize);
        ownConversion.add(own);
    }
    for (int i = 0; i < 120; ++i) {
        const std::uint8_t* planes[4] = {argb.data(), nullptr, nullptr, nullptr};
        const int strides[4] = {width * 4, 0, 0, 0};
        auto start = monotonicNanoseconds();
        av_frame_make_writable(frame);
        sws_scale(scaler, planes, strides, 0, height, frame->data, frame->linesize);
        conversion.add(start);
        frame->pts = i * 10;
        start = monotonicNanoseconds();
        avcodec_send_frame(encoder, frame);
        while (avcodec_receive_packet(encoder, packet) == 0)
            av_packet_unref(packet);
        encoding.add(start);
    }
    std::printf("conversion %.1f\nencode %.1f\nwriterConversion %.1f\n", conversion.microseconds(), encoding.microseconds(),
        ownConversion.microseconds());
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&encoder);
    sws_freeContext(scaler);
    return 0;
}

// ---- The comparison.

std::map<std::string, double> figures(const std::string& text)
{
    std::map<std::string, double> values;
    std::istringstream in(text);
    std::string key;
    double value = 0;
    while (in >> key >> value)
        values[key] = value;
    return values;
}

struct MovieFrames {
    int count = 0;
    int gaps = 0;
    // Frame times missing inside the gaps.
    int missing = 0;
};

MovieFrames movieFrames(const std::string& path)
{
    auto json = nlohmann::json::parse(support::ffprobe({"-print_format", "json", "-show_frames", "-select_streams", "v:0",
                                          "-show_entries", "frame=pts_time", path}),
        nullptr, false);
    MovieFrames result;
    if (json.is_discarded())
        return result;
    double previous = -1;
    for (auto& frame : json["frames"]) {
        double time = std::stod(frame.value("pts_time", std::string("0")));
        ++result.count;
        if (previous >= 0 && time - previous > 1.5 / rate) {
            ++result.gaps;
            result.missing += int(std::lround((time - previous) * rate)) - 1;
        }
        previous = time;
    }
    return result;
}

int ffmpegCounter(const std::string& log, const std::string& name)
{
    std::regex pattern(name + "=\\s*(\\d+)");
    int last = 0;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), pattern); it != std::sregex_iterator(); ++it)
        last = std::stoi((*it)[1]);
    return last;
}


int compare(const std::string& self, double seconds)
{
    auto display = support::Xvfb::ensure(false, "1920x1080x24");
    support::TemporaryDirectory folder;
    std::printf("Display %s 1920×1080, %.0f s at %.0f frames/s, both under taskset -c 0,1; load average before: %s\n",
        display.c_str(), seconds, rate, bench::loadAverage().c_str());
    pid_t animator = 0;
    {
        std::vector<char*> argv {const_cast<char*>(self.c_str()), const_cast<char*>("--animate"), nullptr};
        if (posix_spawn(&animator, self.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
            return 1;
    }
    usleep(500'000);

    const auto ours = folder.file("ours.mov");
    const auto timeline = folder.file("losses.txt");
    auto ourRun = bench::runChild({"taskset", "-c", "0,1", self, "--record", ours, std::to_string(seconds), timeline},
        bench::Capture::standardOutput);
    auto our = figures(ourRun.output);
    const auto theirs = folder.file("ffmpeg.mov");
    auto theirRun = bench::runChild({"taskset", "-c", "0,1", "ffmpeg", "-hide_banner", "-nostdin", "-y", "-f", "x11grab",
                                        "-framerate", "60", "-video_size", "1920x1080", "-i", display, "-t",
                                        std::to_string(seconds), "-c:v", "prores_aw", "-profile:v", "2", "-pix_fmt", "yuv422p10le", theirs},
        bench::Capture::standardError);
    auto stages = figures(bench::runChild({"taskset", "-c", "0,1", self, "--encode"}, bench::Capture::standardOutput).output);
    std::string loadAfter = bench::loadAverage();
    kill(animator, SIGTERM);
    waitpid(animator, nullptr, 0);

    auto ourMovie = movieFrames(ours);
    auto theirMovie = movieFrames(theirs);
    int expected = int(seconds * rate);
    // Skipped ticks and refused samples show again as gaps: the movie itself says what was lost.
    int ourDropped = std::max(expected - ourMovie.count, ourMovie.missing);
    int theirDrops = ffmpegCounter(theirRun.output, "drop");
    int theirDups = ffmpegCounter(theirRun.output, "dup");

    std::printf("\n%-34s %12s %12s\n", "", "ours", "ffmpeg");
    std::printf("%-34s %12s %12s\n", "run succeeded", ourRun.succeeded && our["finished"] == 1 ? "yes" : "no",
        theirRun.succeeded ? "yes" : "no");
    std::printf("%-34s %12d %12d   (%d expected)\n", "frames in the movie", ourMovie.count, theirMovie.count, expected);
    std::printf("%-34s %12d %12s\n", "skipped ticks (over-queuing)", int(our["skipped"]), "-");
    std::printf("%-34s %12d %12s\n", "samples the writer refused", int(our["refused"]), "-");
    std::printf("%-34s %12d %12d\n", "gaps over 1.5 frame times", ourMovie.gaps, theirMovie.gaps);
    std::printf("%-34s %12d %12d\n", "frame times missing in gaps", ourMovie.missing, theirMovie.missing);
    std::printf("%-34s %12s %12d\n", "ffmpeg drop counter", "-", theirDrops);
    std::printf("%-34s %12s %12d\n", "ffmpeg dup counter", "-", theirDups);
    std::printf("%-34s %12d %12d\n", "dropped frames (ffmpeg: drop + dup)", ourDropped, theirDrops + theirDups);
    std::printf("%-34s %12.0f %12.0f\n", "peak resident memory (MiB)", ourRun.peakMiB, theirRun.peakMiB);
    std::printf("\nOur per-frame stage costs (µs, mean):\n");
    std::printf("  capture (X server read)          %10.0f\n", our["capture"]);
    std::printf("  compose: overlay and cursor      %10.0f\n", our["overlay"]);
    std::printf("  render into the pooled buffer    %10.0f\n", our["render"]);
    std::printf("  conversion to 4:2:2 10-bit       %10.0f   (the writer's own, alone)\n", stages["writerConversion"]);
    std::printf("    the same through libswscale    %10.0f   (bicubic, accurate rounding, full chroma, alone)\n", stages["conversion"]);
    std::printf("  encode (prores_aw standard)      %10.0f   (alone)\n", stages["encode"]);
    std::printf("  frame budget at 60 frames/s      %10.0f\n", 1e6 / rate);
    std::printf("Heap allocations per frame once warm (whole process, malloc included), by call stack:\n"
                "  ours %.2f; inside FFmpeg %.2f (its encode path); inside libxcb %.2f (X requests and replies)\n",
        our["allocations"], our["ffmpegAllocations"], our["xcbAllocations"]);
    std::printf("Start-up (start to first frame, not frame time on either side): %.0f ms\n", our["startup"]);
    std::printf("Main thread's longest stall from start to first frame: %.0f ms (target 50 ms or less: %s)\n", our["stall"],
        our["stall"] <= 50 ? "met" : "NOT met");
    std::printf("Pooled pixel buffers kept at the end: %.0f (%.0f MiB)\n", our["poolBuffers"], our["poolMiB"]);
    {
        // The first losses in full, then how many of each kind fell in each second.
        std::ifstream losses(timeline);
        std::string line;
        std::vector<std::string> lines;
        while (std::getline(losses, line))
            lines.push_back(line);
        std::printf("Our losses, by time since the first frame:%s\n", lines.empty() ? " none" : "");
        for (std::size_t i = 0; i < lines.size() && i < 12; ++i)
            std::printf("  %s\n", lines[i].c_str());
        if (lines.size() > 12) {
            std::map<std::pair<int, std::string>, int> perSecond;
            for (const auto& entry : lines) {
                auto colon = entry.find(": ");
                if (colon == std::string::npos)
                    continue;
                auto what = entry.substr(colon + 2);
                what = what.substr(0, what.find(':'));
                perSecond[{int(std::atof(entry.c_str() + 3)), what}] += 1;
            }
            std::printf("  … %zu in all; per second:\n", lines.size());
            for (const auto& [key, count] : perSecond)
                std::printf("    %2d s: %3d × %s\n", key.first, count, key.second.c_str());
        }
    }
    std::printf("Load average after: %s\n", loadAfter.c_str());
    std::printf("Target 0 dropped frames: %s; none of our allocations per frame: %s\n", ourDropped == 0 ? "met" : "NOT met",
        our["allocations"] == 0 ? "met" : "NOT met");
    return 0;
}

}

int main(int argc, char** argv)
{
    std::string self = "/proc/self/exe";
    char resolved[4096];
    ssize_t length = readlink(self.c_str(), resolved, sizeof resolved - 1);
    if (length > 0)
        self.assign(resolved, std::size_t(length));
    if (argc >= 2 && std::strcmp(argv[1], "--animate") == 0)
        return animate();
    if (argc >= 4 && std::strcmp(argv[1], "--record") == 0)
        return record(argv[2], std::atof(argv[3]), argc >= 5 ? argv[4] : nullptr);
    if (argc >= 2 && std::strcmp(argv[1], "--encode") == 0)
        return encode();
    return compare(self, argc >= 2 ? std::atof(argv[1]) : 10.0);
}
