#include "Tavro/UI/View/Library/Table/View.Library.Table.Model.hpp"

#include "Tavro/Command/Command.ImportMedia.hpp"
#include "Tavro/UI/View/LibraryFixture.hpp"
#include "Tavro/Sharing/Sharing.Center.hpp"

#include "Platform/Foundation/CollectionDiff.hpp"
#include "Platform/Foundation/DateFormatter.hpp"
#include "Platform/Foundation/MainQueue.hpp"
#include "Persist/Model/Sharing.hpp"
#include "Platform/Graphics/ColorSpace.hpp"
#include "Platform/Graphics/Image.hpp"
#include "Platform/UI/Pasteboard.hpp"
#include "Platform/UI/Workspace.hpp"
#include "Support/FakeFileManager.hpp"
#include "Support/PrivateBus.hpp"
#include "Support/RecordedWorkspace.hpp"
#include "Sturdel/Stored.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QLocale>
#include <QMimeData>
#include <QUrl>

#include <atomic>
#include <regex>
#include <thread>

namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using platform::foundation::CollectionDiff;
using platform::ui::Pasteboard;
using platform::ui::Workspace;
using tavro::AgoDateFormatter;
using tavro::BoundLibraryTableCellViewModel;
using tavro::BoundLibraryTableViewModel;
using tavro::FilesizeFormatter;
using tavro::LibraryTableCellViewModel;
using tavro::LibraryTableViewModel;
using tavro::MediaCenter;
using Item = tavro::MediaCenter::Item;
using Status = LibraryTableCellViewModel::Status;
using Behavior = LibraryTableCellViewModel::Behavior;

namespace fs = std::filesystem;

using LibraryModelTest = tavrotest::LibraryTest;
using LibraryTableViewModelTest = LibraryModelTest;
using LibraryTableCellViewModelTest = LibraryModelTest;

// Every content value the model sends, with whether it came on the main thread.
struct ContentRecorder {
    explicit ContentRecorder(const std::shared_ptr<LibraryTableViewModel>& model)
    {
        disposable = model->reactiveContent()->signal().observeValues([this](const LibraryTableViewModel::Content& content) {
            sent.push_back(content);
            onMain.push_back(platform::foundation::MainQueue::isMainThread());
        });
    }
    std::vector<LibraryTableViewModel::Content> sent;
    std::vector<bool> onMain;
    platform::reactive::DisposablePtr disposable;
};

// ---- The list ----

TEST_F(LibraryTableViewModelTest, FollowsTheCenterNewestFirstKeepingTheModelsOfItemsThatStay)
{
    auto items = fiveItems();
    auto model = makeModel();
    auto before = model->content();
    ASSERT_EQ(before.size(), 5u);
    EXPECT_EQ(model->numberOfRows(), 5);
    EXPECT_EQ(itemsOf(before), (std::vector { items[4], items[3], items[2], items[1], items[0] }));
    ContentRecorder recorder(model);

    // A new recording arrives on another thread.
    auto added = Item::make("new.gif", Item::Error::make(Item::Error::Kind::missingImage), center);
    std::thread([&] { center->add(added); }).join();
    ASSERT_TRUE(support::pumpUntil([&] { return !recorder.sent.empty(); }, 60s));
    ASSERT_EQ(recorder.sent.size(), 1u);
    EXPECT_TRUE(recorder.onMain[0]);
    auto afterAdd = model->content();
    auto rows = CollectionDiff::rows(before, afterAdd, [](auto& a, auto& b) { return a == b; }, std::hash<std::shared_ptr<LibraryTableCellViewModel>>());
    EXPECT_EQ(rows.inserted, std::vector<std::size_t> { 0 });
    EXPECT_TRUE(rows.deleted.empty());
    EXPECT_TRUE(rows.moves.empty());
    ASSERT_EQ(afterAdd.size(), 6u);
    for (std::size_t row = 0; row < 5; ++row)
        EXPECT_EQ(afterAdd[row + 1], before[row]) << "row " << row << " was made anew";

    // Removing the third item of the five stored ones.
    center->remove(items[2]);
    ASSERT_TRUE(support::pumpUntil([&] { return recorder.sent.size() == 2; }, 60s));
    auto afterRemove = model->content();
    rows = CollectionDiff::rows(afterAdd, afterRemove);
    EXPECT_EQ(rows.deleted, std::vector<std::size_t> { 3 });
    EXPECT_TRUE(rows.inserted.empty());
    EXPECT_TRUE(rows.moves.empty());
    std::vector<std::shared_ptr<LibraryTableCellViewModel>> expected { afterAdd[0], afterAdd[1], afterAdd[2], afterAdd[4], afterAdd[5] };
    EXPECT_EQ(afterRemove, expected);
}

