// A 10 s recording of an Xvfb showing moving screen-like content at 60 frames/s
// (1920×1080 unless --size says otherwise) to ProRes 422 (prores_aw) with the
// recording process on two cores (--cores), beside the ffmpeg CLI's own X11
// grabber to the same encoder under the same taskset on the same display, three
// times each, interleaved, in the same run. Both sides are judged the same way:
// frames missing from each movie by its frame times (ffprobe), the CLI keeping
// its grabbed times (no duplicated or dropped frames of its own). With --load N,
// N busy processes share the same cores with both sides throughout. Then our
// per-stage costs (capture, compose and render, conversion, encode) and the heap
// allocations per frame once warm; last, one summary line:
//   dropped ours <n> cli <n> memory <ours/CLI peak> stall <ms>
// (missing frames over all runs, the ratio of the highest peaks resident, and our
// main thread's longest stall from the start to the first frame).
//
//   ScreenCaptorBench [seconds] [--load N] [--size WxH] [--cores LIST] [--runs N]
// With --start-rounds N, only the start is measured, N times, each a recording
// process of its own: the main thread's longest stall from the record key to the
// first frame and the time to that frame, beside ffmpeg x11grab's first frame.
// The same binary is also the moving content (--animate W H), our recording
// process (--record PATH SECONDS TIMELINE W H), a busy process (--spin), the
// encoder timing (--encode W H) and an idle heartbeat (--heartbeat MS).

#include "Media/Media.hpp"
#include "Media/Recorder/Recorder.hpp"
#include "Media/Writer/Writer.Asset.hpp"
#include "Platform/Display/CursorImage.hpp"
#include "Platform/Display/Screen.hpp"
#include "Platform/Graphics/ImageContext.hpp"
#include "Platform/Media/PixelBuffer.hpp"
#include "Platform/Media/PixelBufferPool.hpp"
#include "Platform/Media/PixelFormat.hpp"
#include "Platform/Media/RowConversion.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/AllocationStacks.hpp"
#include "Support/Measure.hpp"
#include "Support/MissingFrames.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/Xvfb.hpp"
#include "Vistrel/Captor/Captor.Screen.hpp"
#include "Vistrel/Screen/Screen.hpp"
#include "Vistrel/Vistrel.hpp"

#include <QApplication>
#include <QTimer>

#include <xcb/xcb.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <fcntl.h>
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
#include <thread>
#include <new>
#include <regex>

