// What the main thread waits for when movies are imported: `execute()` of the import
// command for ten 10 s 1080p H.264 movies (made by the ffmpeg CLI), timed until it
// returns, beside `ffmpeg -frames:v 1` of the same ten files run one after another,
// in one run; the sides take turns. The media tasks' queue is held, so the copies
// and conversions that follow an import do not run meanwhile.
// Target: ≤ 0.6× the reference with 4 or more cores (the previews decode in parallel).

#include "Support/ChildProcess.hpp"
#include "Support/Measure.hpp"

#include "Tavro/Application/Preferences.hpp"
#include "Tavro/Command/Command.ImportMedia.hpp"
#include "Tavro/Media/Media.Center.hpp"
#include "Tavro/Media/Media.Task.hpp"

#include "Internal/Extension/Thread.hpp"
#include "Internal/Preferences.hpp"
#include "Platform/Foundation/OperationQueue.hpp"
#include "Platform/Foundation/UserDefaults.hpp"

#include <QApplication>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int movieCount = 10;
constexpr int rounds = 3;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}

int main(int argc, char** argv)
{
    // Offscreen: nothing here shows a window, and no display is needed.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    const char* temporary = std::getenv("TMPDIR");
    fs::path const root = fs::path(temporary && *temporary ? temporary : "/tmp") / ("tavro-import-bench-" + std::to_string(::getpid()));
    for (auto name : { "HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME" })
        ::setenv(name, (root / "home" / name).c_str(), 1);
    fs::create_directories(root / "movies");
    fs::create_directories(root / "output");
    fs::create_directories(root / "home");
    internal::Preferences::setShared(internal::Preferences::make(platform::foundation::UserDefaults::make((root / "defaults.plist").string())));
    tavro::Preferences::general().outputDirectoryPath->set((root / "output").string());

    std::vector<fs::path> movies;
    for (int index = 0; index < movieCount; ++index) {
        auto path = root / "movies" / ("movie-" + std::to_string(index) + ".mp4");
        auto made = bench::runChild({ "ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=10", "-c:v",
                                        "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", path.string() },
            bench::Capture::standardError);
        if (!made.succeeded) {
            std::fprintf(stderr, "ffmpeg could not make %s: %s\n", path.c_str(), made.output.c_str());
            return 1;
        }
        movies.push_back(path);
    }

    // The items' processing waits here: only the import itself is measured.
    auto held = platform::foundation::OperationQueue::make();
    held->setSuspended(true);
    tavro::MediaCenter::Hooks hooks;
    hooks.tasks.queue = held;
    auto center = tavro::MediaCenter::make(std::move(hooks));

    std::printf("processors: %lld, load average before: %s\n", static_cast<long long>(internal::processorCount()), bench::loadAverage().c_str());
    std::vector<double> imports, references;
    for (int round = 0; round < rounds; ++round) {
        auto command = tavro::ImportMediaCommand::make(movies, center);
        auto const start = std::chrono::steady_clock::now();
        command->execute();
        imports.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());

        double reference = 0;
        for (const auto& movie : movies) {
            auto run = bench::runChild({ "ffmpeg", "-nostdin", "-v", "error", "-i", movie.string(), "-frames:v", "1", "-f", "null", "-" },
                bench::Capture::standardError);
            if (!run.succeeded) {
                std::fprintf(stderr, "ffmpeg could not read %s: %s\n", movie.c_str(), run.output.c_str());
                return 1;
            }
            reference += run.seconds;
        }
        references.push_back(reference);
        std::printf("round %d: import %.3f s, ffmpeg one after another %.3f s\n", round + 1, imports.back(), references.back());
    }
    auto const ratio = median(imports) / median(references);
    std::printf("median: import %.3f s, reference %.3f s, ratio %.2f (target <= 0.60 with >= 4 cores): %s\n", median(imports), median(references),
        ratio, ratio <= 0.6 ? "met" : "not met");
    std::printf("load average after: %s\n", bench::loadAverage().c_str());

    center->remove(center->items());
    held->cancelAllOperations();
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return 0;
}