TEST_F(LibraryTableViewModelTest, RemovingTheThirdOfFiveDeletesRowTwoOnly)
{
    auto items = fiveItems();
    auto model = makeModel();
    auto before = model->content();
    ContentRecorder recorder(model);
    center->remove(itemsOf(before)[2]);
    ASSERT_TRUE(support::pumpUntil([&] { return !recorder.sent.empty(); }, 60s));
    auto rows = CollectionDiff::rows(before, model->content());
    EXPECT_EQ(rows.deleted, std::vector<std::size_t> { 2 });
    EXPECT_TRUE(rows.inserted.empty());
    EXPECT_TRUE(rows.moves.empty());
}

TEST_F(LibraryTableViewModelTest, AnswersNoneForRowsOutsideTheList)
{
    auto model = makeModel();
    EXPECT_EQ(model->numberOfRows(), 0);
    EXPECT_FALSE(model->objectValue(0));
    fiveItems();
    auto filled = makeModel();
    for (int row : { -1, 5, 6 })
        EXPECT_FALSE(filled->objectValue(row)) << row;
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(filled->objectValue(row), filled->content()[static_cast<std::size_t>(row)]);
}

TEST_F(LibraryTableViewModelTest, DeletingRefusesASetWithARowOutsideTheList)
{
    fiveItems();
    auto model = makeModel();
    auto before = model->content();
    log.collector->clear();

    model->deleteRows({ 0, 7 });
    EXPECT_EQ(countLines("[ERROR] Failed to perform table delete action because some indices were not found in the data source."), 1u);
    EXPECT_EQ(center->items().size(), 5u);
    EXPECT_EQ(mediaCount(), 5);

    model->deleteRows({});
    EXPECT_EQ(center->items().size(), 5u);
    EXPECT_EQ(model->content(), before);
}

TEST_F(LibraryTableViewModelTest, DeletingRowsRemovesTheirItemsInOneCall)
{
    fiveItems();
    auto model = makeModel();
    auto before = itemsOf(model->content());
    std::vector<MediaCenter::Items> lists;
    auto observation = center->itemsSignal().observeValues([&](const MediaCenter::Items& items) { lists.push_back(items); });

    model->deleteRows({ 0, 2 });
    ASSERT_TRUE(support::pumpUntil([&] { return mediaCount() == 3 && model->numberOfRows() == 3; }, 60s));
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0], (MediaCenter::Items { before[1], before[3], before[4] }));
    for (auto name : { "5.gif", "3.gif" }) {
        EXPECT_TRUE(fs::exists(home() / ".local/share/Trash/files" / name)) << name;
        EXPECT_FALSE(fs::exists(output / name)) << name;
    }
}

TEST_F(LibraryTableViewModelTest, EveryReadAgreesWithTheLastContentSentWhileAnotherThreadAdds)
{
    auto model = makeModel();
    std::size_t reads = 0;
    bool agreed = true;
    std::size_t lastSize = 0;
    auto observation = model->reactiveContent()->signal().observeValues([&](const LibraryTableViewModel::Content& content) {
        agreed = agreed && platform::foundation::MainQueue::isMainThread() && model->numberOfRows() == static_cast<int>(content.size());
        for (int row = 0; row < static_cast<int>(content.size()); ++row)
            agreed = agreed && model->objectValue(row) == content[static_cast<std::size_t>(row)];
        agreed = agreed && !model->objectValue(static_cast<int>(content.size()));
        lastSize = content.size();
        ++reads;
    });
    constexpr int count = 1000;
    std::thread adder([&] {
        for (int index = 0; index < count; ++index)
            center->add(Item::make("clip " + std::to_string(index) + ".gif", Item::Error::make(Item::Error::Kind::missingImage), center));
    });
    EXPECT_TRUE(support::pumpUntil([&] { return lastSize == count; }, 60s));
    adder.join();
    EXPECT_TRUE(agreed);
    EXPECT_GT(reads, 0u);
    EXPECT_EQ(itemsOf(model->content()), center->items());
}

