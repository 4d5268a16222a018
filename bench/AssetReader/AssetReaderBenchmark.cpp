// Reading 1920×1080 ProRes 422 movies of 10 s and 30 s to 32ARGB samples through
// the media library's asset reader, beside `ffmpeg -i … -f rawvideo -pix_fmt argb -`
// into /dev/null, in the same run. Each side runs as its own process every
// iteration (this program reads in a child of its own), so both are timed from
// start to exit and their peak resident memory is the kernel's count. Every run
// must exit cleanly and deliver every frame: the CLI's count is read from its own
// progress report. The two sides take turns, so they meet the same load. The
// 30 s movie is the measure (at 10 s the CLI's start-up weighs more); both
// lengths show whether memory stays flat. The last line is
// "ratio <ours/CLI time> memory <ours/CLI peak>" at 30 s. Run under
// `taskset -c 0,1`, both sides (children inherit the affinity, and each counts
// the processors it may use) share the same two cores.

#include "Media/MediaMain.hpp"
#include "Media/Reader/AssetReader.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/Outputs.hpp"
#include "Support/Run.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int framesPerSecond = 30;

std::filesystem::path movie(int seconds)
{
    auto folder = bench::outputFolder("tavro-assetreader-bench");
    std::filesystem::create_directories(folder);
    auto file = folder / ("prores-1080p-" + std::to_string(seconds) + "s.mov");
    if (!std::filesystem::exists(file)) {
        auto partial = folder / ("prores-1080p-" + std::to_string(seconds) + "s.part.mov");
        auto made = bench::runChild({ "ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                        "testsrc2=size=1920x1080:rate=" + std::to_string(framesPerSecond), "-t", std::to_string(seconds),
                                        "-pix_fmt", "yuv422p10le", "-c:v", "prores_aw", "-profile:v", "2", partial.string() },
            bench::Capture::standardError);
        if (!made.succeeded)
            throw std::runtime_error("could not make the movie: " + made.output);
        std::filesystem::rename(partial, file);
    }
    return file;
}

// Runs in the child: reads the whole movie and prints the number of samples.
int readMovie(const char* path)
{
    // What the application does at start-up.
    media::MediaMain::main();
    auto reader = media::AssetReader::make(path);
    long frames = 0;
    while (auto sample = reader->read()) {
        benchmark::DoNotOptimize(sample);
        ++frames;
    }
    std::printf("frame=%ld\n", frames);
    return 0;
}

std::map<int, bench::Tally> ours;
std::map<int, bench::Tally> cli;

void readBesideTheCLI(benchmark::State& state)
{
    const int seconds = int(state.range(0));
    const long expected = long(seconds) * framesPerSecond;
    const auto path = movie(seconds).string();
    bench::measureInTurns(
        state, ours[seconds], cli[seconds],
        [&] { return bench::runChild({ bench::ownPath(), "--read", path }, bench::Capture::standardOutput); },
        [&] {
            return bench::runChild({ "ffmpeg", "-nostdin", "-loglevel", "error", "-nostats", "-progress", "pipe:2", "-i", path, "-f",
                                       "rawvideo", "-pix_fmt", "argb", "-" },
                bench::Capture::standardError);
        },
        [&](const bench::ChildRun& result) {
            auto frames = bench::lastValue("\n" + result.output, "frame");
            return frames == expected ? std::string() : "a short read: " + std::to_string(frames.value_or(-1)) + " frames";
        });
}

BENCHMARK(readBesideTheCLI)->Arg(10)->Arg(30)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--read") == 0)
        return readMovie(argv[2]);
    movie(10);
    movie(30);
    benchmark::Initialize(&argc, argv);
    const bool measured = bench::runBenchmarks();
    benchmark::Shutdown();
    // A pair that failed has no figures to show.
    if (!measured)
        return 1;
    for (int seconds : { 10, 30 }) {
        const auto& our = ours[seconds];
        const auto& their = cli[seconds];
        if (!our.runs || !their.runs)
            continue;
        std::printf("%d s movie: asset reader %.2f s, ffmpeg CLI %.2f s, time ratio %.2f; peak memory ours %.0f MiB, CLI %.0f MiB\n", seconds,
            our.meanSeconds(), their.meanSeconds(), our.meanSeconds() / their.meanSeconds(), our.peakMiB, their.peakMiB);
    }
    const auto& our = ours[30];
    const auto& their = cli[30];
    if (!our.runs || !their.runs) {
        std::printf("ratio nan memory nan\n");
        return 1;
    }
    std::printf("ratio %.2f memory %.2f\n", our.meanSeconds() / their.meanSeconds(), our.peakMiB / their.peakMiB);
    return 0;
}
