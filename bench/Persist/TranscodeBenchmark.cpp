// Transcoding a stored document's movie to H.264 beside the ffmpeg CLI doing the same
// job, in one run under the same load: a package holding one 10 s 1920×1080 30 fps
// ProRes 422 movie, `Document::transcode(H.264)` (read, encode, checks, swap) beside
// `ffmpeg -i in.mov -c:v libx264 -preset medium -crf C -pix_fmt yuv420p out.mov`,
// with the crf our movie writer hands x264 (read back from the x264 option string
// stored in our file). Three rounds, the sides taking turns; minimum and median of
// each. Target: ≤ 1.3× the CLI's wall time. Outputs go to a folder of the run's own,
// $TMPDIR/tavro-transcode-bench-XXXXXX/, kept with TAVRO_BENCH_KEEP=1.

#include "Support/Measure.hpp"
#include "Support/Outputs.hpp"

#include "Media/Writer/Writer.Asset.hpp"
#include "Persist/Document/Document.hpp"
#include "Studio/Media/QuickTime.hpp"
#include "Studio/Studio/Composition.hpp"
#include "Studio/Studio/Track.hpp"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int rounds = 3;

fs::path folder() { return bench::outputFolder("tavro-transcode-bench"); }

fs::path source()
{
    auto const path = folder() / "in.mov";
    if (fs::exists(path))
        return path;
    auto const partial = folder() / "in.part.mov";
    bench::mustRun({ "ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=10",
        "-c:v", "prores_aw", "-profile:v", "2", "-pix_fmt", "yuv422p10le", partial.string() });
    fs::rename(partial, path);
    return path;
}

bool pumpUntil(const std::function<bool()>& condition)
{
    auto const end = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A fresh package over a copy of the movie, saved (not timed).
std::shared_ptr<persist::Document> package(const fs::path& movie, const fs::path& at)
{
    fs::remove_all(at);
    auto copy = folder() / "copy.mov";
    fs::copy_file(movie, copy, fs::copy_options::overwrite_existing);
    auto composition = studio::Composition::make(studio::Size(1920, 1080, 1.0), 30.0);
    composition->add(studio::Track::make(studio::QuickTime::make(copy)));
    auto document = persist::Document::make(composition, std::nullopt);
    std::atomic<bool> done = false;
    std::exception_ptr failure;
    document->save(at, "Document", platform::foundation::SaveOperation::saveAs, [&](std::exception_ptr error) {
        failure = error;
        done = true;
    });
    if (!pumpUntil([&] { return done.load(); }) || failure)
        throw std::runtime_error("the package was not saved");
    return document;
}

}

int main(int argc, char** argv)
{
    fs::create_directories(folder());
    ::setenv("XDG_CACHE_HOME", (folder() / "cache").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder() / "config").c_str(), 1);
    QCoreApplication application(argc, argv);
    auto const movie = source();
    auto const at = folder() / "Item.tavro";
    auto const transcoded = at / "Library" / "copy.mov";
    std::printf("load average before: %s\n", bench::loadAverage().c_str());

    std::vector<double> ours, theirs;
    std::string crf;
    auto const runOurs = [&] {
        auto document = package(movie, at);
        std::atomic<bool> done = false;
        std::exception_ptr failure;
        auto const start = std::chrono::steady_clock::now();
        document->transcode(media::AssetWriter::CodecType::h264(), nullptr, [&](std::exception_ptr error) {
            failure = error;
            done = true;
        });
        if (!pumpUntil([&] { return done.load(); }) || failure)
            throw std::runtime_error("the transcode failed");
        ours.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        crf = bench::x264Option(transcoded, "crf");
    };
    for (int round = 0; round < rounds; ++round) {
        bool const oursFirst = round % 2 == 0;
        if (oursFirst || crf.empty())
            runOurs();
        auto run = bench::mustRun({ "ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-i", movie.string(), "-c:v", "libx264",
            "-preset", "medium", "-crf", crf, "-pix_fmt", "yuv420p", (folder() / "cli.mov").string() });
        theirs.push_back(run.seconds);
        if (!oursFirst)
            runOurs();
    }
    std::printf("load average after: %s\n", bench::loadAverage().c_str());
    std::printf("x264 crf: ours %s, the CLI's %s\n", crf.c_str(), bench::x264Option(folder() / "cli.mov", "crf").c_str());
    double const ratio = bench::median(ours) / bench::median(theirs);
    std::printf("transcode 10 s 1920x1080: ours min %.3f s median %.3f s (%zu runs) | CLI min %.3f s median %.3f s | ratio of medians %.2f, "
                "of minimums %.2f (target <= 1.3: %s)\n",
        bench::minimum(ours), bench::median(ours), ours.size(), bench::minimum(theirs), bench::median(theirs), ratio, bench::minimum(ours) / bench::minimum(theirs),
        ratio <= 1.3 ? "met" : "NOT met");
    return 0;
}
