// Reading a 10 s 1920×1080 ProRes 422 movie to 32ARGB samples through the media
// library's asset reader, beside the ffmpeg CLI decoding the same file to raw ARGB
// into /dev/null, in the same run. Prints frames per second of both and their ratio,
// and the peak resident memory of this process (flat with length: buffers are pooled).

#include "Media/Reader/AssetReader.hpp"

#include "Process.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using bench::run;

const std::filesystem::path& movie()
{
    static const std::filesystem::path path = [] {
        auto folder = std::filesystem::path(TAVRO_BINARY_DIR) / "bench-fixtures";
        std::filesystem::create_directories(folder);
        auto file = folder / "prores-1080p-10s.mov";
        if (!std::filesystem::exists(file)) {
            auto partial = folder / "prores-1080p-10s.part.mov";
            run({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30", "-t", "10", "-pix_fmt",
                    "yuv422p10le", "-c:v", "prores_aw", "-profile:v", "2", partial.string()},
                false);
            std::filesystem::rename(partial, file);
        }
        return file;
    }();
    return path;
}

double readerFramesPerSecond = 0;
double commandLineFramesPerSecond = 0;

void assetReader(benchmark::State& state)
{
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto reader = media::AssetReader::make(movie());
        long frames = 0;
        while (auto sample = reader->read()) {
            benchmark::DoNotOptimize(sample);
            ++frames;
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        readerFramesPerSecond = double(frames) / seconds;
        state.counters["frames"] = double(frames);
    }
    state.counters["fps"] = readerFramesPerSecond;
}

void commandLine(benchmark::State& state)
{
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        run({"ffmpeg", "-loglevel", "error", "-i", movie().string(), "-f", "rawvideo", "-pix_fmt", "argb", "-"}, true);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        commandLineFramesPerSecond = 300.0 / seconds;
    }
    state.counters["fps"] = commandLineFramesPerSecond;
}

BENCHMARK(assetReader)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(commandLine)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}

int main(int argc, char** argv)
{
    movie();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (readerFramesPerSecond > 0 && commandLineFramesPerSecond > 0) {
        rusage usage {};
        ::getrusage(RUSAGE_SELF, &usage);
        std::printf("asset reader: %.1f frames/s, ffmpeg CLI: %.1f frames/s, time ratio reader/CLI: %.2f, peak memory: %ld MiB\n",
            readerFramesPerSecond, commandLineFramesPerSecond, commandLineFramesPerSecond / readerFramesPerSecond, usage.ru_maxrss / 1024);
    }
    return 0;
}
