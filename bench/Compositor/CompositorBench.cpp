// The video compositor behind the media library's asset reader, each side a process
// of its own so that time and peak memory are counted alike:
// - a 1920×1080 30 fps ProRes 422 movie as one track at half speed (its segment
//   stretched to twice its length) cropped to (320, 180, 1280, 720), read at 1280×720
//   30 fps, beside `ffmpeg -vf crop,setpts=2*PTS,fps=30` to raw ARGB; once over a 10 s
//   and once over a 5 s movie, so peak memory can be compared between the two;
// - two overlapping 1080p tracks of the 10 s movie, one scaled 0.5 and turned 30°,
//   beside one track of it, per frame.

#include "Studio/Media/QuickTime.hpp"
#include "Studio/Output/AssetComposition.hpp"
#include "Studio/Output/VideoComposition.hpp"
#include "Studio/Studio/Track.hpp"

#include "Media/Reader/AssetReader.hpp"
#include "Platform/Media/VideoCompositionSession.hpp"

#include "Support/ChildProcess.hpp"
#include "Support/Outputs.hpp"
#include "Support/Run.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

using platform::media::MediaTime;
using platform::media::MediaTimeRange;

MediaTime seconds(double value)
{
    return MediaTime::makeWithSeconds(value, 600);
}

std::filesystem::path proresMovie(int length)
{
    auto folder = bench::outputFolder("tavro-compositor-bench");
    std::filesystem::create_directories(folder);
    const std::string name = "prores-1080p-" + std::to_string(length) + "s.mov";
    auto file = folder / name;
    if (!std::filesystem::exists(file)) {
        auto partial = folder / ("partial-" + name);
        auto made = bench::runChild({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30", "-t",
                                        std::to_string(length), "-c:v", "prores_aw", "-profile:v", "2", "-pix_fmt", "yuv422p10le", partial.string()},
            bench::Capture::standardError);
        if (!made.succeeded)
            throw std::runtime_error("could not make the movie: " + made.output);
        std::filesystem::rename(partial, file);
    }
    return file;
}

struct Layer {
    double speed = 1;
    studio::Track::Transform::Image transform;
};

// Reads the composition of `layers` (each a track over the whole movie) to 32ARGB and
// prints "frames=<n> decoded=<m>".
int readComposition(const std::filesystem::path& movie, double width, double height, const std::vector<Layer>& layers)
{
    auto fileAsset = platform::media::URLAsset::make(std::filesystem::absolute(movie));
    auto fileTrack = fileAsset->tracksWithMediaType(platform::media::MediaType::video).front();
    const double length = fileAsset->duration().seconds();
    auto asset = studio::AssetComposition::make();
    auto video = studio::VideoComposition::make();
    studio::VideoComposition::LayerInstruction::Sources sources;
    double end = 0;
    for (std::size_t index = 0; index < layers.size(); ++index) {
        const auto id = platform::media::PersistentTrackID(index + 1);
        const double shown = length / layers[index].speed;
        auto platformTrack = asset->addMutableTrack(platform::media::MediaType::video, id);
        platformTrack->insertTimeRange(MediaTimeRange::fromTo(seconds(0), seconds(length)), *fileTrack, seconds(0));
        if (layers[index].speed != 1)
            platformTrack->scaleTimeRange(MediaTimeRange::fromTo(seconds(0), seconds(length)), seconds(shown));
        auto track = studio::Track::make(studio::QuickTime::make(std::filesystem::absolute(movie)));
        track->transform().setImage(layers[index].transform);
        track->transform().setTime({1 / layers[index].speed});
        sources[id] = {track, int(index), MediaTime::zero(), MediaTimeRange::fromTo(seconds(0), seconds(shown))};
        end = std::max(end, shown);
    }
    video->setRenderSize({width, height});
    video->setFrameDuration(MediaTime::make(1, 30));
    video->instruction()->setTimeRange(MediaTimeRange::fromTo(MediaTime::zero(), seconds(end)));
    video->instruction()->setSources(sources);

    auto composition = asset->copy();
    auto session = platform::media::VideoCompositionSession::make(composition, video->copy());
    auto reader = media::AssetReader::make(composition, session);
    reader->start();
    long frames = 0;
    while (auto sample = reader->read())
        ++frames;
    std::printf("frames=%ld decoded=%lld\n", frames, static_cast<long long>(session->decodedFrameCount(1)));
    return frames > 0 ? 0 : 1;
}

