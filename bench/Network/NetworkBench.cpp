// Upload throughput of the HTTP client and of the Dropbox and Google Drive share
// operations beside the curl CLI sending the same bytes to the same loopback fakes,
// in one run under the same load. A 512 MiB file (made once in the build tree, read
// once before the first round so that neither side pays for a cold page cache) goes
// to fakes that read and hash every body without keeping it.
//   plain:    HttpClient::upload of the file             beside `curl -T`
//   form:     HttpClient::upload of a one-file form      beside `curl -F`
//   dropbox:  DropboxShareOperation, upload session       beside `curl -T` to /2/files/upload
//             (start, 64 MiB appends, finish, shared link)
//   google:   GoogleDriveShareOperation, multipart upload beside `curl -F` of the same two parts
//             then the permission and the link
// Targets (dropbox, google): <= 1.5x curl's wall time, peak RSS growth <= 64 MiB.
// Five rounds; in each the sides of a case run back to back, ours first in even
// rounds and curl first in odd ones. Minimum and median are printed, with the
// load average before and after. Our side's memory is the growth of this process's
// peak RSS over its RSS at the start of the run (the kernel's high-water mark, reset
// before each run); curl's is its own peak. The fakes run in this process but hold no
// body, so the growth is the client's. Our time runs from the call to the answer;
// curl's from its spawn to its exit.

#include "Support/Measure.hpp"
#include "Support/Outputs.hpp"

#include "Integration/Fakes/FakeServices.hpp"

#include "Integration/Integration/Deployment.hpp"
#include "Integration/Operation/Share/DropboxShareOperation.hpp"
#include "Integration/Operation/Share/GoogleDriveShareOperation.hpp"
#include "Platform/Network/HttpClient.hpp"
#include "Platform/Network/MultipartFormData.hpp"

#include "Support/FakeHTTPServer.hpp"

#include <QCoreApplication>
#include <QEventLoop>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr std::uint64_t fileSize = 512ULL * 1024 * 1024;
constexpr int rounds = 5;
namespace network = platform::network;
using Clock = std::chrono::steady_clock;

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

void readWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> buffer(1 << 20);
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) { }
}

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

// Resets the kernel's high-water mark to the current RSS and returns it (KiB).
long startPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
    return statusKiB("VmRSS:");
}

double peakGrowthMiB(long start)
{
    return double(statusKiB("VmHWM:") - start) / 1024;
}

struct Run {
    double seconds = 0;
    double peakMiB = 0;
};

// curl's wall time from spawn to exit and its own peak RSS.
Run curl(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), { "curl", "-sS", "-f", "-o", "/dev/null" });
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    auto start = Clock::now();
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start curl");
    int status = 0;
    rusage usage {};
    while (wait4(pid, &status, 0, &usage) < 0) { }
    Run run { std::chrono::duration<double>(Clock::now() - start).count(), double(usage.ru_maxrss) / 1024 };
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("curl failed");
    return run;
}

// Our side: `body` runs until its upload has been answered; time and RSS growth.
Run ours(const std::function<void()>& body)
{
    auto before = startPeak();
    auto start = Clock::now();
    body();
    return { std::chrono::duration<double>(Clock::now() - start).count(), peakGrowthMiB(before) };
}

void await(const std::shared_ptr<network::DataRequest>& request)
{
    std::atomic<bool> done { false };
    bool failed = false;
    request->response([](std::function<void()> block) { block(); }, [&](const network::HttpResponse& response) {
        failed = response.error.has_value() || response.status != 200;
        done = true;
        done.notify_one();
    });
    // Blocks rather than spins, so the waiting thread takes no core from the
    // network thread on a loaded machine.
    done.wait(false);
    if (failed)
        throw std::runtime_error("upload failed");
}

void share(const std::shared_ptr<integration::ShareOperation>& operation)
{
    bool done = false;
    std::string failure;
    operation->didFinish().observeValues([&](const std::string&) { done = true; });
    operation->didFail().observeValues([&](const integration::ShareOperation::Reason& reason) {
        failure = reason ? reason->description() : "no reason";
        done = true;
    });
    operation->start();
    // Sleeps until an event comes (the operation's handlers set `done` inside one).
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    if (!failure.empty())
        throw std::runtime_error("share failed: " + failure);
}

// The body bytes a fake received since it was last cleared, on paths starting with `prefix`.
std::uint64_t received(const support::FakeHTTPServer& server, const std::string& prefix)
{
    std::uint64_t total = 0;
    for (const auto& request : server.requests())
        if (request.path.rfind(prefix, 0) == 0)
            total += request.bodySize;
    return total;
}

struct Side {
    std::vector<double> seconds;
    double peakMiB = 0;

    void add(const Run& run)
    {
        seconds.push_back(run.seconds);
        peakMiB = std::max(peakMiB, run.peakMiB);
    }
};

struct Case {
    const char* name;
    std::function<Run()> ours;
    std::function<Run()> curl;
    bool hasTarget;
    Side oursSide {};
    Side curlSide {};
};

