// Upload throughput of the HTTP client and of the Dropbox and Google Drive share
// operations beside the curl CLI, in one run: a 512 MiB file (made once in the
// build tree) goes to a loopback fake that reads and hashes the body without
// keeping it. Each case reports the growth of the process's peak RSS over its RSS
// at the start of the case (the kernel's high-water mark, reset per case) in
// "rss_growth_MiB"; curl's cases report curl's own peak. The fakes run in this
// process and hold no body, so the growth is the client's.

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
#include <cstdlib>
#include <cstring>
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

// The kernel's high-water mark of this process's RSS, in KiB.
long statusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::strlen(field));
    }
    return 0;
}

// Starts a case: resets the high-water mark to the current RSS and returns it.
long startPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
    return statusKiB("VmRSS:");
}

double peakGrowthMiB(long start)
{
    return double(statusKiB("VmHWM:") - start) / 1024;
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
    // Sleeps until an event comes (the operation's own handlers set `done` inside
    // one): with a time limit instead, processEvents returns at once and the main
    // thread would spin beside the network thread it is measuring.
    while (!done.load())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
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
        done.notify_one();
    });
    // Blocks rather than spins, so the waiting thread takes no core from the
    // network thread on a loaded machine.
    done.wait(false);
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
    auto before = startPeak();
    for (auto _ : state)
        await(network::HttpClient::shared().upload(path, sink().baseURL() + "/sink"), state);
    state.counters["rss_growth_MiB"] = peakGrowthMiB(before);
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
    auto before = startPeak();
    for (auto _ : state) {
        network::MultipartFormData form;
        form.append(std::filesystem::path(path), "gif", "upload.bin", "application/octet-stream");
        await(network::HttpClient::shared().upload(form, sink().baseURL() + "/sink"), state);
    }
    state.counters["rss_growth_MiB"] = peakGrowthMiB(before);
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
    std::string failure;
    operation->didFinish().observeValues([&](const std::string&) { done = true; });
    operation->didFail().observeValues([&](const integration::ShareOperation::Reason& reason) {
        failure = reason ? reason->description() : "no reason";
        done = true;
    });
    operation->start();
    pumpUntil(done);
    if (!failure.empty())
        state.SkipWithError(("share failed: " + failure).c_str());
}

void BM_DropboxShareSession(benchmark::State& state)
{
    deploy();
    auto path = file();
    auto before = startPeak();
    for (auto _ : state) {
        auto operation = integration::DropboxShareOperation::make(path, integration::Folder::make(), integration::Credential("tok", std::nullopt, std::nullopt, std::nullopt));
        // The default threshold and chunk size: the file is above the threshold.
        share(operation, state);
    }
    state.counters["rss_growth_MiB"] = peakGrowthMiB(before);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(fileSize));
}

void BM_GoogleDriveShare(benchmark::State& state)
{
    deploy();
    auto path = file();
    auto before = startPeak();
    for (auto _ : state)
        share(integration::GoogleDriveShareOperation::make(path, integration::Folder::make(), integration::Credential("tok", std::nullopt, std::nullopt, std::nullopt)), state);
    state.counters["rss_growth_MiB"] = peakGrowthMiB(before);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(fileSize));
}

// curl sending the same bytes the way each operation does, to the same fakes.
void BM_CurlDropboxUpload(benchmark::State& state)
{
    deploy();
    auto path = file();
    long peak = 0;
    for (auto _ : state)
        peak = std::max(peak, run({ "curl", "-sS", "-f", "-o", "/dev/null", "-X", "POST", "-T", path, "-H", "Authorization: Bearer tok",
                                  "-H", "Content-Type: application/octet-stream", "-H", R"(Dropbox-API-Arg: {"path":"/upload.bin"})",
                                  fake<fakes::FakeDropbox>().baseURL() + "/2/files/upload" }));
    if (peak < 0)
        state.SkipWithError("curl failed");
    state.counters["curl_peak_MiB"] = double(peak) / 1024;
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(fileSize));
}

void BM_CurlGoogleDriveUpload(benchmark::State& state)
{
    deploy();
    auto path = file();
    long peak = 0;
    for (auto _ : state)
        peak = std::max(peak, run({ "curl", "-sS", "-f", "-o", "/dev/null", "-H", "Authorization: Bearer tok",
                                  "-F", R"(metadata={"name":"upload.bin","parents":["root"]};type=application/json)",
                                  "-F", "gif=@" + path + ";type=application/octet-stream",
                                  fake<fakes::FakeGoogleDrive>().baseURL() + "/upload/drive/v3/files?uploadType=multipart" }));
    if (peak < 0)
        state.SkipWithError("curl failed");
    state.counters["curl_peak_MiB"] = double(peak) / 1024;
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(fileSize));
}

}

BENCHMARK(BM_HttpClientUpload)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_CurlUpload)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_HttpClientMultipart)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_CurlMultipart)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_DropboxShareSession)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_CurlDropboxUpload)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_GoogleDriveShare)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_CurlGoogleDriveUpload)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

int main(int argc, char** argv)
{
    // Lives until the process ends: the shared HTTP client's network thread is ended
    // by its static destructor, after main.
    new QCoreApplication(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
