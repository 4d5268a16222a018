// What a drag over the drop view costs: `isDroppable` of a folder of 1000 small files
// that are not media (each one probed with FFmpeg under the safe-input rules), beside
// reading the first 4 KiB of each file with plain open/read, in one run under the same
// load. Five rounds, the sides taking turns; minimum and median of each.
// Targets: the first call of a drag session ≤ 5× the reads; a second call in the same
// session ≤ 1 % of the first.

#include "Support/Measure.hpp"

#include "Tavro/UI/Component/Component.ImportFilter.hpp"

#include <QCoreApplication>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int fileCount = 1000;
constexpr int rounds = 5;

double seconds(const std::chrono::steady_clock::time_point& start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double minimum(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const char* temporary = std::getenv("TMPDIR");
    fs::path const folder = fs::path(temporary && *temporary ? temporary : "/tmp") / ("tavro-drop-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::vector<fs::path> files;
    for (int index = 0; index < fileCount; ++index) {
        // Small text-like files with a name no image type has: each goes to FFmpeg.
        auto path = folder / ("note-" + std::to_string(index) + ".dat");
        std::ofstream stream(path, std::ios::binary);
        for (int line = 0; line < 40; ++line)
            stream << "line " << line << " of note " << index << ": nothing to see here, just words\n";
        files.push_back(path);
    }
    std::printf("load average before: %s\n", bench::loadAverage().c_str());

    std::vector<double> first, second, reads;
    bool answers = false;
    for (int round = 0; round < rounds; ++round) {
        auto const readAll = [&] {
            auto const start = std::chrono::steady_clock::now();
            char buffer[4096];
            std::size_t total = 0;
            for (auto const& path : files) {
                int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
                if (descriptor < 0)
                    continue;
                auto const got = ::read(descriptor, buffer, sizeof buffer);
                total += got > 0 ? std::size_t(got) : 0;
                ::close(descriptor);
            }
            asm volatile("" : : "r"(total) : "memory");
            reads.push_back(seconds(start));
        };
        if (round % 2 == 1)
            readAll();
        {
            tavro::importing::DragSession session;
            auto start = std::chrono::steady_clock::now();
            answers |= tavro::importing::isDroppable(folder);
            first.push_back(seconds(start));
            start = std::chrono::steady_clock::now();
            answers |= tavro::importing::isDroppable(folder);
            second.push_back(seconds(start));
        }
        if (round % 2 == 0)
            readAll();
    }
    std::printf("load average after: %s\n", bench::loadAverage().c_str());
    std::printf("isDroppable of %d non-media files (answer %s): first call of a session min %.4f s median %.4f s; second call min %.6f s "
                "median %.6f s; open/read 4 KiB min %.4f s median %.4f s\n",
        fileCount, answers ? "droppable" : "not droppable", minimum(first), median(first), minimum(second), median(second), minimum(reads),
        median(reads));
    double const firstRatio = median(first) / median(reads);
    double const secondShare = median(second) / median(first);
    std::printf("first call / reads %.2f (target <= 5: %s); second call / first %.4f (target <= 0.01: %s)\n", firstRatio,
        firstRatio <= 5 ? "met" : "NOT met", secondShare, secondShare <= 0.01 ? "met" : "NOT met");
    fs::remove_all(folder);
    return 0;
}
