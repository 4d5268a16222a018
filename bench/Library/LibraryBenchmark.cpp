// The media center's launch over 5,000 stored items with 16 KiB thumbnails
// (`registerCenter()`: the rows fetched newest first and an item made of each),
// beside the store's own fetch of the same rows in the same order, in one run
// (target: at most 1.5×). The thumbnails stay unread: items read theirs on the
// first ask, and the fetch leaves lazy columns out.
//
// Rounds alternate which side goes first; the best round of each side is compared.

#include "Tavro/Media/Media.Center.Item.hpp"
#include "Tavro/Media/Media.Center.hpp"

#include "Persist/Model/DataStack.hpp"
#include "Persist/Model/Media.hpp"
#include "Platform/Store/DataStack.hpp"
#include "Platform/Store/Fetch.hpp"
#include "Platform/Store/MainContext.hpp"
#include "Vistrel/Recording/Recording.Session.Manager.hpp"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <time.h>

namespace {

constexpr int itemCount = 5000;

double milliseconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The calling thread's processor time: on a busy machine the wall time also holds
// the time the thread waited for a processor.
double threadMilliseconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct Times {
    double wall = 0;
    double processor = 0;
};

void fill(platform::store::DataStack& stack)
{
    platform::store::Blob thumbnail(16 * 1024, 0x5a);
    stack.performSynchronous([&](platform::store::Transaction& transaction) {
        for (int index = 0; index < itemCount; ++index) {
            auto media = transaction.create<persist::Media>();
            media->setDate(platform::store::Date(std::chrono::seconds(1'600'000'000 + index)));
            media->setExportURL("file:///library/Output/" + std::to_string(index) + ".gif");
            media->setDocumentURL("file:///library/Compositions/" + std::to_string(index) + ".tavro");
            media->setCodecRaw(std::string("apcn"));
            media->setDuration(2.0 + index % 7);
            media->setFileSize(std::int64_t(100000 + index));
            media->setImageData(thumbnail);
        }
    });
}

Times registration(const std::shared_ptr<vistrel::ScreenRecordingSessionManager>& manager, std::size_t& count)
{
    auto center = tavro::MediaCenter::make();
    auto start = std::chrono::steady_clock::now();
    double processor = threadMilliseconds();
    center->registerCenter(manager);
    Times times { milliseconds(start), threadMilliseconds() - processor };
    count = center->items().size();
    return times;
}

Times plainFetch(platform::store::DataStack& stack, std::size_t& count)
{
    auto start = std::chrono::steady_clock::now();
    double processor = threadMilliseconds();
    auto rows = stack.mainContext().fetchAll(
        platform::store::From<persist::Media>().orderBy(platform::store::OrderBy::descending("date")));
    Times times { milliseconds(start), threadMilliseconds() - processor };
    count = rows.size();
    return times;
}

}

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    char pattern[] = "/tmp/tavro-library-bench-XXXXXX";
    std::filesystem::path folder = ::mkdtemp(pattern);
    for (auto name : { "HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME" })
        ::setenv(name, (folder / name).c_str(), 1);
    QApplication application(argc, argv);
    int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;

    bool ready = false;
    persist::DataStack::setUp([&] { ready = true; });
    while (!ready)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    auto stack = platform::store::DataStack::defaultStack();
    fill(*stack);
    auto manager = vistrel::ScreenRecordingSessionManager::make();

    double bestCenter = 1e12, bestFetch = 1e12, bestCenterProcessor = 1e12, bestFetchProcessor = 1e12;
    std::size_t centerCount = 0, fetchCount = 0;
    for (int round = 0; round < rounds; ++round) {
        Times center, fetch;
        if (round % 2 == 0) {
            center = registration(manager, centerCount);
            fetch = plainFetch(*stack, fetchCount);
        } else {
            fetch = plainFetch(*stack, fetchCount);
            center = registration(manager, centerCount);
        }
        QCoreApplication::processEvents();
        std::printf("round %d: registerCenter %.1f ms, fetchAll %.1f ms (processor %.1f, %.1f ms)\n", round, center.wall, fetch.wall,
            center.processor, fetch.processor);
        bestCenter = std::min(bestCenter, center.wall);
        bestFetch = std::min(bestFetch, fetch.wall);
        bestCenterProcessor = std::min(bestCenterProcessor, center.processor);
        bestFetchProcessor = std::min(bestFetchProcessor, fetch.processor);
    }
    double ratio = bestCenter / bestFetch;
    std::printf("%zu items listed, %zu rows fetched\n", centerCount, fetchCount);
    std::printf("best: registerCenter %.1f ms, fetchAll %.1f ms, ratio %.2f (target at most 1.5): %s\n", bestCenter, bestFetch, ratio,
        ratio <= 1.5 ? "met" : "NOT met");
    std::printf("processor time: registerCenter %.1f ms, fetchAll %.1f ms, ratio %.2f\n", bestCenterProcessor, bestFetchProcessor,
        bestCenterProcessor / bestFetchProcessor);
    platform::store::DataStack::setDefaultStack(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return centerCount == std::size_t(itemCount) && fetchCount == std::size_t(itemCount) ? 0 : 1;
}
