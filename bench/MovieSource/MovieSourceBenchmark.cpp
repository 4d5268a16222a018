// Frames of a 10 s 1920×1080 30 fps H.264 movie (key frame every 30 frames) asked
// one by one from the movie frame source at every frame time, beside the media
// library's asset reader reading the same file in the same run; then the same 300
// times in random order, reporting the median and 95th percentile per frame.

#include "Studio/Media/QuickTime.hpp"

#include "Media/Reader/AssetReader.hpp"

#include "Support/ChildProcess.hpp"
#include "Support/Outputs.hpp"
#include "Support/Run.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const std::filesystem::path& movie()
{
    static const std::filesystem::path path = [] {
        auto folder = bench::outputFolder("tavro-moviesource-bench");
        std::filesystem::create_directories(folder);
        auto file = folder / "h264-1080p-10s-gop30.mov";
        if (!std::filesystem::exists(file)) {
            auto partial = folder / "h264-1080p-10s-gop30.part.mov";
            auto made = bench::runChild({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30",
                                            "-t", "10", "-c:v", "libx264", "-g", "30", "-pix_fmt", "yuv420p", partial.string()},
                bench::Capture::standardError);
            if (!made.succeeded)
                throw std::runtime_error("could not make the movie: " + made.output);
            std::filesystem::rename(partial, file);
        }
        return file;
    }();
    return path;
}

// Asks for one frame and waits for it; the seconds it took.
double fetch(studio::QuickTime& source, double time)
{
    std::mutex mutex;
    std::condition_variable done;
    bool answered = false;
    const auto start = std::chrono::steady_clock::now();
    source.image(time, [&](double, std::optional<platform::graphics::CIImage> image) {
        benchmark::DoNotOptimize(image);
        std::lock_guard guard(mutex);
        answered = true;
        done.notify_all();
    });
    std::unique_lock guard(mutex);
    done.wait(guard, [&] { return answered; });
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double sourceSeconds = 0;
double readerSeconds = 0;
std::vector<double> randomFrameSeconds;

void movieSourceInOrder(benchmark::State& state)
{
    for (auto _ : state) {
        auto source = studio::QuickTime::make(movie());
        const auto start = std::chrono::steady_clock::now();
        for (int frame = 0; frame < 300; ++frame)
            fetch(*source, frame / 30.0);
        sourceSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(sourceSeconds);
    }
}

void assetReader(benchmark::State& state)
{
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto reader = media::AssetReader::make(movie());
        while (auto sample = reader->read())
            benchmark::DoNotOptimize(sample);
        readerSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(readerSeconds);
    }
}

void movieSourceRandom(benchmark::State& state)
{
    for (auto _ : state) {
        auto source = studio::QuickTime::make(movie());
        std::vector<int> frames(300);
        for (int frame = 0; frame < 300; ++frame)
            frames[frame] = frame;
        std::shuffle(frames.begin(), frames.end(), std::mt19937(11));
        randomFrameSeconds.clear();
        double total = 0;
        for (int frame : frames) {
            randomFrameSeconds.push_back(fetch(*source, frame / 30.0));
            total += randomFrameSeconds.back();
        }
        state.SetIterationTime(total);
    }
}

BENCHMARK(movieSourceInOrder)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(assetReader)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(movieSourceRandom)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}

int main(int argc, char** argv)
{
    movie();
    benchmark::Initialize(&argc, argv);
    const bool measured = bench::runBenchmarks();
    benchmark::Shutdown();
    // A pair that failed has no figures to show.
    if (!measured)
        return 1;
    if (sourceSeconds > 0 && readerSeconds > 0)
        std::printf("in order: movie source %.2f s, asset reader %.2f s, time ratio %.2f (target <= 1.3)\n", sourceSeconds, readerSeconds,
            sourceSeconds / readerSeconds);
    if (!randomFrameSeconds.empty()) {
        auto sorted = randomFrameSeconds;
        std::sort(sorted.begin(), sorted.end());
        std::printf("random order: median %.1f ms, 95th percentile %.1f ms per frame (target: median < 100 ms)\n", sorted[sorted.size() / 2] * 1000,
            sorted[sorted.size() * 95 / 100] * 1000);
    }
    return 0;
}