TEST_F(LibraryTableViewModelTest, MakingTheModelsReadsNoThumbnailAndNoLink)
{
    constexpr int count = 1000;
    stack().performSynchronous([&](platform::store::Transaction& transaction) {
        for (int index = 0; index < count; ++index) {
            auto media = transaction.create<persist::Media>();
            media->setDate(std::chrono::system_clock::time_point(std::chrono::seconds(index)));
            media->setExportURL(tavro::mediaFileURL(output / (std::to_string(index) + ".gif")));
        }
    });
    MediaCenter::Items items;
    for (auto& media : stack().mainContext().fetchAll(platform::store::From<persist::Media>()))
        items.push_back(Item::make(media, center));
    ASSERT_EQ(items.size(), static_cast<std::size_t>(count));
    center->add(items);
    auto model = makeModel();
    ASSERT_EQ(model->numberOfRows(), count);

    // Thumbnails and links stored only now: a model that had read them when it was made
    // would hold none.
    auto pixels = platform::graphics::Image::makeTransparent(8, 8, platform::graphics::ColorSpace::createDeviceRGB());
    stack().performSynchronous([&](platform::store::Transaction& transaction) {
        for (auto& media : transaction.fetchAll(platform::store::From<persist::Media>())) {
            media->setImage(pixels);
            auto link = transaction.create<persist::Sharing>();
            link->setString("serviceID", "Dropbox");
            link->setURL("https://www.dropbox.com/s/" + std::to_string(media->date().time_since_epoch().count()));
            link->setMedia(media);
        }
    });
    auto first = items.front()->model();
    ASSERT_TRUE(support::pumpUntil([&] { return first->sharings().size() == 1; }, 60s));
    int withImage = 0, withLink = 0;
    for (auto& cell : model->content()) {
        withImage += cell->image() != nullptr;
        auto sharings = cell->sharings();
        withLink += sharings.size() == 1 && sharings[0]->title() == "Open on Dropbox";
    }
    EXPECT_EQ(withImage, count);
    EXPECT_EQ(withLink, count);
}

// ---- Row actions ----

TEST_F(LibraryTableViewModelTest, RevealShowsTheExportsOfTheRowsInsideTheList)
{
    auto older = readyItem("older.gif", 1000);
    auto newer = readyItem("newer.gif", 2000);
    auto model = makeModel();
    model->reveal({ 1, 3 });
    auto shown = shownBeforeMarker();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], QStringList { uri(output / "older.gif") });
    EXPECT_TRUE(workspace->opened.empty());
}

TEST_F(LibraryTableViewModelTest, CopyOfRowsWithoutExportsEmptiesTheClipboard)
{
    center->add(Item::make("failed.gif", Item::Error::make(Item::Error::Kind::missingImage), center));
    auto model = makeModel();
    Pasteboard::general().setString("before");
    model->copy({ 0, 4 });
    EXPECT_TRUE(Pasteboard::general().fileURLs().isEmpty());
    EXPECT_EQ(Pasteboard::general().string(), "");
    auto const* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->hasFormat("text/uri-list"));
}

// A cell that notes each action it is given, with its own mark.
class NotingCell final : public LibraryTableCellViewModel {
public:
    static std::shared_ptr<NotingCell> make(int mark, std::vector<std::string>& notes)
    {
        Values values {
            sturdel::Stored<State>::make(State::ready()),
            sturdel::Stored<ImagePtr>::make(ImagePtr()),
            sturdel::Stored<std::optional<std::string>>::make(std::nullopt),
            sturdel::Stored<std::optional<double>>::make(std::nullopt),
            sturdel::Stored<Date>::make(Date()),
            sturdel::Stored<std::optional<double>>::make(std::nullopt),
            sturdel::Stored<std::optional<std::int64_t>>::make(std::nullopt),
            sturdel::Stored<std::optional<URL>>::make(std::nullopt),
            sturdel::Stored<std::optional<URL>>::make(std::nullopt),
            sturdel::Stored<Sharings>::make(Sharings()),
        };
        return std::shared_ptr<NotingCell>(new NotingCell(mark, notes, std::move(values)));
    }
    void edit() override { note("edit"); }
    void deleteItem() override { note("delete"); }
    void exportGIF() override { note("gif"); }
    void exportMP4() override { note("mp4"); }
    void exportMOV() override { note("mov"); }
    void dismiss() override { note("dismiss"); }

private:
    NotingCell(int mark, std::vector<std::string>& notes, Values values)
        : LibraryTableCellViewModel(std::move(values))
        , m_mark(mark)
        , m_notes(notes)
    {
    }
    void note(const std::string& action) { m_notes.push_back(action + " " + std::to_string(m_mark)); }
    int m_mark;
    std::vector<std::string>& m_notes;
};