void report(const Case& measured)
{
    const auto& o = measured.oursSide;
    const auto& c = measured.curlSide;
    double ratio = bench::median(o.seconds) / bench::median(c.seconds);
    double mib = double(fileSize) / (1024 * 1024);
    std::printf("%-8s ours min %.3f s median %.3f s (%.0f MiB/s) rss growth %.1f MiB | curl min %.3f s median %.3f s (%.0f MiB/s) peak %.1f MiB"
                " | ratio of medians %.2f, of minimums %.2f",
        measured.name, bench::minimum(o.seconds), bench::median(o.seconds), mib / bench::median(o.seconds), o.peakMiB,
        bench::minimum(c.seconds), bench::median(c.seconds), mib / bench::median(c.seconds), c.peakMiB, ratio,
        bench::minimum(o.seconds) / bench::minimum(c.seconds));
    if (measured.hasTarget)
        std::printf(" | time <= 1.5x: %s, rss growth <= 64 MiB: %s", ratio <= 1.5 ? "met" : "NOT met", o.peakMiB <= 64 ? "met" : "NOT met");
    std::printf("\n");
}

}

int main(int argc, char** argv)
{
    // Lives until the process ends: the shared HTTP client's network thread is ended
    // by its static destructor, after main.
    new QCoreApplication(argc, argv);
    const auto path = file();
    readWhole(path);

    support::FakeHTTPServer sink;
    sink.setBodyLimit(0);
    sink.route("POST", "/sink", support::reply(200, "{}"));
    fakes::FakeDropbox dropbox;
    dropbox.server.setBodyLimit(0);
    fakes::FakeGoogleDrive google;
    google.server.setBodyLimit(0);
    integration::Deployment deployment;
    deployment.dropbox = { { "dk", "ds" }, dropbox.baseURL(), dropbox.baseURL(), dropbox.baseURL(), dropbox.baseURL() };
    deployment.googleDrive = { { "gk", "gs" }, google.baseURL(), google.baseURL() };
    integration::Deployment::setCurrent(deployment);
    const auto credential = integration::Credential("tok", std::nullopt, std::nullopt, std::nullopt);

    // Each side checks that the whole file reached the fake.
    auto whole = [](support::FakeHTTPServer& server, const std::string& prefix, const std::function<Run()>& side) {
        server.clearRequests();
        auto run = side();
        if (received(server, prefix) < fileSize)
            throw std::runtime_error("the fake did not receive the whole file");
        return run;
    };
    std::vector<Case> cases {
        { "plain",
            [&] { return whole(sink, "/sink", [&] { return ours([&] { await(network::HttpClient::shared().upload(path, sink.baseURL() + "/sink")); }); }); },
            [&] { return whole(sink, "/sink", [&] { return curl({ "-T", path, "-X", "POST", sink.baseURL() + "/sink" }); }); }, false },
        { "form",
            [&] {
                return whole(sink, "/sink", [&] {
                    return ours([&] {
                        network::MultipartFormData form;
                        form.append(std::filesystem::path(path), "gif", "upload.bin", "application/octet-stream");
                        await(network::HttpClient::shared().upload(form, sink.baseURL() + "/sink"));
                    });
                });
            },
            [&] { return whole(sink, "/sink", [&] { return curl({ "-F", "gif=@" + path, sink.baseURL() + "/sink" }); }); }, false },
        { "dropbox",
            [&] {
                return whole(dropbox.server, "/2/files/upload", [&] {
                    // The default threshold and chunk size: the file is above the threshold.
                    return ours([&] { share(integration::DropboxShareOperation::make(path, integration::Folder::make(), credential)); });
                });
            },
            [&] {
                return whole(dropbox.server, "/2/files/upload", [&] {
                    return curl({ "-X", "POST", "-T", path, "-H", "Authorization: Bearer tok", "-H", "Content-Type: application/octet-stream",
                        "-H", R"(Dropbox-API-Arg: {"path":"/upload.bin"})", dropbox.baseURL() + "/2/files/upload" });
                });
            },
            true },
        { "google",
            [&] {
                return whole(google.server, "/upload/", [&] {
                    return ours([&] { share(integration::GoogleDriveShareOperation::make(path, integration::Folder::make(), credential)); });
                });
            },
            [&] {
                return whole(google.server, "/upload/", [&] {
                    return curl({ "-H", "Authorization: Bearer tok", "-F", R"(metadata={"name":"upload.bin","parents":["root"]};type=application/json)",
                        "-F", "gif=@" + path + ";type=application/octet-stream", google.baseURL() + "/upload/drive/v3/files?uploadType=multipart" });
                });
            },
            true },
    };

    std::printf("file %llu MiB, %d rounds, sides alternating\nload average before: %s\n", static_cast<unsigned long long>(fileSize >> 20), rounds,
        bench::loadAverage().c_str());
    std::fflush(stdout);
    try {
        for (int round = 0; round < rounds; ++round) {
            bool oursFirst = round % 2 == 0;
            for (auto& measured : cases) {
                for (int turn = 0; turn < 2; ++turn) {
                    if ((turn == 0) == oursFirst)
                        measured.oursSide.add(measured.ours());
                    else
                        measured.curlSide.add(measured.curl());
                }
            }
        }
    } catch (const std::exception& error) {
        std::printf("FAILED: %s\n", error.what());
        return 1;
    }
    std::printf("load average after: %s\n", bench::loadAverage().c_str());
    for (const auto& measured : cases)
        report(measured);
    return 0;
}