namespace {

int width = 1920;
int height = 1080;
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
        xcb_rectangle_t all {0, 0, std::uint16_t(width), std::uint16_t(height)};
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

// This process's resident memory now. Read without allocating: the reads come
// while allocations are counted.
double residentMiB()
{
    char text[128] = {};
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    const auto length = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    unsigned long long size = 0, resident = 0;
    if (length <= 0 || std::sscanf(text, "%llu %llu", &size, &resident) != 2)
        return 0;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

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

// Counts the lines that mean a lost frame. What it allocates, and what the lines'
// texts do as they are made, counts as logging's.
class DropCounter final : public vistrel::Logger, public media::Logger {
public:
    std::atomic<int> skippedTicks {0};
    std::atomic<int> roomSkippedTicks {0};
    std::atomic<int> refusedSamples {0};
    // When each loss happened (seconds since the first frame, as the lines give
    // them) and what it was.
    std::vector<std::pair<double, std::string>> losses() const
    {
        std::lock_guard guard(m_mutex);
        return m_losses;
    }
    void logInfo(const vistrel::LogMessage& message) override
    {
        bench::AllocationStacks::Logging logging;
        look(message());
    }
    void logEvent(const vistrel::LogMessage&) override { }
    void logDebug(const vistrel::LogMessage&) override { }
    void logError(const vistrel::LogMessage& message) override
    {
        bench::AllocationStacks::Logging logging;
        std::fprintf(stderr, "%s\n", message().c_str());
    }
    void logWarning(const vistrel::LogMessage& message) override
    {
        bench::AllocationStacks::Logging logging;
        look(message());
    }

private:
    void look(const std::string& line)
    {
        if (line.starts_with("Skipping ")) {
            ++skippedTicks;
            std::lock_guard guard(m_mutex);
            m_losses.emplace_back(std::atof(line.c_str() + 9), "tick skipped (over-queuing)");
        } else if (line.starts_with("Skipped ") && line.find("no room") != std::string::npos) {
            // "Skipped <n> ScreenCaptor iteration(s) up to <s>s as the consumer had no room…"
            const int count = std::atoi(line.c_str() + 8);
            roomSkippedTicks += count;
            std::lock_guard guard(m_mutex);
            m_losses.emplace_back(std::atof(line.c_str() + line.find("up to ") + 6),
                "ticks left out (the writer's queue full): " + std::to_string(count));
        } else if (line.find("couldn't be written into") != std::string::npos) {
            // A burst's first refused sample has a line of its own; the line at its end
            // counts them all, that first one included.
            const bool closing = line.find(" samples up to pts") != std::string::npos;
            const int count = closing ? std::atoi(line.c_str()) - 1 : 1;
            refusedSamples += count;
            std::lock_guard guard(m_mutex);
            m_losses.emplace_back(std::atof(line.c_str() + line.find(':') + 1),
                "samples refused by the writer (its queue full): " + std::to_string(count));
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
    // Cursor pictures asked of the X server over the same span.
    std::uint64_t cursorPictures = 0;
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
                cursorPictures = platform::display::CursorImage::imageRequestCount();
                allocations.start();
            });
            QTimer::singleShot(int((seconds - 1) * 1000), [&] {
                allocations.stop();
                cursorPictures = platform::display::CursorImage::imageRequestCount() - cursorPictures;
                endFrames = frames.load();
            });
            QTimer::singleShot(int(seconds * 1000 - 500 / rate), Qt::PreciseTimer, [&] { recorder->stop(); });
        }, Qt::QueuedConnection);
    });
    auto writer = media::AssetWriter::make(path, {media::Configuration::Size::make(width, height), std::nullopt,
                                                     media::AssetWriter::CodecType::appleProRes422(), std::nullopt});
    recorder = media::Recorder::make(captor, writer);
    // The program's loop has run since its launch when the record key comes: what
    // its start-up posted there (the screen list's watch on the server) is done.
    QCoreApplication::processEvents();
    // Where the resident memory goes: read every 10 ms from the start to the end,
    // its highest value and when it came (seconds since the start), and its value
    // at the first frame.
    std::atomic<bool> sampling {true};
    std::atomic<double> residentAtFirstFrame {0};
    double residentBefore = residentMiB(), residentPeak = residentBefore, residentPeakAt = 0;
    startedAt = monotonicNanoseconds();
    std::thread sampler([&] {
        while (sampling) {
            const double resident = residentMiB();
            if (resident > residentPeak) {
                residentPeak = resident;
                residentPeakAt = double(monotonicNanoseconds() - startedAt) / 1e9;
            }
            if (firstFrameAt.load() != 0 && residentAtFirstFrame.load() == 0)
                residentAtFirstFrame = resident;
            usleep(10'000);
        }
    });
    recorder->start();
    if (recorder->state() != media::Recorder::State::recording)
        return 2;
    // The main thread's longest stall from the start to the first frame: the start
    // call itself, then the gaps between beats of a 5 ms heartbeat.
    std::int64_t lastStartBeat = monotonicNanoseconds();
    const std::int64_t startCall = lastStartBeat - startedAt;
    std::int64_t longestStall = startCall;
    QTimer startHeartbeat;
    startHeartbeat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&startHeartbeat, &QTimer::timeout, [&] {
        const auto now = monotonicNanoseconds();
        longestStall = std::max(longestStall, now - lastStartBeat);
        lastStartBeat = now;
        if (firstFrameAt.load() != 0)
            startHeartbeat.stop();
    });
    startHeartbeat.start(5);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (media::Recorder::isTerminated(recorder->state()))
            application.quit();
    });
    poll.start(20);
    // The main thread's longest stall while recording: how much later than asked
    // a 5 ms timer fired at worst, from the first frame to the stop.
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    std::int64_t lastBeat = 0;
    std::int64_t stall = 0;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const auto now = monotonicNanoseconds();
        if (lastBeat != 0 && firstFrameAt.load() != 0 && !media::Recorder::isTerminated(recorder->state()))
            stall = std::max(stall, now - lastBeat - 5'000'000);
        lastBeat = now;
    });
    heartbeat.start(5);
    application.exec();
    sampling = false;
    sampler.join();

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

    auto perFrame = [&](std::uint64_t count) {
        return endFrames > warmFrames ? double(count) / double(endFrames - warmFrames) : -1;
    };
    std::printf("finished %d\nframes %" PRId64 "\nskipped %d\nroomSkipped %d\nrefused %d\ncapture %.1f\noverlay %.1f\nrender %.1f\n"
                "allocations %.2f\nffmpegAllocations %.2f\nxcbAllocations %.2f\nloggingAllocations %.2f\nstartup %.1f\npoolSteady %zu\npoolBuffers %zu\n"
                "stall %.1f\nstartCall %.1f\nrecordingStall %.1f\ncursorPictures %.2f\nresidentBefore %.0f\nresidentAtFirstFrame %.0f\n"
                "residentPeak %.0f\nresidentPeakAt %.2f\n",
        recorder->state() == media::Recorder::State::finished, frames.load(), drops->skippedTicks.load(),
        drops->roomSkippedTicks.load(), drops->refusedSamples.load(), captureStage.microseconds(),
        overlayStage.microseconds(), renderStage.microseconds(), perFrame(allocations.ours),
        perFrame(allocations.ffmpeg), perFrame(allocations.xcb), perFrame(allocations.logging), firstFrameAt ? double(firstFrameAt - startedAt) / 1e6 : -1,
        pool ? pool->minimumBufferCount() : 0, pool ? pool->bufferCount() : 0, double(longestStall) / 1e6, double(startCall) / 1e6, double(stall) / 1e6,
        perFrame(cursorPictures), residentBefore, residentAtFirstFrame.load(), residentPeak, residentPeakAt);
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

