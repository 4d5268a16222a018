// A preference read is an in-memory lookup: 1M reads of a Preference (and of the user
// defaults beneath it) beside a std::unordered_map lookup loop in the same run, with
// the ratio printed (target: at most 3). Then a burst of 10,000 writes to file-backed
// defaults, with the number of file writes it caused (target: a handful).

#include "Internal/Preference.hpp"
#include "Platform/Foundation/UserDefaults.hpp"

#include "Support/Run.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <time.h>
#include <unordered_map>
#include <vector>

using platform::foundation::PropertyList;
using platform::foundation::UserDefaults;

namespace {

const std::string readKey = "Export.GIF.FrameRate";

std::vector<std::string> keys()
{
    std::vector<std::string> names;
    for (int i = 0; i < 48; ++i)
        names.push_back("Setting.Group" + std::to_string(i % 6) + ".Value" + std::to_string(i));
    names.push_back(readKey);
    return names;
}

std::shared_ptr<UserDefaults> filledDefaults()
{
    auto defaults = UserDefaults::make({});
    std::int64_t value = 0;
    for (auto& key : keys())
        defaults->set(key, PropertyList(value++));
    return defaults;
}

std::unordered_map<std::string, std::int64_t> filledMap()
{
    std::unordered_map<std::string, std::int64_t> map;
    std::int64_t value = 0;
    for (auto& key : keys())
        map[key] = value++;
    return map;
}

void referenceUnorderedMapLookup(benchmark::State& state)
{
    auto map = filledMap();
    for (auto _ : state) {
        auto found = map.find(readKey);
        benchmark::DoNotOptimize(found->second);
    }
}
BENCHMARK(referenceUnorderedMapLookup);

void userDefaultsIntegerRead(benchmark::State& state)
{
    auto defaults = filledDefaults();
    for (auto _ : state)
        benchmark::DoNotOptimize(defaults->integer(readKey));
}
BENCHMARK(userDefaultsIntegerRead);

void preferenceRead(benchmark::State& state)
{
    internal::Preferences::setShared(internal::Preferences::make(filledDefaults()));
    auto preference = internal::Preferences::preference<std::int64_t>(readKey);
    for (auto _ : state)
        benchmark::DoNotOptimize(preference->get());
}
BENCHMARK(preferenceRead);

double threadCPUNanoseconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

// The best of several runs of `count` calls, in CPU nanoseconds of this thread per
// call (so that other work on the machine does not tilt the ratio).
template<typename Body>
double nanosecondsPerCall(std::size_t count, Body&& body)
{
    double best = 1e300;
    for (int run = 0; run < 7; ++run) {
        double start = threadCPUNanoseconds();
        for (std::size_t i = 0; i < count; ++i)
            body();
        best = std::min(best, (threadCPUNanoseconds() - start) / static_cast<double>(count));
    }
    return best;
}

void compareReads()
{
    constexpr std::size_t count = 1'000'000;
    auto map = filledMap();
    double reference = nanosecondsPerCall(count, [&] {
        auto found = map.find(readKey);
        benchmark::DoNotOptimize(found->second);
    });

    internal::Preferences::setShared(internal::Preferences::make(filledDefaults()));
    auto preference = internal::Preferences::preference<std::int64_t>(readKey);
    double preferenceCost = nanosecondsPerCall(count, [&] { benchmark::DoNotOptimize(preference->get()); });
    auto defaults = filledDefaults();
    double defaultsCost = nanosecondsPerCall(count, [&] { benchmark::DoNotOptimize(defaults->integer(readKey)); });

    std::printf("1M reads: unordered_map %.1f ns, UserDefaults::integer %.1f ns (ratio %.2f), Preference::get %.1f ns (ratio %.2f, target <= 3)\n",
        reference, defaultsCost, defaultsCost / reference, preferenceCost, preferenceCost / reference);
}

void burstOfWrites()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tavro-defaults-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        return;
    std::filesystem::path folder = pattern;
    {
        auto defaults = UserDefaults::make(folder / "Defaults.plist");
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 10000; ++i)
            defaults->set(readKey, PropertyList(i));
        std::chrono::duration<double, std::milli> burst = std::chrono::steady_clock::now() - start;
        // Wait for the coalesced write (bounded).
        for (int waited = 0; waited < 200 && defaults->fileWriteCount() == 0; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(UserDefaults::coalescingDelay * 3);
        std::printf("10,000 writes in %.1f ms caused %llu file write(s) (target: a handful)\n", burst.count(),
            static_cast<unsigned long long>(defaults->fileWriteCount()));
    }
    std::filesystem::remove_all(folder);
}

}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const bool measured = bench::runBenchmarks();
    benchmark::Shutdown();
    // A pair that failed has no figures to show.
    if (!measured)
        return 1;
    compareReads();
    burstOfWrites();
    return 0;
}
