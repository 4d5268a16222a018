// Recording speed: 1920×1080 32ARGB frames at 60 fps into ProRes 422 (prores_aw,
// Standard) by our platform movie writer, beside the ffmpeg CLI encoding the same
// frames fed through a pipe (`-f rawvideo -pix_fmt argb -s 1920x1080 -r 60 -i -
// -c:v prores_aw -profile:v 2 -pix_fmt yuv422p10le`: the pixel format ours writes;
// without it the CLI picks 4:4:4, which that profile refuses), in one run. Each side is its own process every
// iteration (this program writes in a child of its own), timed from start to exit,
// the two taking turns so they meet the same load. Run it as the recorder is
// judged, on processors 0 and 1 alone: the program pins itself there (as
// `taskset -c 0,1` would) before anything runs, and its children keep that
// affinity; it refuses to run where it cannot. The first line says how many
// processors it may use.
//
// Our child also counts every heap allocation of the process (malloc and its
// kin, so FFmpeg's too) between the 60th appended frame and the last: frames,
// packets and conversion buffers are to be reused, so the count per frame after
// warm-up should be about nothing.
//
// Lines: frames per second of both sides and their time ratio; our writer's
// sustained rate, timed by the child from its first append to the completed
// movie (its start-up and picture drawing left out); the allocations; and last
// "ratio <ours/CLI time> fps <ours> <CLI> allocations/frame <n>".

#include "Platform/Media/AssetWriter.hpp"
#include "Platform/Media/FormatDescription.hpp"
#include "Platform/Media/PixelBuffer.hpp"
#include "Platform/Media/SampleBuffer.hpp"
#include "Platform/Media/VideoSettings.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/Outputs.hpp"
#include "Support/LibcAllocator.hpp"
#include "Support/Run.hpp"

#include <benchmark/benchmark.h>

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

// Counting allocator: every allocation of the process goes through glibc's own
// functions, counted while `counting` is set.
namespace {
std::atomic<bool> counting = false;
std::atomic<std::size_t> allocations = 0;
void countOne()
{
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
}
}

extern "C" {

void* malloc(std::size_t size)
{
    countOne();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size)
{
    countOne();
    return __libc_calloc(count, size);
}
void* realloc(void* pointer, std::size_t size)
{
    countOne();
    return __libc_realloc(pointer, size);
}
void free(void* pointer)
{
    __libc_free(pointer);
}
void* memalign(std::size_t alignment, std::size_t size)
{
    countOne();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    countOne();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** result, std::size_t alignment, std::size_t size)
{
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    countOne();
    void* pointer = __libc_memalign(alignment, size);
    if (!pointer)
        return ENOMEM;
    *result = pointer;
    return 0;
}
}

namespace {

namespace pm = platform::media;

constexpr int width = 1920;
constexpr int height = 1080;
constexpr int framesPerSecond = 60;
// Ten seconds: the CLI's start-up is a small part of it.
constexpr int frameCount = 600;
constexpr int warmUpFrames = 60;
// Distinct pictures, shown in turn.
constexpr int pictureCount = 6;

// A screen: a light desktop, a text window, a blue window, a title bar and a
// small moving video; picture k moves the video and scrolls the text.
std::uint32_t pixel(int k, int x, int y)
{
    if (y < 28)
        return 0xff303030;
    const int videoX = 300 + k * 60, videoY = 600;
    if (x >= videoX && x < videoX + 480 && y >= videoY && y < videoY + 270)
        return 0xff000000u | (std::uint32_t((x - videoX) * 255 / 480) << 16) | (std::uint32_t((y - videoY) * 255 / 270) << 8)
            | std::uint32_t((k * 40 + x + y) & 0xff);
    if (x >= 60 && x < 960 && y >= 60 && y < 900) {
        const bool ink = (y + k * 3) % 18 < 10 && ((x / 7) * 13 + (y + k * 3) / 18 * 7) % 5 != 0 && x % 7 < 5;
        return ink ? 0xff202020 : 0xffffffff;
    }
    if (x >= 1020 && x < 1860 && y >= 120 && y < 980)
        return 0xff2060c0;
    return y % 18 == 0 ? 0xffc8c8c8 : 0xffececec;
}

// Picture k as 32ARGB rows `stride` bytes apart.
void drawPicture(int k, std::uint8_t* rows, std::size_t stride)
{
    for (int y = 0; y < height; ++y) {
        std::uint8_t* bytes = rows + std::size_t(y) * stride;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t argb = pixel(k, x, y);
            bytes[0] = std::uint8_t(argb >> 24);
            bytes[1] = std::uint8_t(argb >> 16);
            bytes[2] = std::uint8_t(argb >> 8);
            bytes[3] = std::uint8_t(argb);
            bytes += 4;
        }
    }
}