int ffmpegCounter(const std::string& log, const std::string& name)
{
    std::regex pattern(name + "=\\s*(\\d+)");
    int last = 0;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), pattern); it != std::sregex_iterator(); ++it)
        last = std::stoi((*it)[1]);
    return last;
}


struct Options {
    double seconds = 10;
    int load = 0;
    int runs = 3;
    // Only the start, this many rounds (0: the whole comparison).
    int startRounds = 0;
    std::string cores = "0,1";
};

// A busy process for --load: spins until its parent goes.
int spin()
{
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    volatile std::uint64_t sink = 0;
    for (;;)
        sink = sink * 6364136223846793005u + 1442695040888963407u;
}

pid_t spawn(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return 0;
    return child;
}

void end(pid_t child)
{
    if (child <= 0)
        return;
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
}

// One side's run: how it went and what its movie lost.
struct SideRun {
    bench::ChildRun child;
    support::MissingFrames movie;
    std::map<std::string, double> figures;
    std::string timeline;
};

// What both measurements run beside: the display at the bench's size showing the
// moving content, and the busy processes --load asks for, all ended by `end()`.
struct Scene {
    std::string loadBefore = bench::loadAverage();
    std::string size = std::to_string(width) + "x" + std::to_string(height);
    std::string display = support::Xvfb::ensure(false, size + "x24");
    pid_t animator = 0;
    std::vector<pid_t> spinners;

