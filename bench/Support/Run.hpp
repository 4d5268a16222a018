#pragma once

// Runs the registered benchmarks and tells whether every one of them measured: a
// benchmark that skipped with an error (a pair whose run failed, or whose check
// found its output wrong) makes the whole run a failure, so the program prints no
// ratio for it and exits non-zero instead of reporting figures of a broken pair.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace bench {

// Hands everything on to the reporter that shows it, noting the runs that failed.
class FailureWatch final : public benchmark::BenchmarkReporter {
public:
    explicit FailureWatch(benchmark::BenchmarkReporter& shown) : m_shown(shown) { }

    bool ReportContext(const Context& context) override { return m_shown.ReportContext(context); }
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
            if (run.error_occurred)
                m_failed.push_back(run.benchmark_name() + ": " + run.error_message);
        m_shown.ReportRuns(runs);
    }
    // A reporter that prints its ratios when the run ends prints none after a failure.
    void Finalize() override
    {
        if (m_failed.empty())
            m_shown.Finalize();
    }

    const std::vector<std::string>& failed() const { return m_failed; }

private:
    benchmark::BenchmarkReporter& m_shown;
    std::vector<std::string> m_failed;
};

// `shown`: the reporter that prints (none: the console's). False when any benchmark
// failed; each failure is printed on standard error.
inline bool runBenchmarks(benchmark::BenchmarkReporter* shown = nullptr)
{
    benchmark::ConsoleReporter console;
    FailureWatch watch(shown ? *shown : console);
    benchmark::RunSpecifiedBenchmarks(&watch);
    for (const auto& failure : watch.failed())
        std::fprintf(stderr, "FAILED %s\n", failure.c_str());
    return watch.failed().empty();
}

// A whole main: exits 1 when any benchmark failed.
inline int benchmarkMain(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const bool measured = runBenchmarks();
    benchmark::Shutdown();
    return measured ? 0 : 1;
}

}
