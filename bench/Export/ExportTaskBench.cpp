// Whole exports by the export task beside the ffmpeg CLI doing the same job, in one
// run under the same load. The recording: 10 s of 1280×720 at 30 fps in ProRes 422,
// screen-like frames (flat windows, text lines, a small video moving across).
//   GIF: the task (document producer, palette pass, GIF pass, placing the file), the
//        document at 30 fps without resize, 192 colours global, Bayer 3, repeat for
//        ever, pause 1 s — beside the CLI's two passes with the same options.
//        Target: ≤ 0.5× the CLI's wall time on every processor, ≤ 0.7× on two
//        (`taskset -c 0,1`); both GIFs hold 300 frames.
//   MP4: the task's movie pass beside `ffmpeg -c:v libx264 -preset P -crf C
//        -pix_fmt yuv420p` with the preset and crf our movie writer hands x264 (read
//        back from the x264 option string stored in our file, checked in theirs).
//        Target: ≤ 0.8×, on every processor and on two.
// Peak memory target for both: ≤ 1.2× the CLI's.
// Each side runs as its own process (this program exports in a child of its own),
// so both are timed from start to exit and their peak resident memory is the
// kernel's count. Three rounds, the sides interleaved; minimum and median printed.
// With the argument "1080p60" the recording is 15 s of 1920×1080 at 60 fps (the same
// frames drawn larger), as a full-screen recording; with "mp4" only the MP4 pair runs.
// Outputs go to a folder of the run's own, $TMPDIR/tavro-export-bench-XXXXXX/, kept
// with TAVRO_BENCH_KEEP=1. Each of our runs also notes where its time went: the
// time from the child's start to its first pass; per pass, its wall time and the
// time spent in each stage (summed over threads, so they may add up to more than
// the wall time; each stage's own time, less the stages inside it); the wall time
// between passes and after the last. These lines come before the results. The
// last two lines are `ratio <time> memory <peak>`, GIF then MP4: our median time
// and peak memory over the CLI's.

#include "Support/Measure.hpp"
#include "Support/Outputs.hpp"

#include "Media/Configuration.hpp"
#include "Media/MediaMain.hpp"
#include "Persist/Document/Configuration.hpp"
#include "Persist/Document/Document.hpp"
#include "Platform/Foundation/OperationQueue.hpp"
#include "Platform/Foundation/StageClock.hpp"
#include "Studio/Media/QuickTime.hpp"
#include "Studio/Studio/Composition.hpp"
#include "Tavro/Accessory/Accessory.Resources.hpp"
#include "Tavro/Media/Media.Task.Export.hpp"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int rounds = 3;

fs::path folder() { return bench::outputFolder("tavro-export-bench"); }

// What the exports read.
struct Recording {
    int width = 1280;
    int height = 720;
    int rate = 30;
    int frames = 300;
};

// bench/Gif's screen-like frames as a ProRes 422 recording of that size and rate.
fs::path recording(const Recording& shape)
{
    auto const path = folder() / ("rec-" + std::to_string(shape.height) + "p" + std::to_string(shape.rate) + ".mov");
    if (fs::exists(path))
        return path;
    auto const size = std::to_string(shape.width) + "x" + std::to_string(shape.height);
    std::string const graph = "color=c=0xececec:s=1280x720:r=" + std::to_string(shape.rate) + ",drawgrid=w=1280:h=18:t=1:c=0xc8c8c8,"
                              "drawbox=x=40:y=40:w=560:h=420:c=white:t=fill,drawbox=x=680:y=120:w=520:h=500:c=0x2060c0:t=fill,"
                              "drawbox=x=0:y=0:w=1280:h=28:c=0x303030:t=fill[desk];"
                              "testsrc2=s=320x180:r=" + std::to_string(shape.rate) + "[video];[desk][video]overlay=x='80+mod(n*4,800)':y=300:eval=frame,"
                              "scale=" + size + ":flags=neighbor";
    auto const partial = folder() / "rec.part.mov";
    auto made = bench::runChild({ "ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i", graph, "-frames:v",
                                    std::to_string(shape.frames), "-c:v", "prores_aw", "-profile:v", "2", "-pix_fmt", "yuv422p10le", partial.string() },
        bench::Capture::standardError);
    if (!made.succeeded)
        throw std::runtime_error("could not make the recording: " + made.output);
    fs::rename(partial, path);
    return path;
}

using platform::foundation::StageClock;
using Clock = std::chrono::steady_clock;

// A moment of the child's export: when, and the stage times so far.
struct Mark {
    Clock::time_point time;
    StageClock::Totals totals;

    static Mark now() { return { Clock::now(), StageClock::totals() }; }
};

double seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