    Scene(const std::string& self, const Options& options)
    {
        animator = spawn({self, "--animate", std::to_string(width), std::to_string(height)});
        for (int i = 0; animator && i < options.load; ++i)
            spinners.push_back(spawn({"taskset", "-c", options.cores, self, "--spin"}));
        usleep(500'000);
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
    ~Scene() { end(); }

    void end()
    {
        for (auto spinner : std::exchange(spinners, {}))
            ::end(spinner);
        ::end(std::exchange(animator, 0));
    }

    // The first line of a report: the display, what runs, and the load.
    std::string heading(const std::string& what, const Options& options) const
    {
        return "Display " + display + " " + size + ", " + what + ", both under taskset -c " + options.cores
            + (options.load > 0 ? ", with " + std::to_string(options.load) + " busy process(es) on the same cores"
                                : ", no added load")
            + "; load average before: " + loadBefore;
    }
};

int compare(const std::string& self, const Options& options)
{
    Scene scene(self, options);
    if (!scene.animator)
        return 1;
    const std::string& size = scene.size;
    const std::string& display = scene.display;
    support::TemporaryDirectory folder;
    const double seconds = options.seconds;
    char what[96];
    std::snprintf(what, sizeof what, "%.0f s at %.0f frames/s, %d runs a side interleaved", seconds, rate, options.runs);
    std::printf("%s\n", scene.heading(what, options).c_str());

    std::vector<SideRun> ours, theirs;
    for (int run = 0; run < options.runs; ++run) {
        const auto tag = std::to_string(run + 1);
        SideRun our;
        const auto ourMovie = folder.file("ours" + tag + ".mov");
        our.timeline = folder.file("losses" + tag + ".txt");
        our.child = bench::runChild({"taskset", "-c", options.cores, self, "--record", ourMovie, std::to_string(seconds),
                                        our.timeline, std::to_string(width), std::to_string(height)},
            bench::Capture::standardOutput);
        our.figures = figures(our.child.output);
        our.movie = support::MissingFrames::inMovie(ourMovie, rate, seconds);
        ours.push_back(std::move(our));

        // The grabber's own frame times are kept (no constant-rate duplicates or
        // drops), so its movie shows its losses as ours does.
        SideRun their;
        const auto theirMovie = folder.file("ffmpeg" + tag + ".mov");
        their.child = bench::runChild({"taskset", "-c", options.cores, "ffmpeg", "-hide_banner", "-nostdin", "-y", "-f",
                                          "x11grab", "-framerate", "60", "-video_size", size, "-i", display, "-t",
                                          std::to_string(seconds), "-fps_mode", "passthrough", "-c:v", "prores_aw",
                                          "-profile:v", "2", "-pix_fmt", "yuv422p10le", theirMovie},
            bench::Capture::standardError);
        their.movie = support::MissingFrames::inMovie(theirMovie, rate, seconds);
        their.figures["drop"] = ffmpegCounter(their.child.output, "drop");
        their.figures["dup"] = ffmpegCounter(their.child.output, "dup");
        theirs.push_back(std::move(their));
    }
    auto stages = figures(bench::runChild({"taskset", "-c", options.cores, self, "--encode", std::to_string(width),
                                               std::to_string(height)},
        bench::Capture::standardOutput).output);
    std::string loadAfter = bench::loadAverage();
    scene.end();

    const int expected = int(std::lround(seconds * rate));
    int ourDropped = 0, theirDropped = 0;
    double ourPeak = 0, theirPeak = 0, stall = 0;
    std::size_t worst = 0;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        ourDropped += ours[i].movie.missing();
        theirDropped += theirs[i].movie.missing();
        ourPeak = std::max(ourPeak, ours[i].child.peakMiB);
        theirPeak = std::max(theirPeak, theirs[i].child.peakMiB);
        stall = std::max(stall, ours[i].figures["stall"]);
        if (ours[i].movie.missing() > ours[worst].movie.missing())
            worst = i;
    }

    for (std::size_t i = 0; i < ours.size(); ++i) {
        auto& our = ours[i];
        auto& their = theirs[i];
        std::printf("\nRun %zu %-28s %12s %12s\n", i + 1, "", "ours", "ffmpeg");
        std::printf("%-34s %12s %12s\n", "run succeeded", our.child.succeeded && our.figures["finished"] == 1 ? "yes" : "no",
            their.child.succeeded ? "yes" : "no");
        std::printf("%-34s %12d %12d   (%d expected)\n", "frames in the movie", our.movie.frames, their.movie.frames, expected);
        std::printf("%-34s %12d %12d\n", "gaps over 1.5 frame times", our.movie.gaps, their.movie.gaps);
        std::printf("%-34s %12d %12d\n", "frame times missing in gaps", our.movie.inGaps, their.movie.inGaps);
        std::printf("%-34s %12d %12d\n", "frames short of the duration", our.movie.atTheEnds, their.movie.atTheEnds);
        std::printf("%-34s %12d %12d\n", "dropped frames (the two above)", our.movie.missing(), their.movie.missing());
        std::printf("%-34s %12d %12s   (they show again as gaps)\n", "  ours: skipped ticks (over-queuing)",
            int(our.figures["skipped"]), "-");
        std::printf("%-34s %12d %12s   (not made: the writer's queue full)\n", "  ours: ticks left out",
            int(our.figures["roomSkipped"]), "-");
        std::printf("%-34s %12d %12s\n", "  ours: samples the writer refused", int(our.figures["refused"]), "-");
        std::printf("%-34s %12s %12d   (information only)\n", "  ffmpeg drop counter", "-", int(their.figures["drop"]));
        std::printf("%-34s %12s %12d   (information only)\n", "  ffmpeg dup counter", "-", int(their.figures["dup"]));
        std::printf("%-34s %12.0f %12.0f\n", "peak resident memory (MiB)", our.child.peakMiB, their.child.peakMiB);
        std::printf("%-34s %4.0f %4.0f %4.0f %12s   (at the start, the first frame, the highest)\n",
            "  ours: resident (MiB)", our.figures["residentBefore"], our.figures["residentAtFirstFrame"],
            our.figures["residentPeak"], "-");
        std::printf("%-34s %12.2f %12s\n", "  ours: highest resident at (s)", our.figures["residentPeakAt"], "-");
        std::printf("%-34s %12.1f %12s\n", "main thread's longest stall (ms)", our.figures["stall"], "-");
        std::printf("%-34s %12.1f %12s\n", "  the same while recording (ms)", our.figures["recordingStall"], "-");
        std::printf("%-34s %5.0f of %4.0f %12s\n", "pooled buffers at the end (steady)", our.figures["poolBuffers"],
            our.figures["poolSteady"], "-");
    }
    auto& our = ours[worst].figures;
    std::printf("\nOur per-frame stage costs (µs, mean, run %zu):\n", worst + 1);
    std::printf("  capture (X server read)          %10.0f\n", our["capture"]);
    std::printf("  compose: overlay and cursor      %10.0f\n", our["overlay"]);
    std::printf("  render into the pooled buffer    %10.0f\n", our["render"]);
    std::printf("  conversion to 4:2:2 10-bit       %10.0f   (the writer's own, alone)\n", stages["writerConversion"]);
    std::printf("    the same through libswscale    %10.0f   (bicubic, accurate rounding, full chroma, alone)\n", stages["conversion"]);
    std::printf("  encode (prores_aw standard)      %10.0f   (alone)\n", stages["encode"]);
    std::printf("  frame budget at 60 frames/s      %10.0f\n", 1e6 / rate);
    std::printf("Heap allocations per frame once warm (whole process, malloc included), by call stack:\n"
                "  ours %.2f; inside FFmpeg %.2f (its encode path); inside libxcb %.2f (X requests and replies)\n"
                "  writing log lines %.2f (a line a second or a burst, not a frame's)\n",
        our["allocations"], our["ffmpegAllocations"], our["xcbAllocations"], our["loggingAllocations"]);
    std::printf("Cursor pictures asked of the X server per frame once warm: %.2f\n", our["cursorPictures"]);
    std::printf("Start-up (start to first frame, not frame time on either side): %.0f ms\n", our["startup"]);
    std::printf("Main thread's longest stall from start to first frame: %.0f ms (target 50 ms or less: %s)\n", our["stall"],
        our["stall"] <= 50 ? "met" : "NOT met");
    {
        // The first losses in full, then how many of each kind fell in each second.
        std::ifstream losses(ours[worst].timeline);
        std::string line;
        std::vector<std::string> lines;
        while (std::getline(losses, line))
            lines.push_back(line);
        std::printf("Our losses in run %zu, by time since the first frame:%s\n", worst + 1, lines.empty() ? " none" : "");
        for (std::size_t i = 0; i < lines.size() && i < 12; ++i)
            std::printf("  %s\n", lines[i].c_str());
        if (lines.size() > 12) {
            std::map<std::pair<int, std::string>, int> perSecond;
            for (const auto& entry : lines) {
                auto colon = entry.find(": ");
                if (colon == std::string::npos)
                    continue;
                auto what = entry.substr(colon + 2);
                // "<kind>: <count>…" adds its count, a line without one counts one.
                const auto counted = what.find(": ");
                const int count = counted == std::string::npos ? 1 : std::max(1, std::atoi(what.c_str() + counted + 2));
                what = what.substr(0, what.find(':'));
                perSecond[{int(std::atof(entry.c_str() + 3)), what}] += count;
            }
            std::printf("  … %zu lines in all; per second:\n", lines.size());
            for (const auto& [key, count] : perSecond)
                std::printf("    %2d s: %3d × %s\n", key.first, count, key.second.c_str());
        }
    }
    std::printf("Load average after: %s\n", loadAfter.c_str());
    std::printf("Targets: 0 dropped frames %s; dropped ≤ the CLI's %s; memory ≤ 1.5× the CLI's %s; "
                "none of our allocations per frame %s\n",
        ourDropped == 0 ? "met" : "NOT met", ourDropped <= theirDropped ? "met" : "NOT met",
        theirPeak > 0 && ourPeak <= 1.5 * theirPeak ? "met" : "NOT met", our["allocations"] == 0 ? "met" : "NOT met");
    std::printf("dropped ours %d cli %d memory %.2f stall %.1f\n", ourDropped, theirDropped,
        theirPeak > 0 ? ourPeak / theirPeak : 0.0, stall);
    return 0;
}

// The reference for the stall: the same 5 ms heartbeat in a program that does
// nothing else, for `milliseconds`, under the same taskset: what the machine's
// load alone costs the main thread. Prints its longest gap.
int heartbeat(int milliseconds)
{
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    int argc = 1;
    char name[] = "ScreenCaptorBench";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    std::int64_t last = monotonicNanoseconds();
    std::int64_t longest = 0;
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const auto now = monotonicNanoseconds();
        longest = std::max(longest, now - last);
        last = now;
    });
    beat.start(5);
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, [&] { application.quit(); });
    application.exec();
    std::printf("stall %.1f\n", double(longest) / 1e6);
    return 0;
}

