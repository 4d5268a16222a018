// The library table over a real store of 10,000 items with 16 KiB thumbnails, beside a
// plain QListView over a QStandardItemModel filled with the same rows' file names by one
// plain SQLite SELECT, in one run. Each side runs in a child process of its own (the
// store filled once beforehand), so that its resident-memory growth is its own:
//   first paint  from the media center's registration (or the SELECT) through the table
//                model and the visible cells to the window's first full paint, 400 × 600;
//   scroll       to row 5,000 and to the end, each followed by a full paint;
//   scroll step  the mean of 60 steps of three rows down from the top (a wheel's step),
//                each followed by a full paint.
// Targets: the first paint and the scroll step each at most 2× the list's; thumbnails read
// for the painted rows only. Rounds alternate which side goes first; the best round of
// each side counts.

#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/Media/Media.Center.Item.hpp"
#include "Tavro/Media/Media.Center.hpp"
#include "Tavro/Sharing/Sharing.Center.hpp"
#include "Tavro/UI/View/Library/Table/View.Library.Table.Model.hpp"
#include "Tavro/UI/View/Library/Table/View.Library.Table.hpp"

#include "Persist/Model/AppURL.hpp"
#include "Persist/Model/DataStack.hpp"
#include "Persist/Model/Media.hpp"
#include "Platform/Foundation/SerialQueue.hpp"
#include "Platform/Store/DataStack.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Platform/UI/Window.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/Measure.hpp"
#include "Vistrel/Recording/Recording.Session.Manager.hpp"

#include <malloc.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QListView>
#include <QStandardItemModel>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace {

constexpr int itemCount = 10'000;
constexpr int middleRow = 5'000;
constexpr int scrollSteps = 60;
constexpr int rowsPerStep = 3;

double milliseconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Resident memory of this process in KiB.
long residentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// A 64 × 64 picture of noise as PNG, about 16 KiB: noise does not compress.
platform::store::Blob noiseThumbnail()
{
    QImage picture(64, 64, QImage::Format_ARGB32);
    std::mt19937 noise(7);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, static_cast<QRgb>(noise()));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return platform::store::Blob(bytes.begin(), bytes.end());
}

void setUpStore()
{
    bool ready = false;
    persist::DataStack::setUp([&] { ready = true; });
    while (!ready)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
}

void fill()
{
    auto thumbnail = noiseThumbnail();
    auto now = std::chrono::system_clock::now();
    platform::store::DataStack::defaultStack()->performSynchronous([&](platform::store::Transaction& transaction) {
        for (int row = 0; row < itemCount; ++row) {
            auto media = transaction.create<persist::Media>();
            media->setDate(now - std::chrono::hours(row));
            media->setExportURL("file:///library/Output/" + std::to_string(itemCount - row) + ".gif");
            media->setDuration(2.0 + row % 7);
            media->setFileSize(std::int64_t(100000 + row));
            media->setImageData(thumbnail);
        }
    });
}

// Bytes the heap holds in use now.
std::size_t heapInUse()
{
    return mallinfo2().uordblks;
}

struct Figures {
    double firstPaint = 0;
    // Parts of the table's first paint: the media center's registration, and the table
    // model with the heap it holds per row.
    double registration = 0;
    double model = 0;
    long modelBytesPerRow = 0;
    double scroll = 0;
    double scrollStep = 0;
    long growthKiB = 0;
    int rows = 0;
    int readsAtFirstPaint = 0;
    int readsWhileScrolling = 0;
    int paintedRows = 0;
};

void report(const Figures& figures)
{
    std::printf("first=%.3f scroll=%.3f step=%.3f growth=%ld rows=%d reads=%d scrollreads=%d painted=%d registration=%.3f model=%.3f rowbytes=%ld\n",
        figures.firstPaint, figures.scroll, figures.scrollStep, figures.growthKiB, figures.rows, figures.readsAtFirstPaint, figures.readsWhileScrolling,
        figures.paintedRows, figures.registration, figures.model, figures.modelBytesPerRow);
}

