// Logger throughput beside a plain fwrite loop writing lines of the same length
// to the same place (/dev/null), and the cost of a line a disabled logger drops.
#include "Internal/Log/Logger.hpp"

#include "Support/Run.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include <fcntl.h>
#include <unistd.h>

using namespace internal;

namespace {

int nullDescriptor()
{
    static int descriptor = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    return descriptor;
}

std::shared_ptr<Logger> nullLogger(bool enabled)
{
    return Logger::make(enabled, ConsoleWriter::make(nullDescriptor()));
}

// A line as long as the logger's: time stamp, level, message.
const std::string referenceLine = "2024-03-07 21:05:09.042 [INFO] frame 123456 written in 1.25 ms\n";

void loggerLines(benchmark::State& state)
{
    static std::shared_ptr<Logger> logger = nullLogger(true);
    int frame = 123456;
    for (auto _ : state)
        logger->logInfo([&] { return "frame " + std::to_string(frame) + " written in 1.25 ms"; });
    state.SetItemsProcessed(state.iterations());
}

void fwriteLines(benchmark::State& state)
{
    static FILE* file = std::fopen("/dev/null", "w");
    for (auto _ : state) {
        std::fwrite(referenceLine.data(), 1, referenceLine.size(), file);
        // The logger's lines are unbuffered: flush each one alike.
        std::fflush(file);
    }
    state.SetItemsProcessed(state.iterations());
}

void droppedLines(benchmark::State& state)
{
    auto logger = nullLogger(false);
    int frame = 123456;
    for (auto _ : state)
        logger->logDebug([&] { return "frame " + std::to_string(frame) + " written in 1.25 ms"; });
    state.SetItemsProcessed(state.iterations());
}

void droppedLinesThroughDefault(benchmark::State& state)
{
    Logger::setDefaultInstance(nullLogger(false));
    int frame = 123456;
    for (auto _ : state)
        Logger::defaultInstance()->logDebug([&] { return "frame " + std::to_string(frame); });
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(loggerLines)->Name("Logger/lines")->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(fwriteLines)->Name("fwrite/lines")->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(droppedLines)->Name("Logger/dropped");
BENCHMARK(droppedLinesThroughDefault)->Name("Logger/dropped-default");

// Keeps the real time per iteration of each run so that ratios can be printed.
class RatioReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, double> times;
};

}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    const bool measured = bench::runBenchmarks(&reporter);
    // A pair that failed has no figures to show.
    if (!measured)
        return 1;
    auto ratio = [&](const std::string& subject, const std::string& reference) {
        auto a = reporter.times.find(subject);
        auto b = reporter.times.find(reference);
        if (a == reporter.times.end() || b == reporter.times.end() || b->second <= 0)
            return;
        std::printf("%-40s %8.2fx the time of %s\n", subject.c_str(), a->second / b->second, reference.c_str());
    };
    ratio("Logger/lines/real_time/threads:1", "fwrite/lines/real_time/threads:1");
    ratio("Logger/lines/real_time/threads:8", "fwrite/lines/real_time/threads:8");
    ratio("Logger/dropped", "fwrite/lines/real_time/threads:1");
    ratio("Logger/dropped-default", "fwrite/lines/real_time/threads:1");
    benchmark::Shutdown();
    return 0;
}
