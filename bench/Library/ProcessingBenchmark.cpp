// A finished recording processed into a stored library item, up to the start of its
// first export: a 10 s 1920×1080 60 fps ProRes 422 movie in the application's
// temporary folder, as a recording leaves it, beside `cp` of the same movie into the
// compositions folder followed by `fsync` of the copy (what keeping a recording
// safe costs at least), in one run. Target: processing at most 1.2× that.
//
// Rounds alternate which side goes first; the best round of each side is compared.

#include "Tavro/Accessory/Accessory.Resources.hpp"
#include "Tavro/Application/Preferences.hpp"
#include "Tavro/Media/Media.Center.Item.hpp"
#include "Tavro/Media/Media.Center.hpp"
#include "Tavro/Tavro/Tavro.Document.hpp"

#include "Internal/Extension/Image.hpp"
#include "Internal/Preferences.hpp"
#include "Media/Provider/Provider.hpp"
#include "Persist/Model/DataStack.hpp"
#include "Platform/Foundation/DocumentBase.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/Graphics/ImageRep.hpp"
#include "Platform/Store/DataStack.hpp"
#include "Shared/AppURL.hpp"

#include <QApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;
using Item = tavro::MediaCenter::Item;

namespace {

// A recording that has ended: it starts providing when asked and finishes on `finish()`.
class Recording final : public media::URLProvider {
public:
    static std::shared_ptr<Recording> make(fs::path url)
    {
        std::shared_ptr<Recording> provider(new Recording(std::move(url)));
        provider->initialize();
        std::weak_ptr<Recording> weak = provider;
        provider->mediator()->start = [weak] {
            if (auto self = weak.lock()) {
                self->mediator()->state(State::providing, nullptr);
                self->started = true;
            }
        };
        provider->mediator()->cancel = [weak] {
            if (auto self = weak.lock())
                self->mediator()->state(State::cancelled, nullptr);
        };
        return provider;
    }

    std::string typeName() const override { return "Recording"; }
    void finish() { mediator()->state(State::finished, nullptr); }