// "before 0.40 s; pass 1 2.10 s: decode 0.52 composite 0.31 …; between 0.03 s; pass 2 1.50 s: …; after 0.01 s"
std::string stageLine(Clock::time_point started, const std::vector<std::pair<Mark, Mark>>& passes, Clock::time_point ended)
{
    std::ostringstream line;
    line.precision(2);
    line << std::fixed;
    if (!passes.empty())
        line << "before " << seconds(passes.front().first.time - started) << " s; ";
    for (std::size_t index = 0; index < passes.size(); ++index) {
        auto const& [start, end] = passes[index];
        if (index > 0)
            line << "between " << seconds(start.time - passes[index - 1].second.time) << " s; ";
        line << "pass " << index + 1 << " " << seconds(end.time - start.time) << " s:";
        for (std::size_t stage = 0; stage < StageClock::stageCount; ++stage) {
            auto const spent = end.totals[stage] - start.totals[stage];
            if (spent.count() > 0)
                line << " " << StageClock::name(StageClock::Stage(stage)) << " " << seconds(spent);
        }
        line << "; ";
    }
    if (!passes.empty())
        line << "after " << seconds(ended - passes.back().second.time) << " s";
    return line.str();
}

fs::path stageFile(const std::string& format) { return folder() / ("stages-" + format + ".txt"); }

// The child: one whole export by the task, as the library starts it.
int exportOnce(const std::string& format, const fs::path& movie, const fs::path& destination, int rate)
{
    auto const started = Clock::now();
    int argc = 1;
    char name[] = "ExportTaskBench";
    char* argv[] = { name, nullptr };
    // The application's own start: its allocator settings and FFmpeg's log level.
    media::MediaMain::main();
    QCoreApplication application(argc, argv);
    tavro::registerResources();

    auto composition = studio::Composition::make(studio::QuickTime::make(movie));
    composition->setFrameRate(rate);
    persist::document::Configuration::Export settings;
    settings.gif = media::Configuration::GIF::make(1.0, -1, 1.0, media::Configuration::Palette::make(192, media::Configuration::Palette::Mode::global),
        media::Dither::bayer, 3);
    auto document = persist::Document::make(composition, persist::document::Configuration { std::nullopt, settings });
    auto const mediaFormat = tavro::MediaFormat::make(format);
    if (!mediaFormat)
        return 2;
    // Watched only: the export's own settings are the application's.
    std::mutex marksMutex;
    std::vector<std::pair<Mark, Mark>> passes;
    tavro::MediaExportTask::Hooks hooks;
    hooks.passStart = [&](const std::shared_ptr<media::Transcoder>&) {
        std::lock_guard guard(marksMutex);
        passes.push_back({ Mark::now(), {} });
    };
    hooks.passEnd = [&] {
        std::lock_guard guard(marksMutex);
        if (!passes.empty())
            passes.back().second = Mark::now();
    };
    auto task = tavro::MediaExportTask::make({}, tavro::MediaExportTask::DocumentProducer::value(document), *mediaFormat, destination,
        std::move(hooks));
    task->start();
    while (!internal::Task::isTerminated(task->state())) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (task->state() != internal::Task::State::finished) {
        std::fprintf(stderr, "export %s\n", task->state() == internal::Task::State::cancelled ? "cancelled" : "failed");
        return 1;
    }
    auto const ended = Clock::now();
    std::lock_guard guard(marksMutex);
    std::ofstream(stageFile(format), std::ios::app) << stageLine(started, passes, ended) << "\n";
    return 0;
}

struct Side {
    std::vector<double> seconds;
    double peakMiB = 0;

    void add(double time, double peak)
    {
        seconds.push_back(time);
        peakMiB = std::max(peakMiB, peak);
    }
    double minimum() const { return bench::minimum(seconds); }
    double median() const { return bench::median(seconds); }
};

std::vector<std::string> cli(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), { "ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y" });
    return arguments;
}

int frameCount(const fs::path& path)
{
    auto run = bench::runChild({ "ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries", "stream=nb_read_frames",
                                   "-of", "csv=p=0", path.string() },
        bench::Capture::standardOutput);
    return run.succeeded ? std::atoi(run.output.c_str()) : -1;
}

// The average PSNR of `encoded` against the recording, as the CLI's psnr filter gives it.
std::string psnr(const fs::path& encoded, const fs::path& source)
{
    auto run = bench::runChild({ "ffmpeg", "-hide_banner", "-nostdin", "-i", encoded.string(), "-i", source.string(), "-lavfi",
                                   "[0:v]format=yuv420p[a];[1:v]format=yuv420p[b];[a][b]psnr", "-f", "null", "-" },
        bench::Capture::standardError);
    auto const at = run.output.rfind("average:");
    return at == std::string::npos ? "?" : run.output.substr(at + 8, run.output.find(' ', at + 8) - at - 8);
}

constexpr double memoryTarget = 1.2;

void report(const char* name, const Side& ours, const Side& theirs, double target)
{
    double const ratio = ours.median() / theirs.median();
    double const memory = ours.peakMiB / theirs.peakMiB;
    std::printf("%s: ours min %.3f s median %.3f s peak %.1f MiB | CLI min %.3f s median %.3f s peak %.1f MiB | ratio of medians %.2f, "
                "of minimums %.2f (target <= %.1f: %s) | memory %.2f (target <= %.1f: %s)\n",
        name, ours.minimum(), ours.median(), ours.peakMiB, theirs.minimum(), theirs.median(), theirs.peakMiB, ratio,
        ours.minimum() / theirs.minimum(), target, ratio <= target ? "met" : "NOT met", memory, memoryTarget,
        memory <= memoryTarget ? "met" : "NOT met");
}

