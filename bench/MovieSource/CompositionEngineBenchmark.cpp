// The composition engine's overhead: a one-track identity composition of a
// 1920×1080 30 fps ProRes 422 movie, read through a video-composition session with
// a pass-through compositor, beside the media library's plain asset reader on the
// same file in the same run. Each read runs in a child process of its own, so the
// peak memory of both sides is the kernel's count for that read alone. Movies of
// 5 s and 10 s; targets: time ≤ 1.2× the plain reader, peak memory within 10 %.

#include "Media/Reader/AssetReader.hpp"
#include "Platform/Media/MutableComposition.hpp"
#include "Platform/Media/VideoCompositionSession.hpp"

#include "Support/ChildProcess.hpp"
#include "Support/Outputs.hpp"
#include "Support/Run.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>

namespace {

using namespace platform::media;

std::string self;

std::filesystem::path movie(int seconds)
{
    auto folder = bench::outputFolder("tavro-compositionengine-bench");
    std::filesystem::create_directories(folder);
    auto file = folder / ("prores422-1080p-" + std::to_string(seconds) + "s.mov");
    if (!std::filesystem::exists(file)) {
        auto partial = folder / ("prores422-1080p-" + std::to_string(seconds) + "s.part.mov");
        auto made = bench::runChild({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30", "-t",
                                        std::to_string(seconds), "-c:v", "prores_aw", "-profile:v", "2", "-pix_fmt", "yuv422p10le", partial.string()},
            bench::Capture::standardError);
        if (!made.succeeded)
            throw std::runtime_error("could not make the movie: " + made.output);
        std::filesystem::rename(partial, file);
    }
    return file;
}

class Instruction final : public VideoCompositionInstruction {
public:
    explicit Instruction(MediaTimeRange range) : m_range(range) { }
    MediaTimeRange timeRange() const override { return m_range; }
    bool enablePostProcessing() const override { return false; }
    bool containsTweening() const override { return false; }
    std::optional<std::vector<PersistentTrackID>> requiredSourceTrackIDs() const override { return std::nullopt; }
    PersistentTrackID passthroughTrackID() const override { return kCMPersistentTrackID_Invalid; }

private:
    MediaTimeRange m_range;
};

// Hands the source frame on as the composed frame.
class PassThrough final : public VideoCompositing {
public:
    std::optional<Dictionary> sourcePixelBufferAttributes() const override { return std::nullopt; }
    Dictionary requiredPixelBufferAttributesForRenderContext() const override { return {}; }
    void renderContextChanged(const std::shared_ptr<VideoCompositionRenderContext>&) override { }
    void startRequest(const std::shared_ptr<VideoCompositionRequest>& request) override
    {
        request->finishWithComposedVideoFrame(request->sourceFrameByTrackID(request->sourceTrackIDs().front()));
    }
    void cancelAllPendingVideoCompositionRequests() override { }
};

// The child's side: reads every frame one way and exits.
int read(const std::string& mode, const std::filesystem::path& file)
{
    std::shared_ptr<media::AssetReader> reader;
    if (mode == "plain") {
        reader = media::AssetReader::make(file);
    } else {
        auto source = URLAsset::make(file);
        auto track = source->tracksWithMediaType(MediaType::video).front();
        auto composition = MutableComposition::make();
        composition->addMutableTrack(MediaType::video, 0)->insertTimeRange(track->timeRange(), *track, MediaTime::zero());
        auto asset = composition->copy();
        auto description = VideoCompositionDescription::make();
        description->setRenderSize(track->naturalSize());
        description->setFrameDuration(MediaTime::make(1, 30));
        description->setInstructions({std::make_shared<Instruction>(MediaTimeRange {MediaTime::zero(), asset->duration()})});
        description->setCustomVideoCompositorClass([] { return std::make_shared<PassThrough>(); });
        reader = media::AssetReader::make(asset, VideoCompositionSession::make(asset, description));
    }
    int frames = 0;
    while (auto sample = reader->read())
        ++frames;
    std::printf("%d\n", frames);
    return frames > 0 ? 0 : 1;
}

std::map<std::string, bench::ChildRun> runs;

void measure(benchmark::State& state, const std::string& mode, int seconds)
{
    for (auto _ : state) {
        auto run = bench::runChild({self, "--read", mode, movie(seconds).string()}, bench::Capture::standardOutput);
        if (!run.succeeded)
            state.SkipWithError("the read failed");
        runs[mode + std::to_string(seconds)] = run;
        state.SetIterationTime(run.seconds);
        state.counters["peakMiB"] = run.peakMiB;
        state.counters["frames"] = std::stod(run.output.empty() ? "0" : run.output);
    }
}

}

int main(int argc, char** argv)
{
    self = std::filesystem::canonical("/proc/self/exe").string();
    if (argc == 4 && std::string(argv[1]) == "--read")
        return read(argv[2], argv[3]);
    for (int seconds : {5, 10}) {
        movie(seconds);
        for (const char* mode : {"plain", "composition"}) {
            benchmark::RegisterBenchmark((std::string(mode) + "/" + std::to_string(seconds) + "s").c_str(),
                [mode, seconds](benchmark::State& state) { measure(state, mode, seconds); })
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1);
        }
    }
    benchmark::Initialize(&argc, argv);
    const bool measured = bench::runBenchmarks();
    benchmark::Shutdown();
    // A pair that failed has no figures to show.
    if (!measured)
        return 1;
    for (int seconds : {5, 10}) {
        auto plain = runs["plain" + std::to_string(seconds)];
        auto composed = runs["composition" + std::to_string(seconds)];
        if (plain.seconds > 0 && composed.seconds > 0)
            std::printf("%d s: composition %.2f s / plain %.2f s = %.2f (target <= 1.2); peak %.0f MiB / %.0f MiB = %.2f (target <= 1.10)\n", seconds,
                composed.seconds, plain.seconds, composed.seconds / plain.seconds, composed.peakMiB, plain.peakMiB, composed.peakMiB / plain.peakMiB);
    }
    return 0;
}