// Our side: registration, the table's model and controller, the window painted.
int runTable()
{
    setUpStore();
    std::atomic<int> reads { 0 };
    tavro::registerStoryboards();
    auto manager = vistrel::ScreenRecordingSessionManager::make();
    auto sharing = tavro::SharingCenter::make();
    Figures figures;
    long before = residentKiB();
    auto start = std::chrono::steady_clock::now();
    auto center = tavro::MediaCenter::make(
        { .storeWrite = nullptr, .rename = nullptr, .imageLoad = [&](const platform::store::ObjectID&) { ++reads; }, .tasks = {} });
    center->registerCenter(manager);
    figures.registration = milliseconds(start);
    auto controller = platform::ui::Storyboard::named("library")->instantiateControllerAs<tavro::LibraryTableViewController>("LibraryTableViewController");
    controller->view();
    auto modelStart = std::chrono::steady_clock::now();
    auto heapBefore = heapInUse();
    auto model = tavro::BoundLibraryTableViewModel::make(center, sharing);
    figures.model = milliseconds(modelStart);
    figures.modelBytesPerRow = (static_cast<long>(heapInUse()) - static_cast<long>(heapBefore)) / itemCount;
    controller->setModel(model);
    auto window = platform::ui::Window::make(QRect(0, 0, 400, 600), platform::ui::styleMask::titled);
    window->setContentViewController(controller);
    window->orderFront(nullptr);
    QApplication::processEvents();
    auto painted = window->grab();
    figures.firstPaint = milliseconds(start);
    figures.readsAtFirstPaint = reads.exchange(0);
    auto* table = controller->tableView();
    for (int row = 0; row < table->numberOfRows(); ++row)
        figures.paintedRows += table->rowView(row, false) != nullptr;

    start = std::chrono::steady_clock::now();
    for (int step = 1; step <= scrollSteps; ++step) {
        table->scroll(QPoint(0, step * rowsPerStep * table->rowHeight()));
        QApplication::processEvents();
        painted = window->grab();
    }
    figures.scrollStep = milliseconds(start) / scrollSteps;

    start = std::chrono::steady_clock::now();
    table->scroll(QPoint(0, middleRow * table->rowHeight()));
    QApplication::processEvents();
    painted = window->grab();
    table->scroll(QPoint(0, table->intrinsicContentHeight()));
    QApplication::processEvents();
    painted = window->grab();
    figures.scroll = milliseconds(start);
    center->queue()->sync([] { });
    figures.readsWhileScrolling = reads.exchange(0);
    figures.growthKiB = residentKiB() - before;
    figures.rows = table->numberOfRows();
    report(figures);
    return figures.rows == itemCount ? 0 : 1;
}

// The reference: one plain SELECT of the names into a standard model under a list view.
int runList()
{
    Figures figures;
    long before = residentKiB();
    auto start = std::chrono::steady_clock::now();
    sqlite3* database = nullptr;
    if (sqlite3_open_v2(persist::AppURL::store().c_str(), &database, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return 1;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(database, "SELECT \"exportURL\" FROM \"Media\" ORDER BY \"date\" DESC", -1, &statement, nullptr) != SQLITE_OK)
        return 1;
    QStandardItemModel model;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        auto const* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        QString url = text ? QString::fromUtf8(text) : QString();
        model.appendRow(new QStandardItem(url.mid(url.lastIndexOf(QLatin1Char('/')) + 1)));
    }
    sqlite3_finalize(statement);
    sqlite3_close(database);
    QListView view;
    view.setModel(&model);
    view.setGeometry(0, 0, 400, 600);
    view.show();
    QApplication::processEvents();
    auto painted = view.grab();
    figures.firstPaint = milliseconds(start);

    start = std::chrono::steady_clock::now();
    for (int step = 1; step <= scrollSteps; ++step) {
        view.scrollTo(model.index(step * rowsPerStep, 0), QAbstractItemView::PositionAtTop);
        QApplication::processEvents();
        painted = view.grab();
    }
    figures.scrollStep = milliseconds(start) / scrollSteps;

    start = std::chrono::steady_clock::now();
    view.scrollTo(model.index(middleRow, 0), QAbstractItemView::PositionAtTop);
    QApplication::processEvents();
    painted = view.grab();
    view.scrollToBottom();
    QApplication::processEvents();
    painted = view.grab();
    figures.scroll = milliseconds(start);
    figures.growthKiB = residentKiB() - before;
    figures.rows = model.rowCount();
    report(figures);
    return figures.rows == itemCount ? 0 : 1;
}

