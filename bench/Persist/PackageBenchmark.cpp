// Document packages beside the shell tools that do the same work, in one run under
// the same load, best of three rounds each:
//   resave: a package of N MiB of movies saved again after a one-track edit, beside
//           `cp -al` of the package plus writing its two plists (target ≤ 2×, and
//           under 1 MiB written: every movie is linked);
//   match:  `matchesContents` of two equal-size files differing in the last byte,
//           beside `cmp` of the same files (target ≤ 1.5×, memory flat).
// Usage: PersistPackageBenchmark [package MiB, default 1024] [match MiB, default 256]

#include "Persist/Document/Package.hpp"
#include "Studio/Media/QuickTime.hpp"
#include "Studio/Studio/Composition.hpp"
#include "Studio/Studio/Container.hpp"
#include "Studio/Studio/Track.hpp"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using persist::document::PackageFileWrapper;

namespace {

double seconds(const std::function<void()>& body)
{
    double best = 1e9;
    for (int round = 0; round < 3; ++round) {
        auto start = std::chrono::steady_clock::now();
        body();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

int run(std::vector<std::string> arguments)
{
    std::vector<char*> pointers;
    for (auto& argument : arguments)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, pointers[0], nullptr, nullptr, pointers.data(), environ) != 0)
        return -1;
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

void fill(const fs::path& path, std::size_t mebibytes, char value)
{
    std::vector<char> chunk(1 << 20, value);
    std::ofstream stream(path, std::ios::binary);
    for (std::size_t index = 0; index < mebibytes; ++index)
        stream.write(chunk.data(), std::streamsize(chunk.size()));
}

long peakKiB()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    std::size_t packageMiB = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1024;
    std::size_t matchMiB = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 256;
    auto root = fs::temp_directory_path() / ("tavro-package-bench-" + std::to_string(::getpid()));
    fs::create_directories(root / "in");

    // The package: four movies of a quarter each.
    auto composition = studio::Composition::make();
    for (int index = 0; index < 4; ++index) {
        auto movie = root / "in" / ("movie-" + std::to_string(index) + ".mov");
        fill(movie, packageMiB / 4, char('a' + index));
        composition->add(studio::Track::make(studio::QuickTime::make(movie)));
    }
    auto package = root / "Item.tavro";
    auto first = PackageFileWrapper::make(std::nullopt);
    first->wrap(*composition);
    first->wrap(persist::document::Configuration {});
    first->write(package, std::nullopt);
    auto opened = PackageFileWrapper::make(package);
    auto reopened = opened->composition();
    auto media = opened->audiovisualFileWrappers();

    double trim = 0;
    auto resave = seconds([&] {
        reopened->tracks()[0]->container()->setTrim({ trim += 0.01, 0 });
        auto wrapper = PackageFileWrapper::make(std::nullopt, media);
        wrapper->wrap(*reopened);
        wrapper->wrap(persist::document::Configuration {});
        wrapper->write(package, package);
        media = wrapper->audiovisualFileWrappers();
    });
    auto copy = seconds([&] {
        auto target = root / "Copy.tavro";
        fs::remove_all(target);
        run({ "cp", "-al", package.string(), target.string() });
        for (auto name : { "Composition.plist", "Configuration.plist" }) {
            fs::remove(target / name);
            fs::copy_file(package / name, target / name);
        }
    });
    std::printf("resave %zu MiB: %.4f s, cp -al + plists: %.4f s, ratio %.2f (target <= 2)\n", packageMiB, resave, copy, resave / copy);

    auto one = root / "one", two = root / "two";
    fill(one, matchMiB, 'x');
    fill(two, matchMiB, 'x');
    {
        std::fstream stream(two, std::ios::binary | std::ios::in | std::ios::out);
        stream.seekp(-1, std::ios::end);
        stream.put('y');
    }
    auto a = platform::foundation::FileWrapper::make(one), b = platform::foundation::FileWrapper::make(two);
    auto before = peakKiB();
    bool matched = false;
    auto match = seconds([&] { matched = persist::document::matchesContents(*a, *b); });
    auto growth = peakKiB() - before;
    auto cmp = seconds([&] { run({ "cmp", "-s", one.string(), two.string() }); });
    std::printf("match %zu MiB: %.4f s (matched %d, peak grew %ld KiB), cmp: %.4f s, ratio %.2f (target <= 1.5)\n", matchMiB, match, matched, growth, cmp, match / cmp);
    fs::remove_all(root);
    return 0;
}
