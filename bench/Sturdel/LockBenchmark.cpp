// Uncontended cost of Lock and Atomic beside a bare std::mutex, measured in the same
// run. Prints each ratio against the mutex (target: at most 1.5) and the heap
// allocations per iteration (target: none).

#include "Sturdel/Atomic.hpp"
#include "Sturdel/Lock.hpp"

#include "Support/Run.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::atomic<long> allocations { 0 };

void countAllocations(benchmark::State& state, long before)
{
    state.counters["allocs/iter"] = benchmark::Counter(static_cast<double>(allocations.load() - before),
        benchmark::Counter::kAvgIterations);
}

void referenceMutexLockUnlock(benchmark::State& state)
{
    std::mutex mutex;
    long before = allocations.load();
    for (auto _ : state) {
        mutex.lock();
        mutex.unlock();
    }
    countAllocations(state, before);
}
BENCHMARK(referenceMutexLockUnlock);

void lockLockUnlock(benchmark::State& state)
{
    sturdel::Lock lock;
    long before = allocations.load();
    for (auto _ : state) {
        bool flag = lock.lock();
        lock.unlock(&flag);
    }
    countAllocations(state, before);
}
BENCHMARK(lockLockUnlock);

void lockScoped(benchmark::State& state)
{
    sturdel::Lock lock;
    long before = allocations.load();
    for (auto _ : state) {
        auto release = lock.scoped();
        benchmark::DoNotOptimize(release.isHeld());
    }
    countAllocations(state, before);
}
BENCHMARK(lockScoped);

// The mutex reference for the cell: one guarded int read and one guarded write.
void referenceMutexGetSet(benchmark::State& state)
{
    std::mutex mutex;
    int value = 0;
    long before = allocations.load();
    for (auto _ : state) {
        int read;
        {
            std::lock_guard guard(mutex);
            read = value;
        }
        benchmark::DoNotOptimize(read);
        {
            std::lock_guard guard(mutex);
            value = read + 1;
        }
    }
    countAllocations(state, before);
}
BENCHMARK(referenceMutexGetSet);

void atomicGetSet(benchmark::State& state)
{
    sturdel::Atomic<int> cell(0);
    long before = allocations.load();
    for (auto _ : state) {
        int read = cell.get();
        benchmark::DoNotOptimize(read);
        cell.set(read + 1);
    }
    countAllocations(state, before);
}
BENCHMARK(atomicGetSet);

// Collects each benchmark's CPU time (the median when repeated) beside the console
// output; CPU time keeps a busy machine's preemptions out of the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter()
        : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular)
    {
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (run.error_occurred)
                continue;
            if (run.run_type == Run::RT_Iteration && !times.contains(run.run_name.function_name))
                times[run.run_name.function_name] = run.GetAdjustedCPUTime();
            else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                times[run.run_name.function_name] = run.GetAdjustedCPUTime();
        }
    }

    std::map<std::string, double> times;
};

void printRatio(const RatioReporter& reporter, const char* measured, const char* reference)
{
    auto found = reporter.times.find(measured);
    auto base = reporter.times.find(reference);
    if (found == reporter.times.end() || base == reporter.times.end() || base->second <= 0)
        return;
    double ratio = found->second / base->second;
    std::printf("%-16s / %-26s = %.2fx %s\n", measured, reference, ratio, ratio <= 1.5 ? "(within 1.5x)" : "(OVER 1.5x)");
}

}

// Counts every allocation of the process. GCC takes a replaced global operator
// pair for a mismatch; it is the standard replacement.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
#pragma GCC diagnostic pop

int main(int argc, char** argv)
{
    // Five repetitions by default; the ratio uses their medians.
    std::vector<char*> arguments(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=5";
    arguments.push_back(repetitions.data());
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    RatioReporter reporter;
    const bool measured = bench::runBenchmarks(&reporter);
    // A pair that failed has no figures to show.
    if (!measured)
        return 1;
    std::printf("\n");
    printRatio(reporter, "lockLockUnlock", "referenceMutexLockUnlock");
    printRatio(reporter, "lockScoped", "referenceMutexLockUnlock");
    printRatio(reporter, "atomicGetSet", "referenceMutexGetSet");
    benchmark::Shutdown();
    return 0;
}