// ffmpeg's X11 grabber from its launch to the first raw frame on its output, in ms
// (its process start included: ours is timed from the record key, in a running
// program). Negative when it gave no frame.
double ffmpegFirstFrame(const std::string& display, const std::string& size, const std::string& cores)
{
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const std::vector<std::string> arguments {"taskset", "-c", cores, "ffmpeg", "-hide_banner", "-nostdin", "-f", "x11grab",
        "-framerate", "60", "-video_size", size, "-i", display, "-frames:v", "1", "-f", "rawvideo", "-"};
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const auto launched = monotonicNanoseconds();
    pid_t child = 0;
    const bool spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    double milliseconds = -1;
    char byte = 0;
    if (spawned && ::read(pipe[0], &byte, 1) == 1)
        milliseconds = double(monotonicNanoseconds() - launched) / 1e6;
    ::close(pipe[0]);
    if (spawned)
        end(child);
    return milliseconds;
}

// --start-rounds: only the start, round after round, each a recording process of
// its own under the same taskset, beside ffmpeg's first frame in the same run.
int startRounds(const std::string& self, const Options& options)
{
    Scene scene(self, options);
    if (!scene.animator)
        return 1;
    support::TemporaryDirectory folder;
    std::printf("%s\n", scene.heading(std::to_string(options.startRounds) + " start rounds", options).c_str());

    std::vector<double> stalls, startCalls, startups, idles, theirs;
    int failed = 0;
    std::printf("\n%-6s %14s %14s %14s %18s %18s\n", "round", "ours: stall", "start call", "first frame",
        "idle heartbeat", "ffmpeg: to frame");
    for (int round = 0; round < options.startRounds; ++round) {
        const auto tag = std::to_string(round + 1);
        // Long enough for the recording's own timers; only its start is read.
        auto child = bench::runChild({"taskset", "-c", options.cores, self, "--record", folder.file("start" + tag + ".mov"),
                                         "3", folder.file("losses" + tag + ".txt"), std::to_string(width), std::to_string(height)},
            bench::Capture::standardOutput);
        auto values = figures(child.output);
        const bool ok = child.succeeded && values["finished"] == 1 && values["startup"] > 0;
        // The reference heartbeat lasts as long as our start did.
        const int span = std::max(100, int(values["startup"]));
        const double idle = figures(bench::runChild({"taskset", "-c", options.cores, self, "--heartbeat", std::to_string(span)},
            bench::Capture::standardOutput).output)["stall"];
        const double their = ffmpegFirstFrame(scene.display, scene.size, options.cores);
        if (ok) {
            stalls.push_back(values["stall"]);
            startCalls.push_back(values["startCall"]);
            startups.push_back(values["startup"]);
        } else {
            ++failed;
        }
        idles.push_back(idle);
        if (their >= 0)
            theirs.push_back(their);
        std::printf("%-6d %11.1f ms %11.1f ms %11.1f ms %15.1f ms %15.1f ms%s\n", round + 1, values["stall"],
            values["startCall"], values["startup"], idle, their, ok ? "" : "   (our recording failed)");
        std::fflush(stdout);
    }
    const std::string loadAfter = bench::loadAverage();
    scene.end();

    auto median = [](std::vector<double> values) {
        if (values.empty())
            return -1.0;
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    auto highest = [](const std::vector<double>& values) {
        return values.empty() ? -1.0 : *std::max_element(values.begin(), values.end());
    };
    const double worst = highest(stalls);
    std::printf("\nMain thread's longest stall from the record key to the first frame: worst %.1f ms, median %.1f ms "
                "(target 50 ms or less in every round: %s)\n",
        worst, median(stalls), !stalls.empty() && failed == 0 && worst <= 50 ? "met" : "NOT met");
    std::printf("  of which the start call itself: worst %.1f ms, median %.1f ms\n", highest(startCalls), median(startCalls));
    std::printf("  an idle program's heartbeat on the same cores (the load's share): worst %.1f ms, median %.1f ms\n",
        highest(idles), median(idles));
    std::printf("Start to first frame: ours median %.1f ms; ffmpeg x11grab launch to first frame median %.1f ms\n",
        median(startups), median(theirs));
    std::printf("Load average after: %s\n", loadAfter.c_str());
    std::printf("start rounds %d failed %d stall worst %.1f median %.1f idle worst %.1f first frame ours %.1f ffmpeg %.1f\n",
        options.startRounds, failed, worst, median(stalls), highest(idles), median(startups), median(theirs));
    return failed == 0 ? 0 : 1;
}

bool size(const char* text)
{
    int w = 0, h = 0;
    if (std::sscanf(text, "%dx%d", &w, &h) != 2 || w < 64 || h < 64 || w > 8192 || h > 8192)
        return false;
    width = w;
    height = h;
    return true;
}

}