void ratioLine(const Side& ours, const Side& theirs)
{
    std::printf("ratio %.2f memory %.2f\n", ours.median() / theirs.median(), ours.peakMiB / theirs.peakMiB);
}

}

int main(int argc, char** argv)
{
    if (argc == 6 && std::string(argv[1]) == "--export")
        return exportOnce(argv[2], argv[3], argv[4], std::atoi(argv[5]));
    Recording shape;
    bool gifPair = true;
    for (int index = 1; index < argc; ++index) {
        if (std::string(argv[index]) == "1080p60")
            shape = { 1920, 1080, 60, 900 };
        else if (std::string(argv[index]) == "mp4")
            gifPair = false;
    }
    auto const rate = std::to_string(shape.rate);

    fs::create_directories(folder());
    // The children keep their settings and temporary files in the bench's own folder.
    ::setenv("XDG_CONFIG_HOME", (folder() / "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (folder() / "cache").c_str(), 1);
    auto const movie = recording(shape);
    std::printf("recording: %dx%d at %d fps, %d frames\n", shape.width, shape.height, shape.rate, shape.frames);
    auto const self = bench::ownPath();
    auto const out = [](const char* name) { return (folder() / name).string(); };
    std::printf("load average before: %s\n", bench::loadAverage().c_str());

    Side oursGIF, theirsGIF, oursMP4, theirsMP4;
    std::string crf, preset = "medium";
    for (int round = 0; round < rounds; ++round) {
        bool const oursFirst = round % 2 == 0;
        for (int turn = 0; turn < 2 && gifPair; ++turn) {
            if ((turn == 0) == oursFirst) {
                auto run = bench::mustRun({ self, "--export", "gif", movie.string(), out("out.gif"), rate });
                oursGIF.add(run.seconds, run.peakMiB);
            } else {
                auto palette = bench::mustRun(cli({ "-i", movie.string(), "-vf", "palettegen=stats_mode=diff:max_colors=192:reserve_transparent=0",
                    "-update", "1", out("cli-pal.png") }));
                auto gif = bench::mustRun(cli({ "-i", movie.string(), "-i", out("cli-pal.png"), "-lavfi", "[0:v][1:v]paletteuse=dither=bayer:bayer_scale=3",
                    "-loop", "0", "-final_delay", "100", out("cli.gif") }));
                theirsGIF.add(palette.seconds + gif.seconds, std::max(palette.peakMiB, gif.peakMiB));
            }
        }
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == oursFirst) {
                auto run = bench::mustRun({ self, "--export", "mp4", movie.string(), out("out.mp4"), rate });
                oursMP4.add(run.seconds, run.peakMiB);
                crf = bench::x264Option(out("out.mp4"), "crf");
            } else {
                // Our writer leaves x264 at its default preset; its crf comes from the export's quality.
                if (crf.empty()) {
                    bench::mustRun({ self, "--export", "mp4", movie.string(), out("out.mp4"), rate });
                    crf = bench::x264Option(out("out.mp4"), "crf");
                }
                auto run = bench::mustRun(cli({ "-i", movie.string(), "-c:v", "libx264", "-preset", preset, "-crf", crf, "-pix_fmt", "yuv420p",
                    out("cli.mp4") }));
                theirsMP4.add(run.seconds, run.peakMiB);
            }
        }
    }
    std::printf("load average after: %s\n", bench::loadAverage().c_str());
    if (gifPair)
        std::printf("frames: out.gif %d, cli.gif %d\n", frameCount(out("out.gif")), frameCount(out("cli.gif")));
    std::printf("frames: out.mp4 %d, cli.mp4 %d; PSNR of ours %s dB, of the CLI's %s dB\n", frameCount(out("out.mp4")), frameCount(out("cli.mp4")),
        psnr(out("out.mp4"), movie).c_str(), psnr(out("cli.mp4"), movie).c_str());
    std::printf("x264 of ours: preset %s crf %s; crf stored by the CLI's: %s\n", preset.c_str(), crf.c_str(),
        bench::x264Option(out("cli.mp4"), "crf").c_str());
    int const processors = bench::processorCount();
    std::printf("processors: %d\n", processors);
    for (const char* format : { "gif", "mp4" }) {
        std::istringstream lines(bench::readFile(stageFile(format)));
        for (std::string line; std::getline(lines, line);)
            std::printf("stages of our %s export: %s\n", format, line.c_str());
    }
    if (gifPair)
        report("GIF export", oursGIF, theirsGIF, processors <= 2 ? 0.7 : 0.5);
    report("MP4 export", oursMP4, theirsMP4, 0.8);
    if (gifPair)
        ratioLine(oursGIF, theirsGIF);
    ratioLine(oursMP4, theirsMP4);
    return 0;
}