bool parse(const std::string& output, Figures& figures)
{
    auto line = output.rfind("first=");
    if (line == std::string::npos)
        return false;
    return std::sscanf(output.c_str() + line, "first=%lf scroll=%lf step=%lf growth=%ld rows=%d reads=%d scrollreads=%d painted=%d registration=%lf model=%lf rowbytes=%ld",
               &figures.firstPaint, &figures.scroll, &figures.scrollStep, &figures.growthKiB, &figures.rows, &figures.readsAtFirstPaint, &figures.readsWhileScrolling,
               &figures.paintedRows, &figures.registration, &figures.model, &figures.modelBytesPerRow)
        == 11;
}

}

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "table" || mode == "list") {
        QApplication application(argc, argv);
        return mode == "table" ? runTable() : runList();
    }

    char pattern[] = "/tmp/tavro-library-table-bench-XXXXXX";
    std::filesystem::path folder = ::mkdtemp(pattern);
    for (auto name : { "HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME" })
        ::setenv(name, (folder / name).c_str(), 1);
    int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    {
        QApplication application(argc, argv);
        setUpStore();
        fill();
        platform::store::DataStack::setDefaultStack(nullptr);
    }

    auto self = bench::ownPath();
    Figures bestTable, bestList;
    bestTable.firstPaint = bestList.firstPaint = bestTable.scroll = bestList.scroll = 1e12;
    double bestTableStep = 1e12, bestListStep = 1e12;
    bool failed = false;
    for (int round = 0; round < rounds && !failed; ++round) {
        Figures figures[2];
        for (int turn = 0; turn < 2; ++turn) {
            bool table = (turn == 0) == (round % 2 == 0);
            auto run = bench::runChild({ self, table ? "table" : "list" }, bench::Capture::standardOutput);
            Figures& side = figures[table ? 0 : 1];
            if (!run.succeeded || !parse(run.output, side)) {
                std::printf("round %d: the %s side failed: %s\n", round, table ? "table" : "list", run.output.c_str());
                failed = true;
                break;
            }
        }
        if (failed)
            break;
        auto& table = figures[0];
        auto& list = figures[1];
        std::printf("round %d: first paint %.1f ms vs %.1f ms, scroll step %.2f ms vs %.2f ms, scroll %.1f ms vs %.1f ms, resident growth %ld KiB vs %ld KiB, "
                    "thumbnails read %d (%d rows painted) then %d while scrolling; of the table's first paint: registration %.1f ms, "
                    "table model %.1f ms holding %ld bytes per row\n",
            round, table.firstPaint, list.firstPaint, table.scrollStep, list.scrollStep, table.scroll, list.scroll, table.growthKiB, list.growthKiB, table.readsAtFirstPaint,
            table.paintedRows, table.readsWhileScrolling, table.registration, table.model, table.modelBytesPerRow);
        if (table.firstPaint < bestTable.firstPaint)
            bestTable = table;
        if (list.firstPaint < bestList.firstPaint)
            bestList = list;
        bestTableStep = std::min(bestTableStep, table.scrollStep);
        bestListStep = std::min(bestListStep, list.scrollStep);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    if (failed)
        return 1;
    double ratio = bestTable.firstPaint / bestList.firstPaint;
    std::printf("load %s\n", bench::loadAverage().c_str());
    std::printf("best first paint: library table %.1f ms, QListView %.1f ms, ratio %.2f (target at most 2): %s\n", bestTable.firstPaint,
        bestList.firstPaint, ratio, ratio <= 2 ? "met" : "NOT met");
    double stepRatio = bestTableStep / bestListStep;
    std::printf("best scroll step of %d rows: library table %.2f ms, QListView %.2f ms, ratio %.2f (target at most 2): %s\n", rowsPerStep,
        bestTableStep, bestListStep, stepRatio, stepRatio <= 2 ? "met" : "NOT met");
    std::printf("scroll to row %d and to the end (those rounds): library table %.1f ms, QListView %.1f ms\n", middleRow, bestTable.scroll,
        bestList.scroll);
    std::printf("resident growth (those rounds): library table %ld KiB, QListView %ld KiB\n", bestTable.growthKiB, bestList.growthKiB);
    bool painted = bestTable.readsAtFirstPaint <= bestTable.paintedRows;
    std::printf("thumbnails read at the first paint: %d for %d rows painted: %s\n", bestTable.readsAtFirstPaint, bestTable.paintedRows,
        painted ? "painted rows only" : "MORE than the painted rows");
    return painted ? 0 : 1;
}