// The pictures as 32ARGB rows without padding, as the CLI reads them.
std::vector<std::vector<std::uint8_t>> makePictures()
{
    std::vector<std::vector<std::uint8_t>> pictures(pictureCount, std::vector<std::uint8_t>(std::size_t(width) * height * 4));
    for (int k = 0; k < pictureCount; ++k)
        drawPicture(k, pictures[std::size_t(k)].data(), std::size_t(width) * 4);
    return pictures;
}

std::string folder() { return bench::outputFolder("tavro-moviewriter-bench").string(); }

// Runs in the child: the frames through our movie writer as fast as it takes them.
int writeMovie(const std::string& path)
{
    // Drawn straight into the buffers: the CLI's side gets its pictures made by
    // this program's parent, outside its time.
    std::vector<std::shared_ptr<pm::PixelBuffer>> buffers;
    for (int k = 0; k < pictureCount; ++k) {
        std::shared_ptr<pm::PixelBuffer> buffer;
        if (pm::PixelBuffer::create(width, height, pm::kCVPixelFormatType_32ARGB, nullptr, buffer) != pm::kCVReturnSuccess)
            throw std::runtime_error("no pixel buffer");
        drawPicture(k, static_cast<std::uint8_t*>(buffer->baseAddress()), buffer->bytesPerRow());
        buffers.push_back(std::move(buffer));
    }
    pm::FormatDescription description;
    pm::FormatDescription::createForImageBuffer(buffers.front().get(), description);
    // Made before the clock matters: the samples are the recorder's, not the writer's.
    std::vector<std::shared_ptr<pm::SampleBuffer>> samples(frameCount);
    for (int k = 0; k < frameCount; ++k)
        pm::SampleBuffer::createReadyWithImageBuffer(buffers[std::size_t(k % pictureCount)], description,
            { pm::MediaTime::make(1, framesPerSecond), pm::MediaTime::make(k, framesPerSecond), pm::MediaTime::invalidTime() },
            samples[std::size_t(k)]);

    auto writer = pm::AssetWriter::make(path, pm::AVFileTypeQuickTimeMovie);
    auto input = pm::AssetWriterInput::make(pm::AVMediaTypeVideo,
        pm::Dictionary { { pm::AVVideoCodecKey, pm::AVVideoCodecTypeAppleProRes422 }, { pm::AVVideoWidthKey, std::int64_t(width) },
            { pm::AVVideoHeightKey, std::int64_t(height) } });
    input->setExpectsMediaDataInRealTime(true);
    writer->addInput(input);
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    auto readiness = input->observeReadiness([&](bool) {
        { std::lock_guard guard(mutex); }
        changed.notify_all();
    });
    if (!writer->startWriting())
        throw std::runtime_error("the writer did not start");
    writer->startSession(pm::MediaTime::zero());
    const auto firstAppend = std::chrono::steady_clock::now();
    for (int k = 0; k < frameCount; ++k) {
        if (k == warmUpFrames)
            counting = true;
        while (!input->append(samples[std::size_t(k)])) {
            std::unique_lock lock(mutex);
            changed.wait_for(lock, std::chrono::milliseconds(100), [&] { return input->isReadyForMoreMediaData(); });
            if (writer->status() != pm::AssetWriter::Status::writing)
                throw std::runtime_error("the writer stopped writing");
        }
    }
    // The window ends with the appends: the 16 frames still queued stand for
    // the ones queued when it began.
    counting = false;
    input->markAsFinished();
    writer->finishWriting([&] {
        { std::lock_guard guard(mutex); done = true; }
        changed.notify_all();
    });
    std::unique_lock lock(mutex);
    if (!changed.wait_for(lock, std::chrono::minutes(2), [&] { return done; }) || writer->status() != pm::AssetWriter::Status::completed)
        throw std::runtime_error("the movie was not completed");
    const double writing = std::chrono::duration<double>(std::chrono::steady_clock::now() - firstAppend).count();
    std::fprintf(stderr, "allocations %zu frames %d writing %.3f\n", allocations.load(), frameCount - warmUpFrames, writing);
    return 0;
}

bench::ChildRun ours()
{
    return bench::runChild({ bench::ownPath(), "--write", folder() + "/ours.mov" }, bench::Capture::standardError);
}