TEST(LibraryTableViewModel, ActionsReachTheRowsInsideTheListInAscendingOrder)
{
    std::vector<std::string> notes;
    LibraryTableViewModel::Content cells;
    for (int mark = 0; mark < 4; ++mark)
        cells.push_back(NotingCell::make(mark, notes));
    auto model = LibraryTableViewModel::make(sturdel::Stored<LibraryTableViewModel::Content>::make(cells));
    LibraryTableViewModel::Rows const rows { 9, 2, -1, 0, 4, 3 };
    struct Case {
        void (LibraryTableViewModel::*action)(const LibraryTableViewModel::Rows&);
        std::string name;
    };
    for (auto& [action, name] : std::vector<Case> {
             { &LibraryTableViewModel::edit, "edit" },
             { &LibraryTableViewModel::deleteRows, "delete" },
             { &LibraryTableViewModel::exportGIF, "gif" },
             { &LibraryTableViewModel::exportMP4, "mp4" },
             { &LibraryTableViewModel::exportMOV, "mov" },
             { &LibraryTableViewModel::dismiss, "dismiss" },
         }) {
        notes.clear();
        ((*model).*action)(rows);
        EXPECT_EQ(notes, (std::vector<std::string> { name + " 0", name + " 2", name + " 3" }));
    }
    // The base rename only names the cell.
    cells[1]->rename("new.gif");
    EXPECT_EQ(cells[1]->filename(), "new.gif");
}

// ---- One item ----

TEST_F(LibraryTableCellViewModelTest, BehaviourFollowsTheReasonsOfAnErroredState)
{
    using Error = Item::Error;
    auto unreadable = std::make_exception_ptr(Error::cannotImport(std::make_exception_ptr(tavro::ImportMediaCommand::Error::cannotReadFile())));
    auto noPreview = std::make_exception_ptr(Error::cannotImport(std::make_exception_ptr(tavro::ImportMediaCommand::Error::cannotReadPreview())));
    auto other = std::make_exception_ptr(Error::make(Error::Kind::missingImage));
    struct Case {
        const char* name;
        LibraryTableCellViewModel::State state;
        std::optional<Behavior> behavior;
        Status status;
    };
    for (auto& [name, state, behavior, status] : std::vector<Case> {
             { "unreadable file alone", LibraryTableCellViewModel::State::errored({ unreadable }), Behavior::showError, Status::errored },
             { "unreadable file and another", LibraryTableCellViewModel::State::errored({ unreadable, other }), Behavior::reportError, Status::errored },
             { "unreadable preview", LibraryTableCellViewModel::State::errored({ noPreview }), Behavior::reportError, Status::errored },
             { "another", LibraryTableCellViewModel::State::errored({ other }), Behavior::reportError, Status::errored },
             { "ready", LibraryTableCellViewModel::State::ready(), std::nullopt, Status::ready },
             { "processing", LibraryTableCellViewModel::State::processing(), std::nullopt, Status::processing },
         }) {
        SCOPED_TRACE(name);
        EXPECT_EQ(state.behavior(), behavior);
        EXPECT_EQ(state.status(), status);
        EXPECT_TRUE(state == status);
    }

    // The item's own state converted, case for case.
    auto failed = Item::make("x.gif", Error::cannotImport(std::make_exception_ptr(tavro::ImportMediaCommand::Error::cannotReadFile())), center);
    auto cell = BoundLibraryTableCellViewModel::make(failed, center, sharingCenter);
    EXPECT_EQ(cell->state().status(), Status::errored);
    EXPECT_EQ(cell->state().behavior(), Behavior::showError);
    auto ready = BoundLibraryTableCellViewModel::make(readyItem("r.gif", 1), center, sharingCenter);
    EXPECT_TRUE(ready->state() == Status::ready);
    EXPECT_EQ(ready->state().behavior(), std::nullopt);
}

