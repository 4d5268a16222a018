// Upload throughput of the HTTP client and of the Dropbox and Google Drive share
// operations beside the curl CLI, in one run: a 512 MiB file (made once in the
// build tree) goes to a loopback fake that reads and hashes the body without
// keeping it. Each case reports the growth of the process's peak RSS (for curl,
// its own peak) in "rss_growth_MiB".

#include "Integration/Fakes/FakeServices.hpp"

#include "Integration/Integration/Deployment.hpp"
#include "Integration/Operation/Share/DropboxShareOperation.hpp"
#include "Integration/Operation/Share/GoogleDriveShareOperation.hpp"
#include "Platform/Network/HttpClient.hpp"
#include "Platform/Network/MultipartFormData.hpp"

#include "Support/FakeHTTPServer.hpp"

#include <QCoreApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr std::size_t fileSize = 512ULL * 1024 * 1024;
namespace network = platform::network;

std::string file()
{
    auto path = std::string(TAVRO_BENCH_DIR) + "/upload-512MiB.bin";
    if (std::filesystem::exists(path) && std::filesystem::file_size(path) == fileSize)
        return path;
    std::mt19937_64 random(42);
    std::ofstream out(path, std::ios::binary);
    std::vector<std::uint64_t> block(1 << 16);
    for (std::size_t written = 0; written < fileSize; written += block.size() * 8) {
        for (auto& word : block)
            word = random();
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
    }
    return path;
}

long peakKiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Runs a program and returns its own peak RSS in KiB (-1 on failure).
long run(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    rusage usage {};
    while (wait4(pid, &status, 0, &usage) < 0) { }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? usage.ru_maxrss : -1;
}

void pumpUntil(const std::atomic<bool>& done)
{
    while (!done.load())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

network::Queue inlineQueue()
{
    return [](std::function<void()> block) { block(); };
}

void await(const std::shared_ptr<network::DataRequest>& request, benchmark::State& state)
{
    std::atomic<bool> done { false };
    bool failed = false;
    request->response(inlineQueue(), [&](const network::HttpResponse& response) {
        failed = response.error.has_value() || response.status != 200;
        done = true;
    });
    while (!done.load())
        std::this_thread::yield();
    if (failed)
        state.SkipWithError("upload failed");
}

support::FakeHTTPServer& sink()
{
    static support::FakeHTTPServer* server = [] {
        auto* made = new support::FakeHTTPServer();
        made->setBodyLimit(0);
        made->route("POST", "/sink", support::reply(200, "{}"));
        return made;
    }();
    return *server;
}

void BM_HttpClientUpload(benchmark::State& state)
{
    auto path = file();
    auto before = peakKiB();
    for (auto _ : state)
        await(network::HttpClient::shared().upload(path, sink().baseURL() + "/sink"), state);
    state.counters["rss_growth_MiB"] = double(peakKiB() - before) / 1024;
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(fileSize));
}

void BM_CurlUpload(benchmark::State& state)
{
    auto path = file();
    long peak = 0;
    for (auto _ : state)
        peak = std::max(peak, run({ "curl", "-sS", "-o", "/dev/null", "-T", path, "-X", "POST", sink().baseURL() + "/sink" }));
    if (peak < 0)
        state.SkipWithError("curl failed");
    state.counters["curl_peak_MiB"] = double(peak) / 1024;
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(fileSize));
}

void BM_HttpClientMultipart(benchmark::State& state)
{
    auto path = file();
    auto before = peakKiB();
    for (auto _ : state) {
        network::MultipartFormData form;
        form.append(std::filesystem::path(path), "gif", "upload.bin", "application/octet-stream");
        await(network::HttpClient::shared().upload(form, sink().baseURL() + "/sink"), state);
    }
    state.counters["rss_growth_MiB"] = double(peakKiB() - before) / 1024;
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(fileSize));
}

void BM_CurlMultipart(benchmark::State& state)
{
    auto path = file();
    long peak = 0;
    for (auto _ : state)
        peak = std::max(peak, run({ "curl", "-sS", "-o", "/dev/null", "-F", "gif=@" + path, sink().baseURL() + "/sink" }));
    if (peak < 0)
        state.SkipWithError("curl failed");
    state.counters["curl_peak_MiB"] = double(peak) / 1024;
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(fileSize));
}

template<typename Fake>
Fake& fake()
{
    static Fake* made = [] {
        auto* service = new Fake();
        service->server.setBodyLimit(0);
        return service;
    }();
    return *made;
}

void deploy()
{
    integration::Deployment deployment;
    auto dropbox = fake<fakes::FakeDropbox>().baseURL();
    auto google = fake<fakes::FakeGoogleDrive>().baseURL();
    deployment.dropbox = { { "dk", "ds" }, dropbox, dropbox, dropbox, dropbox };
    deployment.googleDrive = { { "gk", "gs" }, google, google };
    integration::Deployment::setCurrent(deployment);
}

void share(const std::shared_ptr<integration::ShareOperation>& operation, benchmark::State& state)
{
    std::atomic<bool> done { false };
    bool failed = false;
    operation->didFinish().observeValues([&](const std::string&) { done = true; });
    operation->didFail().observeValues([&](const integration::ShareOperation::Reason&) {
        failed = true;
        done = true;
    });
    operation->start();
    pumpUntil(done);
    if (failed)
        state.SkipWithError("share failed");
}

void BM_DropboxShareSession(benchmark::State& state)
{
    deploy();
    auto path = file();
    auto before = peakKiB();
    for (auto _ : state) {
        auto operation = integration::DropboxShareOperation::make(path, integration::Folder::make(), integration::Credential("tok", std::nullopt, std::nullopt, std::nullopt));
        operation->setUploadSession(128LL * 1024 * 1024, 8LL * 1024 * 1024);
        share(operation, state);
    }
    state.counters["rss_growth_MiB"] = double(peakKiB() - before) / 1024;
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(fileSize));
}

void BM_GoogleDriveShare(benchmark::State& state)
{
    deploy();
    auto path = file();
    auto before = peakKiB();
    for (auto _ : state)
        share(integration::GoogleDriveShareOperation::make(path, integration::Folder::make(), integration::Credential("tok", std::nullopt, std::nullopt, std::nullopt)), state);
    state.counters["rss_growth_MiB"] = double(peakKiB() - before) / 1024;
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(fileSize));
}

}

BENCHMARK(BM_HttpClientUpload)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_CurlUpload)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_HttpClientMultipart)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_CurlMultipart)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_DropboxShareSession)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_GoogleDriveShare)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