int main(int argc, char** argv)
{
    std::string self = "/proc/self/exe";
    char resolved[4096];
    ssize_t length = readlink(self.c_str(), resolved, sizeof resolved - 1);
    if (length > 0)
        self.assign(resolved, std::size_t(length));
    auto sized = [&](int at) { return argc > at + 1 && size((std::string(argv[at]) + "x" + argv[at + 1]).c_str()); };
    if (argc >= 2 && std::strcmp(argv[1], "--animate") == 0)
        return sized(2) ? animate() : 2;
    if (argc >= 3 && std::strcmp(argv[1], "--heartbeat") == 0)
        return heartbeat(std::max(1, std::atoi(argv[2])));
    if (argc >= 2 && std::strcmp(argv[1], "--spin") == 0)
        return spin();
    if (argc >= 7 && std::strcmp(argv[1], "--record") == 0)
        return sized(5) ? record(argv[2], std::atof(argv[3]), argv[4]) : 2;
    if (argc >= 2 && std::strcmp(argv[1], "--encode") == 0)
        return sized(2) ? encode() : 2;
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool valued = i + 1 < argc;
        if (argument == "--load" && valued)
            options.load = std::max(0, std::atoi(argv[++i]));
        else if (argument == "--runs" && valued)
            options.runs = std::max(1, std::atoi(argv[++i]));
        else if (argument == "--start-rounds" && valued)
            options.startRounds = std::max(1, std::atoi(argv[++i]));
        else if (argument == "--cores" && valued)
            options.cores = argv[++i];
        else if (argument == "--size" && valued) {
            if (!size(argv[++i])) {
                std::fprintf(stderr, "--size takes WIDTHxHEIGHT, e.g. 2560x1440\n");
                return 2;
            }
        } else if (std::atof(argument.c_str()) > 0)
            options.seconds = std::atof(argument.c_str());
        else {
            std::fprintf(stderr, "usage: ScreenCaptorBench [seconds] [--load N] [--size WxH] [--cores LIST] [--runs N] "
                                 "[--start-rounds N]\n");
            return 2;
        }
    }
    return options.startRounds > 0 ? startRounds(self, options) : compare(self, options);
}