bench::ChildRun cli(const std::vector<std::vector<std::uint8_t>>& pictures)
{
    return bench::runChild({ "ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "rawvideo", "-pix_fmt", "argb", "-s",
                               std::to_string(width) + "x" + std::to_string(height), "-r", std::to_string(framesPerSecond), "-i", "-",
                               "-c:v", "prores_aw", "-profile:v", "2", "-pix_fmt", "yuv422p10le", folder() + "/cli.mov" },
        bench::Capture::standardError, [&](int descriptor) {
            for (int k = 0; k < frameCount; ++k) {
                const auto& picture = pictures[std::size_t(k % pictureCount)];
                std::size_t written = 0;
                while (written < picture.size()) {
                    const ssize_t result = ::write(descriptor, picture.data() + written, picture.size() - written);
                    if (result < 0 && errno == EINTR)
                        continue;
                    if (result <= 0)
                        return;
                    written += std::size_t(result);
                }
            }
        });
}

bench::Tally oursTally;
bench::Tally cliTally;
double allocationsPerFrame = -1;
// Our writer's own time, first append to completion, summed over the runs.
double writingSeconds = 0;
int writingRuns = 0;

void proResBesideTheCLI(benchmark::State& state)
{
    const auto pictures = makePictures();
    bench::measureInTurns(
        state, oursTally, cliTally, [] { return ours(); }, [&] { return cli(pictures); },
        [](const bench::ChildRun& run) {
            const auto found = run.output.rfind("allocations ");
            if (found == std::string::npos)
                return std::string();
            unsigned long count = 0;
            int frames = 0;
            double writing = 0;
            if (std::sscanf(run.output.c_str() + found, "allocations %lu frames %d writing %lf", &count, &frames, &writing) == 3
                && frames > 0) {
                allocationsPerFrame = std::max(allocationsPerFrame, double(count) / frames);
                writingSeconds += writing;
                ++writingRuns;
            }
            return std::string();
        });
    state.counters["ours_fps"] = frameCount / oursTally.meanSeconds();
    state.counters["cli_fps"] = frameCount / cliTally.meanSeconds();
}

BENCHMARK(proResBesideTheCLI)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

int usableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
}

// The recorder's target machine: two processors, 0 and 1.
bool pinToTwoProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(0, &set);
    CPU_SET(1, &set);
    return sched_setaffinity(0, sizeof set, &set) == 0 && usableProcessors() == 2;
}

}

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--write") == 0)
        return writeMovie(argv[2]);
    if (!pinToTwoProcessors()) {
        std::printf("cannot run on processors 0 and 1 alone (taskset -c 0,1): %s\n", std::strerror(errno));
        return 1;
    }
    std::printf("processors usable: %d (pinned to 0,1)\n", usableProcessors());
    benchmark::Initialize(&argc, argv);
    const bool measured = bench::runBenchmarks();
    benchmark::Shutdown();
    // A pair that failed has no figures to show.
    if (!measured)
        return 1;
    if (!oursTally.runs || !cliTally.runs) {
        std::printf("ratio nan fps nan nan allocations/frame nan\n");
        return 1;
    }
    const double oursFPS = frameCount / oursTally.meanSeconds();
    const double cliFPS = frameCount / cliTally.meanSeconds();
    std::printf("%d frames %dx%d 32ARGB → ProRes 422: ours %.1f frames/s (%.2f s), ffmpeg CLI %.1f frames/s (%.2f s), time ratio %.2f; "
                "peak memory ours %.0f MiB, CLI %.0f MiB\n",
        frameCount, width, height, oursFPS, oursTally.meanSeconds(), cliFPS, cliTally.meanSeconds(),
        oursTally.meanSeconds() / cliTally.meanSeconds(), oursTally.peakMiB, cliTally.peakMiB);
    if (writingRuns)
        std::printf("sustained: ours %.1f frames/s from the first append to the completed movie (%.2f s; process start and "
                    "picture drawing excluded)\n",
            frameCount / (writingSeconds / writingRuns), writingSeconds / writingRuns);
    std::printf("heap allocations after %d warm-up frames: %.2f per frame (largest of the runs)\n", warmUpFrames, allocationsPerFrame);
    std::printf("ratio %.2f fps %.1f %.1f allocations/frame %.2f\n", oursTally.meanSeconds() / cliTally.meanSeconds(), oursFPS, cliFPS,
        allocationsPerFrame);
    return 0;
}