    std::atomic<bool> started { false };

private:
    explicit Recording(fs::path url) : URLProvider(std::move(url), Mediator::make()) { }
};

int run(std::vector<std::string> arguments)
{
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

template<typename Condition>
bool pumpUntil(Condition condition, std::chrono::seconds bound)
{
    auto const deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

double milliseconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Writes the movie as the recording's writer leaves it: the writer starts the disk
// writes every 8 MiB and once more at the end, and over a 10 s recording (15 MB/s)
// the disk has long finished all but the last of them; only those, up to 8 MiB and
// the index, are still on their way when the package flushes the movie it links.
void leaveAsARecording(const fs::path& source, const fs::path& movie)
{
    fs::remove(movie);
    const int from = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    const int to = ::open(movie.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (from < 0 || to < 0)
        throw std::runtime_error("cannot place the recording");
    std::vector<char> chunk(std::size_t(1) << 20);
    std::int64_t written = 0;
    std::int64_t started = 0;
    for (;;) {
        const auto count = ::read(from, chunk.data(), chunk.size());
        if (count < 0)
            throw std::runtime_error("cannot read the source movie");
        if (count == 0)
            break;
        if (::write(to, chunk.data(), std::size_t(count)) != count)
            throw std::runtime_error("cannot write the recording");
        written += count;
        if (written - started >= (std::int64_t(8) << 20)) {
            ::sync_file_range(to, 0, 0, SYNC_FILE_RANGE_WRITE);
            started = written;
        }
    }
    ::sync_file_range(to, 0, started, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
    ::sync_file_range(to, started, 0, SYNC_FILE_RANGE_WRITE);
    ::close(from);
    ::close(to);
}

// From the recording's end to its first export's start; -1 when it never gets there.
double processing(const std::shared_ptr<tavro::MediaCenter>& center, const fs::path& source, int round)
{
    auto movie = shared::AppURL::temporary() / ("Recording " + std::to_string(round) + ".mov");
    fs::create_directories(movie.parent_path());
    leaveAsARecording(source, movie);
    auto provider = Recording::make(movie);
    auto pixels = platform::graphics::Image::makeTransparent(256, 256, platform::graphics::ColorSpace::createDeviceRGB());
    auto thumbnail = internal::NSImage::make({ platform::graphics::ImageRep::withImage(pixels) });
    auto item = Item::make(std::nullopt, thumbnail, provider, center);
    center->add(item);
    if (!pumpUntil([&] { return provider->started.load(); }, std::chrono::seconds(30)))
        return -1;

    auto start = std::chrono::steady_clock::now();
    provider->finish();
    bool exporting = pumpUntil([&] { return item->state() == Item::Status::exporting || item->state() == Item::Status::errored; },
        std::chrono::seconds(300));
    double time = milliseconds(start);
    if (!exporting || item->state() != Item::Status::exporting) {
        std::fprintf(stderr, "round %d: %s\n", round, item->state().description().c_str());
        return -1;
    }
    // The export is cancelled and the package, the row and any file go with the item.
    auto package = item->documentURL();
    center->remove(item);
    pumpUntil([&] { return !package || !fs::exists(*package); }, std::chrono::seconds(30));
    return time;
}

// `cp` of the movie, then `fsync` of the copy, until the disk holds it.
double copying(const fs::path& source)
{
    auto target = shared::AppURL::composition() / "copy.mov";
    fs::create_directories(target.parent_path());
    auto start = std::chrono::steady_clock::now();
    int status = run({ "cp", source.string(), target.string() });
    bool synced = false;
    if (status == 0) {
        const int file = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
        synced = file >= 0 && ::fsync(file) == 0;
        if (file >= 0)
            ::close(file);
    }
    double time = milliseconds(start);
    fs::remove(target);
    return status == 0 && synced ? time : -1;
}

dev_t device(const fs::path& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_dev : 0;
}

}

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    char pattern[] = "/tmp/tavro-processing-bench-XXXXXX";
    fs::path folder = ::mkdtemp(pattern);
    for (auto name : { "HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME" }) {
        ::setenv(name, (folder / name).c_str(), 1);
        fs::create_directories(folder / name);
    }
    QApplication application(argc, argv);
    int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

    auto source = folder / "source.mov";
    if (run({ "ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=60:duration=10", "-c:v", "prores_ks",
            "-profile:v", "2", "-pix_fmt", "yuv422p10le", source.string() })
        != 0) {
        std::fprintf(stderr, "cannot make the movie\n");
        return 1;
    }

    tavro::registerResources();
    internal::Preferences::setShared(
        internal::Preferences::make(platform::foundation::UserDefaults::make((folder / "XDG_CONFIG_HOME/defaults.plist").string())));
    fs::create_directories(folder / "Output");
    tavro::Preferences::general().outputDirectoryPath->set((folder / "Output").string());
    auto controller = tavro::makeDocumentController();
    platform::foundation::DocumentController::setShared(controller);
    bool ready = false;
    persist::DataStack::setUp([&] { ready = true; });
    pumpUntil([&] { return ready; }, std::chrono::seconds(30));
    auto center = tavro::MediaCenter::make();

    fs::create_directories(shared::AppURL::temporary());
    fs::create_directories(shared::AppURL::composition());
    bool const linked = device(shared::AppURL::temporary()) == device(shared::AppURL::composition());
    double const target = 1.2;

    double bestProcessing = 1e12, bestCopy = 1e12;
    bool failed = false;
    for (int round = 0; round < rounds; ++round) {
        double processed = 0, copied = 0;
        if (round % 2 == 0) {
            processed = processing(center, source, round);
            copied = copying(source);
        } else {
            copied = copying(source);
            processed = processing(center, source, round);
        }
        failed = failed || processed < 0 || copied < 0;
        std::printf("round %d: processing %.1f ms, cp + fsync %.1f ms\n", round, processed, copied);
        if (processed >= 0)
            bestProcessing = std::min(bestProcessing, processed);
        if (copied >= 0)
            bestCopy = std::min(bestCopy, copied);
    }
    double ratio = bestProcessing / bestCopy;
    std::printf("movie %.0f MB, %s\n", double(fs::file_size(source)) / 1e6, linked ? "linked (one file system)" : "copied (two file systems)");
    std::printf("best: processing %.1f ms, cp + fsync %.1f ms, ratio %.2f (target at most %.1f): %s\n", bestProcessing, bestCopy, ratio, target,
        ratio <= target ? "met" : "NOT met");

    for (auto& document : controller->documents())
        controller->removeDocument(document);
    platform::foundation::DocumentController::setShared(nullptr);
    platform::store::DataStack::setDefaultStack(nullptr);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return failed ? 1 : 0;
}
