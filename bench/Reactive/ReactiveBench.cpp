// Costs of the reactive library beside a plain std::function call loop in the same run:
// `send` with 0, 1 and 10 observers, a MutableProperty set with 10 observers, the UI
// scheduler's hop from a worker thread to the main thread, and the thread count after 1000
// asynchronous subscriptions. Each case reports its ratio to the reference.

#include "Bindle/Observe.hpp"
#include "Platform/Foundation/MainQueue.hpp"
#include "Platform/Reactive/Reactive.hpp"

#include <QCoreApplication>
#include <QEventLoop>

#include "Support/Run.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <dirent.h>
#include <functional>
#include <map>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

using namespace platform::reactive;

namespace {

std::atomic<long> sink { 0 };

void ReferenceFunctionCall(benchmark::State& state)
{
    std::function<void(const int&)> function = [](const int& value) { sink.fetch_add(value, std::memory_order_relaxed); };
    benchmark::DoNotOptimize(function);
    for (auto _ : state) {
        for (int index = 0; index < state.range(0); ++index)
            function(1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ReferenceFunctionCall)->Arg(1)->Arg(10);

void SignalSend(benchmark::State& state)
{
    auto [signal, input] = Signal<int, NoError>::pipe();
    std::vector<DisposablePtr> observations;
    for (int index = 0; index < state.range(0); ++index)
        observations.push_back(signal.observeValues([](const int& value) { sink.fetch_add(value, std::memory_order_relaxed); }));
    for (auto _ : state)
        input.send(1);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SignalSend)->Arg(0)->Arg(1)->Arg(10);

void MutablePropertySet(benchmark::State& state)
{
    auto property = MutableProperty<int>::make(0);
    std::vector<DisposablePtr> observations;
    for (int index = 0; index < state.range(0); ++index)
        observations.push_back(property->signal().observeValues([](const int& value) { sink.fetch_add(value, std::memory_order_relaxed); }));
    int value = 0;
    for (auto _ : state)
        property->setValue(++value);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(MutablePropertySet)->Arg(10);

// A worker thread hands one action per round to a UI scheduler; the main thread pumps its
// event loop until the action has run. Measures the round trip of one hop to main.
void UISchedulerHop(benchmark::State& state)
{
    auto scheduler = UIScheduler::make();
    std::mutex mutex;
    std::condition_variable wake;
    bool go = false, stop = false;
    std::atomic<bool> ran { false };
    std::thread worker([&] {
        for (;;) {
            std::unique_lock lock(mutex);
            wake.wait(lock, [&] { return go || stop; });
            if (stop)
                return;
            go = false;
            lock.unlock();
            scheduler->schedule([&] { ran.store(true, std::memory_order_release); });
        }
    });
    for (auto _ : state) {
        ran.store(false);
        {
            std::lock_guard lock(mutex);
            go = true;
        }
        wake.notify_one();
        while (!ran.load(std::memory_order_acquire))
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    {
        std::lock_guard lock(mutex);
        stop = true;
    }
    wake.notify_one();
    worker.join();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(UISchedulerHop)->UseRealTime();

// Reference for the hop: the same worker round trip with a plain flag instead of a hop.
void ReferenceThreadRoundTrip(benchmark::State& state)
{
    std::mutex mutex;
    std::condition_variable wake;
    bool go = false, stop = false;
    std::atomic<bool> ran { false };
    std::function<void()> action = [&] { ran.store(true, std::memory_order_release); };
    std::thread worker([&] {
        for (;;) {
            std::unique_lock lock(mutex);
            wake.wait(lock, [&] { return go || stop; });
            if (stop)
                return;
            go = false;
            lock.unlock();
            action();
        }
    });
    for (auto _ : state) {
        ran.store(false);
        {
            std::lock_guard lock(mutex);
            go = true;
        }
        wake.notify_one();
        while (!ran.load(std::memory_order_acquire))
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    {
        std::lock_guard lock(mutex);
        stop = true;
    }
    wake.notify_one();
    worker.join();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ReferenceThreadRoundTrip)->UseRealTime();

std::size_t threadCount()
{
    std::size_t count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(tasks))
            count += entry->d_name[0] != '.';
        closedir(tasks);
    }
    return count;
}

// 1000 subscriptions in the asynchronous mode, one event each: serial queues are strands of
// the shared pool, so the thread count must stay far below 1000.
void AsynchronousSubscriptions(benchmark::State& state)
{
    for (auto _ : state) {
        const auto before = threadCount();
        auto [signal, input] = Signal<int, NoError>::pipe();
        std::atomic<int> delivered { 0 };
        std::vector<DisposablePtr> subscriptions;
        for (int index = 0; index < 1000; ++index)
            subscriptions.push_back(bindle::observe(signal, bindle::ObservationMode::asynchronous, [&](const int&) { ++delivered; }));
        input.send(1);
        while (delivered.load() < 1000)
            std::this_thread::yield();
        const auto after = threadCount();
        state.counters["threadsBefore"] = double(before);
        state.counters["threadsAfter"] = double(after);
        if (after - before >= 1000)
            state.SkipWithError("1000 asynchronous subscriptions made 1000 threads");
    }
}
BENCHMARK(AsynchronousSubscriptions)->Iterations(1);

// Prints each case's time per item beside its reference.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // CPU time for the in-thread cases (steadier on a busy machine), real time for the hop.
        for (const auto& run : runs)
            m_times[run.benchmark_name()] = run.benchmark_name().find("real_time") != std::string::npos ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        auto ratio = [&](const char* name, const char* reference) {
            auto found = m_times.find(name);
            auto base = m_times.find(reference);
            if (found != m_times.end() && base != m_times.end() && base->second > 0)
                std::printf("%-28s %8.1f x %s\n", name, found->second / base->second, reference);
        };
        ratio("SignalSend/0", "ReferenceFunctionCall/1");
        ratio("SignalSend/1", "ReferenceFunctionCall/1");
        ratio("SignalSend/10", "ReferenceFunctionCall/10");
        ratio("MutablePropertySet/10", "ReferenceFunctionCall/10");
        ratio("UISchedulerHop/real_time", "ReferenceThreadRoundTrip/real_time");
    }

private:
    std::map<std::string, double> m_times;
};

}

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    const bool measured = bench::runBenchmarks(&reporter);
    benchmark::Shutdown();
    // A pair that failed has no figures to show.
    if (!measured)
        return 1;
    return 0;
}
