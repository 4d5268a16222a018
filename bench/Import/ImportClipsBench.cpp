// A whole import of 50 short clips, from the command's start until every item's GIF
// is in the output folder, beside the ffmpeg CLI making the same GIFs (a palette pass,
// then the GIF pass, with the export's default settings: 17.5 fps, 192 colours of a
// global palette, Bayer dither of scale 3, repeat for ever with a pause of 1 s), as many
// clips at once as the import runs items at once (the processors this process may use).
// Each side runs as its own process, timed from start to exit; three rounds, the sides
// taking turns; medians compared. Target: ratio <= 1.0.
// A side that fails ends the run with a non-zero status and no ratio.
// Outputs go to $TMPDIR/tavro-import-clips-XXXXXX/, kept with TAVRO_BENCH_KEEP=1.

#include "Support/Measure.hpp"
#include "Support/Outputs.hpp"

#include "Tavro/Accessory/Accessory.Resources.hpp"
#include "Tavro/Application/Preferences.hpp"
#include "Tavro/Command/Command.ImportMedia.hpp"
#include "Tavro/Media/Media.Center.Item.hpp"
#include "Tavro/Media/Media.Center.hpp"
#include "Tavro/Tavro/Tavro.Document.hpp"

#include "Internal/Preferences.hpp"
#include "Persist/Model/DataStack.hpp"
#include "Platform/Foundation/DocumentBase.hpp"
#include "Platform/Foundation/UserDefaults.hpp"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int clipCount = 50;
constexpr int rounds = 3;

fs::path folder() { return bench::outputFolder("tavro-import-clips"); }

// 2 s of 640×360 at 30 fps in H.264, each clip a different pattern and colour.
std::vector<fs::path> clips()
{
    fs::create_directories(folder() / "clips");
    std::vector<fs::path> made;
    for (int index = 0; index < clipCount; ++index) {
        auto path = folder() / "clips" / ("clip-" + std::to_string(index) + ".mp4");
        auto const source = "testsrc2=size=640x360:rate=30:duration=2,hue=h=" + std::to_string(index * 7);
        bench::mustRun({ "ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", source, "-c:v", "libx264", "-preset", "veryfast",
            "-pix_fmt", "yuv420p", path.string() });
        made.push_back(path);
    }
    return made;
}

// The child: imports the clips into a library of its own under `home`, GIFs into
// `output`, and exits once every item is ready (0) or one failed (1).
int importOnce(const fs::path& home, const fs::path& output, std::vector<fs::path> files)
{
    fs::remove_all(home);
    fs::remove_all(output);
    for (auto name : { "HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME" }) {
        fs::create_directories(home / name);
        ::setenv(name, (home / name).c_str(), 1);
    }
    fs::create_directories(output);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("XDG_RUNTIME_DIR", (home / "XDG_RUNTIME_DIR").c_str(), 1);
    fs::create_directories(home / "XDG_RUNTIME_DIR");
    fs::permissions(home / "XDG_RUNTIME_DIR", fs::perms::owner_all);
    int argc = 1;
    char name[] = "import-clips";
    char* argv[] = { name, nullptr };
    QApplication application(argc, argv);
    internal::Preferences::setShared(internal::Preferences::make(platform::foundation::UserDefaults::make((home / "defaults.plist").string())));
    tavro::Preferences::general().outputDirectoryPath->set(output.string());
    bool ready = false;
    persist::DataStack::setUp([&] { ready = true; }, [](auto) { std::_Exit(3); });
    while (!ready)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);

    // As the application has them: the watermark's resources and the document type.
    tavro::registerResources();
    auto documents = tavro::makeDocumentController();
    platform::foundation::DocumentController::setShared(documents);
    auto center = tavro::MediaCenter::make();
    tavro::ImportMediaCommand::make(std::move(files), center)->execute();
    using Status = tavro::MediaCenter::Item::Status;
    for (;;) {
        auto const items = center->items();
        bool failed = false, done = items.size() == std::size_t(clipCount);
        for (const auto& item : items) {
            failed = failed || item->state() == Status::errored;
            done = done && item->state() == Status::ready && item->fileSize();
        }
        if (failed) {
            for (const auto& item : items) {
                if (item->state() == Status::errored)
                    std::fprintf(stderr, "%s: %s\n", item->filename().value_or("?").c_str(), item->state().description().c_str());
            }
            return 1;
        }
        if (done)
            return 0;
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
}