studio::Track::Transform::Image cropped()
{
    studio::Track::Transform::Image transform;
    transform.crop = petrin::Rect::make(320, 180, 1280, 720);
    return transform;
}

std::string checkFrames(const bench::ChildRun& run, long frames, long decoded)
{
    const auto counted = bench::lastValue("\n" + run.output, "frames");
    if (!counted || *counted != frames)
        return "expected " + std::to_string(frames) + " frames: " + run.output;
    if (decoded > 0) {
        const auto found = run.output.find("decoded=");
        if (found == std::string::npos || std::stol(run.output.substr(found + 8)) != decoded)
            return "expected " + std::to_string(decoded) + " decoded frames: " + run.output;
    }
    return {};
}

bench::Tally speedOurs[2], speedCLI[2], oneTrack, twoTracks;

void halfSpeedCrop(benchmark::State& state)
{
    const int length = int(state.range(0));
    const auto movie = proresMovie(length);
    const int slot = length == 10 ? 0 : 1;
    bench::measureInTurns(
        state, speedOurs[slot], speedCLI[slot],
        [&] { return bench::runChild({bench::ownPath(), "--speed", movie.string()}, bench::Capture::standardOutput); },
        [&] {
            return bench::runChild({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", movie.string(), "-vf", "crop=1280:720:320:180,setpts=2*PTS,fps=30",
                                       "-f", "rawvideo", "-pix_fmt", "argb", "/dev/null"},
                bench::Capture::standardError);
        },
        [&](const bench::ChildRun& run) { return run.output.find("frames=") == std::string::npos ? std::string() : checkFrames(run, length * 60, length * 30); });
}

void overlappingTracks(benchmark::State& state)
{
    const auto movie = proresMovie(10);
    bench::measureInTurns(
        state, twoTracks, oneTrack, [&] { return bench::runChild({bench::ownPath(), "--two", movie.string()}, bench::Capture::standardOutput); },
        [&] { return bench::runChild({bench::ownPath(), "--one", movie.string()}, bench::Capture::standardOutput); },
        [&](const bench::ChildRun& run) { return checkFrames(run, 300, 0); });
}

BENCHMARK(halfSpeedCrop)->Arg(10)->Arg(5)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(overlappingTracks)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--speed") == 0) {
        Layer layer;
        layer.speed = 0.5;
        layer.transform = cropped();
        return readComposition(argv[2], 1280, 720, {layer});
    }
    if (argc == 3 && std::strcmp(argv[1], "--one") == 0)
        return readComposition(argv[2], 1920, 1080, {Layer {}});
    if (argc == 3 && std::strcmp(argv[1], "--two") == 0) {
        Layer turned;
        turned.transform.scale = {0.5, 0.5};
        turned.transform.rotate = M_PI / 6;
        turned.transform.translate = {800, 100};
        return readComposition(argv[2], 1920, 1080, {Layer {}, turned});
    }
    proresMovie(10);
    proresMovie(5);
    benchmark::Initialize(&argc, argv);
    const bool measured = bench::runBenchmarks();
    benchmark::Shutdown();
    // A pair that failed has no figures to show.
    if (!measured)
        return 1;
    double load[3] = {};
    if (getloadavg(load, 3) > 0)
        std::printf("load average %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    if (speedOurs[0].runs && speedCLI[0].runs)
        std::printf("half speed, crop, 10 s: ours %.2f s, CLI %.2f s, ratio %.2f (target <= 1.3); peak %.0f MiB (5 s source: %.0f MiB, flat target)\n",
            speedOurs[0].meanSeconds(), speedCLI[0].meanSeconds(), speedOurs[0].meanSeconds() / speedCLI[0].meanSeconds(), speedOurs[0].peakMiB,
            speedOurs[1].peakMiB);
    if (oneTrack.runs && twoTracks.runs)
        std::printf("two overlapping tracks: %.2f s, one track %.2f s, ratio %.2f per frame (target <= 2.5)\n", twoTracks.meanSeconds(), oneTrack.meanSeconds(),
            twoTracks.meanSeconds() / oneTrack.meanSeconds());
    return 0;
}