TEST_F(LibraryTableCellViewModelTest, AnItemNotStoredYetIsJustNowAndHasNothingToRevealOrCopy)
{
    // Still recording or failed before it was stored: no entity either way.
    auto item = Item::make("recording.gif", Item::Error::make(Item::Error::Kind::missingImage), center);
    auto cell = BoundLibraryTableCellViewModel::make(item, center, sharingCenter);
    EXPECT_EQ(cell->timestamp(), "Just now");
    EXPECT_FALSE(cell->exportURL());
    EXPECT_FALSE(cell->documentURL());
    Pasteboard::general().setString("before");
    cell->reveal();
    cell->copy();
    EXPECT_EQ(Pasteboard::general().string(), "before");
    EXPECT_TRUE(shownBeforeMarker().empty());
    EXPECT_TRUE(workspace->opened.empty());
}

TEST_F(LibraryTableCellViewModelTest, CopyPutsExactlyTheExportOnTheClipboard)
{
    auto cell = BoundLibraryTableCellViewModel::make(readyItem("clip one.gif", 1), center, sharingCenter);
    Pasteboard::general().setString("before");
    cell->copy();
    EXPECT_EQ(Pasteboard::general().fileURLs(), QList<QUrl> { QUrl::fromLocalFile(QString::fromStdString((output / "clip one.gif").string())) });
}

TEST_F(LibraryTableCellViewModelTest, RevealShowsTheExport)
{
    auto cell = BoundLibraryTableCellViewModel::make(readyItem("clip.gif", 1), center, sharingCenter);
    cell->reveal();
    auto shown = shownBeforeMarker();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], QStringList { uri(output / "clip.gif") });
}

TEST_F(LibraryTableCellViewModelTest, RenameMovesTheExportAndRefusesAPathOutsideTheFolder)
{
    auto item = readyItem("before.gif", 1);
    auto cell = BoundLibraryTableCellViewModel::make(item, center, sharingCenter);
    cell->rename("clip.gif");
    EXPECT_TRUE(fs::exists(output / "clip.gif"));
    EXPECT_FALSE(fs::exists(output / "before.gif"));
    EXPECT_EQ(cell->filename(), "clip.gif");
    // The row is written in the background; the main context sees it after the commit.
    EXPECT_TRUE(support::pumpUntil([&] { return cell->exportURL() == output / "clip.gif"; }, 60s));

    try {
        cell->rename("../x.gif");
        ADD_FAILURE() << "no error";
    } catch (const Item::Error& error) {
        EXPECT_EQ(error.kind(), Item::Error::Kind::cannotRename);
        ASSERT_TRUE(error.innerError());
        EXPECT_EQ(error.innerError()->kind(), Item::Error::Kind::invalidFilename);
    }
    EXPECT_TRUE(fs::exists(output / "clip.gif"));
    EXPECT_FALSE(fs::exists(root() / "x.gif"));
    EXPECT_EQ(cell->filename(), "clip.gif");
}

TEST_F(LibraryTableCellViewModelTest, ValuesFollowTheItemAndEqualityIsTheItems)
{
    auto item = readyItem("a.gif", 1);
    auto cell = BoundLibraryTableCellViewModel::make(item, center, sharingCenter);
    auto twin = BoundLibraryTableCellViewModel::make(item, center, sharingCenter);
    auto other = BoundLibraryTableCellViewModel::make(readyItem("a.gif", 1), center, sharingCenter);
    EXPECT_TRUE(*cell == *twin);
    EXPECT_FALSE(*cell == *other);

    std::vector<std::optional<double>> durations;
    auto observation = cell->reactiveDuration()->signal().observeValues([&](const std::optional<double>& value) { durations.push_back(value); });
    std::thread([&] {
        item->setDuration(7.5);
        item->setFileSize(1234);
        item->setFilename("b.gif");
    }).join();
    EXPECT_EQ(durations, (std::vector<std::optional<double>> { 7.5 }));
    EXPECT_EQ(cell->duration(), 7.5);
    EXPECT_EQ(cell->fileSize(), 1234);
    EXPECT_EQ(cell->filename(), "b.gif");
    EXPECT_EQ(cell->date(), std::chrono::system_clock::time_point(std::chrono::seconds(1)));
}