// The CLI's two passes for every clip, `parallel` clips at once; false when one failed.
bool cliGIFs(const std::vector<fs::path>& files, int parallel, const fs::path& output, std::string& failure)
{
    fs::remove_all(output);
    fs::create_directories(output);
    std::atomic<std::size_t> next { 0 };
    std::mutex mutex;
    auto worker = [&] {
        for (std::size_t index; (index = next++) < files.size();) {
            auto const stem = (output / files[index].stem()).string();
            auto const quiet = std::vector<std::string> { "ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y" };
            auto palette = quiet;
            palette.insert(palette.end(), { "-i", files[index].string(), "-vf", "fps=17.5,palettegen=stats_mode=diff:max_colors=192:reserve_transparent=0",
                                              "-update", "1", stem + "-palette.png" });
            auto gif = quiet;
            gif.insert(gif.end(), { "-i", files[index].string(), "-i", stem + "-palette.png", "-lavfi",
                                      "[0:v]fps=17.5[frames];[frames][1:v]paletteuse=dither=bayer:bayer_scale=3", "-loop", "0", "-final_delay",
                                      "100", stem + ".gif" });
            for (const auto& arguments : { palette, gif }) {
                auto run = bench::runChild(arguments, bench::Capture::standardError);
                if (!run.succeeded) {
                    std::lock_guard guard(mutex);
                    failure = "ffmpeg failed on " + files[index].string() + ": " + run.output;
                    next = files.size();
                    return;
                }
            }
        }
    };
    std::vector<std::thread> workers;
    for (int count = 0; count < parallel; ++count)
        workers.emplace_back(worker);
    for (auto& thread : workers)
        thread.join();
    return failure.empty();
}

std::size_t gifCount(const fs::path& output)
{
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator(output))
        count += entry.path().extension() == ".gif";
    return count;
}

}

int main(int argc, char** argv)
{
    if (argc > 4 && std::string(argv[1]) == "--import")
        return importOnce(argv[2], argv[3], std::vector<fs::path>(argv + 4, argv + argc));

    try {
        auto const files = clips();
        auto const self = bench::ownPath();
        int const parallel = bench::processorCount();
        std::printf("processors: %d, clips: %d, CLI clips at once: %d, load average before: %s\n", parallel, clipCount, parallel,
            bench::loadAverage().c_str());
        std::vector<double> ours, theirs;
        std::vector<std::string> ourArguments { self, "--import", (folder() / "home").string(), (folder() / "ours").string() };
        for (const auto& file : files)
            ourArguments.push_back(file.string());
        for (int round = 0; round < rounds; ++round) {
            for (int turn = 0; turn < 2; ++turn) {
                if ((turn == 0) == (round % 2 == 0)) {
                    auto run = bench::runChild(ourArguments, bench::Capture::standardError);
                    if (!run.succeeded || gifCount(folder() / "ours") != std::size_t(clipCount)) {
                        std::fprintf(stderr, "the import failed: %s\n", run.output.c_str());
                        return 1;
                    }
                    ours.push_back(run.seconds);
                } else {
                    QElapsedTimer clock;
                    clock.start();
                    std::string failure;
                    if (!cliGIFs(files, parallel, folder() / "theirs", failure) || gifCount(folder() / "theirs") != std::size_t(clipCount)) {
                        std::fprintf(stderr, "the CLI failed: %s\n", failure.c_str());
                        return 1;
                    }
                    theirs.push_back(double(clock.nsecsElapsed()) / 1e9);
                }
            }
            std::printf("round %d: import %.2f s, CLI %.2f s\n", round + 1, ours.back(), theirs.back());
        }
        std::printf("load average after: %s\n", bench::loadAverage().c_str());
        double const ratio = bench::median(ours) / bench::median(theirs);
        std::printf("median: import %.2f s, CLI %.2f s (min %.2f / %.2f); ratio %.2f (target <= 1.0: %s)\n", bench::median(ours),
            bench::median(theirs), bench::minimum(ours), bench::minimum(theirs), ratio, ratio <= 1.0 ? "met" : "NOT met");
        std::printf("ratio %.2f\n", ratio);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
