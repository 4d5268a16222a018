// The process's processor usage (every thread's stat file listed, read and parsed)
// beside a loop that opens and reads the same stat files with plain open/read, with
// 64 extra threads alive. Target: the fact costs at most 1.5 times the plain reads.
#include "Tavro/Intel/Intel.Device.hpp"

#include "Support/Run.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// 64 threads parked on a condition until the benchmark ends.
class ExtraThreads {
public:
    ExtraThreads()
    {
        for (int index = 0; index < 64; ++index) {
            m_threads.emplace_back([this] {
                std::unique_lock lock(m_mutex);
                m_condition.wait(lock, [this] { return m_done; });
            });
        }
    }

    ~ExtraThreads()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_condition.notify_all();
        for (auto& thread : m_threads)
            thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_done = false;
    std::vector<std::thread> m_threads;
};

ExtraThreads& extraThreads()
{
    static ExtraThreads threads;
    return threads;
}

void taskUsage(benchmark::State& state)
{
    extraThreads();
    auto const device = tavro::Device::make("/");
    for (auto _ : state)
        benchmark::DoNotOptimize(device->cpu.taskUsage());
}

void plainStatReads(benchmark::State& state)
{
    extraThreads();
    std::vector<std::string> files;
    for (auto const& entry : std::filesystem::directory_iterator("/proc/self/task"))
        files.push_back(entry.path().string() + "/stat");
    char buffer[1024];
    for (auto _ : state) {
        for (auto const& file : files) {
            int const descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
            benchmark::DoNotOptimize(::read(descriptor, buffer, sizeof buffer));
            ::close(descriptor);
        }
    }
}

}

BENCHMARK(taskUsage);
BENCHMARK(plainStatReads);

int main(int argc, char** argv)
{
    return bench::benchmarkMain(argc, argv);
}