TEST_F(LibraryTableCellViewModelTest, ValuesFirstAskedForOnSeveralThreadsAtOnceAreOneSetThatFollowsTheItem)
{
    auto item = readyItem("a.gif", 1);
    auto cell = BoundLibraryTableCellViewModel::make(item, center, sharingCenter);
    constexpr int threads = 4;
    std::atomic<int> waiting { threads };
    std::vector<const void*> states(threads);
    std::vector<std::optional<std::string>> names(threads);
    std::vector<std::thread> readers;
    for (int index = 0; index < threads; ++index) {
        readers.emplace_back([&, index] {
            // All start together, so the first asks race.
            --waiting;
            while (waiting.load() > 0)
                std::this_thread::yield();
            states[static_cast<std::size_t>(index)] = cell->values().state.get();
            names[static_cast<std::size_t>(index)] = cell->filename();
        });
    }
    for (auto& reader : readers)
        reader.join();
    for (int index = 0; index < threads; ++index) {
        EXPECT_EQ(states[static_cast<std::size_t>(index)], states.front());
        EXPECT_EQ(names[static_cast<std::size_t>(index)], "a.gif");
    }
    ASSERT_NE(states.front(), nullptr);

    std::vector<Status> seen;
    auto observation = cell->reactiveState()->signal().observeValues([&](const LibraryTableCellViewModel::State& state) { seen.push_back(state.status()); });
    // The item sends its state once per assignment: failing assigns it more than once.
    item->fail(Item::Error::make(Item::Error::Kind::missingImage));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), Status::errored);
    EXPECT_EQ(cell->state().status(), Status::errored);
}

// ---- Texts ----

TEST(AgoDateFormatter, TellsTheAgeAndFromFiveDaysOnTheShortDate)
{
    auto const now = std::chrono::system_clock::time_point(std::chrono::hours(24 * 20000));
    auto const* previous = std::getenv("LC_ALL");
    std::string saved = previous ? previous : "";
    ::setenv("LC_ALL", "en_US.UTF-8", 1);
    AgoDateFormatter formatter([now] { return now; });
    auto shortDate = platform::foundation::DateFormatter::make(platform::foundation::DateFormatter::Style::shortStyle,
        platform::foundation::DateFormatter::Style::none);
    shortDate->setLocaleIdentifier("en_US");
    if (previous)
        ::setenv("LC_ALL", saved.c_str(), 1);
    else
        ::unsetenv("LC_ALL");

    using seconds = std::chrono::duration<double>;
    auto ago = [&](double value) { return formatter.string(now - std::chrono::duration_cast<std::chrono::system_clock::duration>(seconds(value))); };
    struct Case {
        double seconds;
        std::string text;
    };
    for (auto& [age, text] : std::vector<Case> {
             { 14.9, "Just now" },
             { 15, "Moments ago" },
             { 60, "Minute ago" },
             { 90, "1m ago" },
             { 59 * 60, "59m ago" },
             { 23.9 * 3600, "23h ago" },
             { 4.9 * 86400, "4d ago" },
             { -10, "Just now" },
         })
        EXPECT_EQ(ago(age), text) << age;
    auto fiveDays = now - std::chrono::hours(24 * 5);
    EXPECT_EQ(formatter.string(fiveDays), shortDate->string(fiveDays));
    EXPECT_TRUE(std::regex_match(formatter.string(fiveDays), std::regex(R"(\d{1,2}/\d{1,2}/\d{2})"))) << formatter.string(fiveDays);
}

TEST(FilesizeFormatter, WholeKilobytesThenMegabytesWithOneDecimal)
{
    auto const previous = QLocale();
    QLocale::setDefault(QLocale("en_US"));
    struct Case {
        std::int64_t bytes;
        std::string text;
    };
    for (auto& [bytes, text] : std::vector<Case> {
             { 0, "" },
             { 1, "1 KB" },
             { 1499, "1 KB" },
             { 1500, "2 KB" },
             { 999'499, "999 KB" },
             { 999'500, "1.0 MB" },
             { 1'234'567, "1.2 MB" },
             { 12'345'678'901, "12,345.7 MB" },
         })
        EXPECT_EQ(FilesizeFormatter::string(bytes), text) << bytes;
    QLocale::setDefault(previous);
}

}}
