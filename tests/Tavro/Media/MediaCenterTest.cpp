#include "Tavro/Media/MediaCenterFixture.hpp"

#include "Internal/Task.Progression.hpp"
#include "Platform/Foundation/Trash.hpp"
#include "Shared/AppURL.hpp"

#include "Vistrel/Recording/Recording.Session.Manager.hpp"

#include <mutex>
#include <regex>
#include <thread>

namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using tavro::MediaCenter;
using Item = tavro::MediaCenter::Item;
using Status = Item::Status;
using tavrotest::DrivenProvider;
using tavrotest::ManualMediaTask;

using MediaCenterList = tavrotest::MediaCenterTest;
using MediaCenterRemoval = tavrotest::MediaCenterTest;
using MediaCenterRegistration = tavrotest::MediaCenterTest;
using MediaItemState = tavrotest::MediaCenterTest;

std::shared_ptr<Item> failedItem(const std::shared_ptr<MediaCenter>& center, std::string name)
{
    return Item::make(std::move(name), Item::Error::make(Item::Error::Kind::missingImage), center);
}

// Every list the center sends.
struct ItemsRecorder {
    explicit ItemsRecorder(const std::shared_ptr<MediaCenter>& center)
    {
        disposable = center->itemsSignal().observeValues([this](const MediaCenter::Items& items) {
            std::lock_guard guard(mutex);
            lists.push_back(items);
        });
    }
    std::vector<MediaCenter::Items> sent()
    {
        std::lock_guard guard(mutex);
        return lists;
    }
    std::mutex mutex;
    std::vector<MediaCenter::Items> lists;
    platform::reactive::DisposablePtr disposable;
};

TEST_F(MediaCenterList, AddsNewItemsToTheFrontOnceAndRemovesOnlyListedOnes)
{
    auto a = failedItem(center, "a.gif");
    auto b = failedItem(center, "b.gif");
    auto c = failedItem(center, "c.gif");
    center->add(c);
    ItemsRecorder recorder(center);

    center->add({ a, b });
    EXPECT_EQ(center->items(), (MediaCenter::Items { b, a, c }));
    ASSERT_EQ(recorder.sent().size(), 1u);
    EXPECT_EQ(recorder.sent()[0], (MediaCenter::Items { b, a, c }));

    center->add(a);
    EXPECT_EQ(recorder.sent().size(), 1u);

    auto unlisted = failedItem(center, "x.gif");
    log.collector->clear();
    center->remove(unlisted);
    EXPECT_EQ(recorder.sent().size(), 1u);
    EXPECT_EQ(countLines("Removed "), 0u);

    center->remove(a);
    ASSERT_EQ(recorder.sent().size(), 2u);
    EXPECT_EQ(recorder.sent()[1], (MediaCenter::Items { b, c }));
    EXPECT_EQ(countLines("[INFO] Removed 1 media item(s)."), 1u);
}

TEST_F(MediaCenterList, DefaultNamesAreTheCreationTimeAndNeverRepeat)
{
    auto first = center->makeDefaultFilename();
    auto second = center->makeDefaultFilename();
    std::regex pattern(R"(^\d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d( \d+)?\.gif$)");
    EXPECT_TRUE(std::regex_match(first, pattern)) << first;
    EXPECT_TRUE(std::regex_match(second, pattern)) << second;
    EXPECT_NE(first, second);
    // Made in one second, the second name carries " 2".
    if (first.substr(0, 19) == second.substr(0, 19)) {
        EXPECT_EQ(second, first.substr(0, 19) + " 2.gif");
    }

    // A listed item's name is never handed out.
    auto center2 = MediaCenter::make();
    auto stem = center2->makeDefaultFilename().substr(0, 19);
    center2->add(failedItem(center2, stem + " 2.gif"));
    auto next = center2->makeDefaultFilename();
    if (next.substr(0, 19) == stem) {
        EXPECT_EQ(next, stem + " 3.gif");
    }
}

TEST_F(MediaCenterRemoval, ARemovedReadyItemTrashesItsExportAndDeletesItsPackageAndRow)
{
    auto output = root() / "Output";
    auto gif = output / "clip.gif";
    write(gif, "GIF89a");
    auto package = shared::AppURL::composition() / "clip.tavro";
    write(package / "Composition.plist", "<plist/>");
    auto model = storeMedia(1000, gif, package, 6);
    auto item = Item::make(model, center);
    center->add(item);
    ItemsRecorder recorder(center);
    log.collector->clear();

    center->remove(item);
    ASSERT_TRUE(support::pumpUntil([&] { return mediaCount() == 0; }, 60s));

    auto trashed = home() / ".local/share/Trash/files/clip.gif";
    EXPECT_TRUE(std::filesystem::exists(trashed));
    EXPECT_FALSE(std::filesystem::exists(gif));
    std::ifstream info(home() / ".local/share/Trash/info/clip.gif.trashinfo");
    std::string infoText((std::istreambuf_iterator<char>(info)), {});
    EXPECT_NE(infoText.find("Path=" + gif.string()), std::string::npos) << infoText;
    EXPECT_FALSE(std::filesystem::exists(package));
    EXPECT_EQ(countLines("Removed 1 media item(s)."), 1u);
    EXPECT_EQ(countLines("[ERROR]"), 0u);
    ASSERT_EQ(recorder.sent().size(), 1u);
    EXPECT_TRUE(recorder.sent()[0].empty());
}

TEST_F(MediaCenterRemoval, AMissingExportIsSkippedSilentlyAndAStrangePackageIsLeftAlone)
{
    auto package = shared::AppURL::composition() / "gone.tavro";
    write(package / "Composition.plist");
    auto first = Item::make(storeMedia(1, root() / "Output/deleted.gif", package), center);
    // A damaged row naming the home folder: nothing of it is deleted.
    write(home() / "keep.txt");
    auto second = Item::make(storeMedia(2, root() / "Output/other.gif", home()), center);
    center->add({ first, second });
    log.collector->clear();

    center->remove({ first, second });
    ASSERT_TRUE(support::pumpUntil([&] { return mediaCount() == 0; }, 60s));
    EXPECT_FALSE(std::filesystem::exists(package));
    EXPECT_TRUE(std::filesystem::exists(home() / "keep.txt"));
    EXPECT_EQ(countLines("[ERROR]"), 1u);
    EXPECT_EQ(countLines("Failed to remove file at `~`."), 1u);
    EXPECT_EQ(countLines("Removed 2 media item(s)."), 1u);
}

TEST_F(MediaCenterRemoval, RemovingAnItemStillProcessingCancelsItsProviderAndTouchesNoFile)
{
    auto movie = root() / "movie.mov";
    write(movie);
    auto provider = DrivenProvider::make(movie);
    auto item = Item::make(std::string("p.gif"), nullptr, provider, center);
    center->add(item);
    ASSERT_EQ(item->state(), Status::processing);
    log.collector->clear();

    center->remove(item);
    EXPECT_TRUE(support::pumpUntil([&] { return provider->cancels > 0; }, 60s));
    EXPECT_TRUE(std::filesystem::exists(movie));
    EXPECT_EQ(countLines("Removed 1 media item(s)."), 1u);
    EXPECT_TRUE(center->items().empty());
}

TEST_F(MediaCenterRemoval, TrashingAFileOutsideHomeGoesToItsVolumesTrashOrFailsWithTheSystemsText)
{
    auto file = root() / "loose.txt";
    write(file);
    platform::foundation::trashItem(file);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_THROW(platform::foundation::trashItem(root() / "never-there"), platform::foundation::TrashError);
}

TEST_F(MediaCenterRegistration, StoredRowsBecomeReadyItemsNewestFirst)
{
    auto t = 1'700'000'000.0;
    storeMedia(t, root() / "Output/a.gif", std::nullopt, std::nullopt);
    storeMedia(t + 2, root() / "Output/c.gif", std::nullopt, 42);
    storeMedia(t + 1, root() / "Output/b.gif", std::nullopt, 0);
    ItemsRecorder recorder(center);
    auto manager = vistrel::ScreenRecordingSessionManager::make();

    center->registerCenter(manager);
    auto items = center->items();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]->filename(), "c.gif");
    EXPECT_EQ(items[1]->filename(), "b.gif");
    EXPECT_EQ(items[2]->filename(), "a.gif");
    for (auto& item : items)
        EXPECT_EQ(item->state(), Status::ready);
    EXPECT_EQ(items[0]->fileSize(), 42);
    EXPECT_EQ(items[1]->fileSize(), 0);
    EXPECT_EQ(items[2]->fileSize(), std::nullopt);
    EXPECT_EQ(items[0]->duration(), 2.0);
    ASSERT_EQ(recorder.sent().size(), 1u);
}

TEST_F(MediaCenterRegistration, AStoredItemIsNamedByItsExportURLsLastComponent)
{
    struct Case {
        std::string url;
        std::optional<std::string> filename;
    };
    const std::vector<Case> cases {
        { "file:///Output/plain.gif", "plain.gif" },
        { "file:///Output/a%20b.gif", "a b.gif" },
        { "file:///Output/x%2Fy.gif", "y.gif" },
        { "file:///Output/", "" },
        { "file://relative.gif", std::nullopt },
        { "file://", std::nullopt },
        { "https://example.com/y.gif", std::nullopt },
        { "file:///Output/bad%zz.gif", std::nullopt },
    };
    for (std::size_t index = 0; index < cases.size(); ++index) {
        persist::DataStack::create<persist::Media>(stack(), [&](platform::store::Transaction& transaction) {
            auto media = transaction.create<persist::Media>();
            media->setDate(platform::store::Date(std::chrono::seconds(1'700'000'000 + static_cast<int>(index))));
            media->setExportURL(cases[index].url);
            return media;
        });
    }
    center->registerCenter(vistrel::ScreenRecordingSessionManager::make());
    auto items = center->items();
    ASSERT_EQ(items.size(), cases.size());
    for (std::size_t index = 0; index < cases.size(); ++index) {
        // Newest first: the last row stored is listed first.
        auto& expected = cases[cases.size() - 1 - index];
        EXPECT_EQ(items[index]->filename(), expected.filename) << expected.url;
        EXPECT_EQ(items[index]->state(), Status::ready) << expected.url;
    }
}

TEST_F(MediaCenterRegistration, AStoredItemsSignalsReachLateObservers)
{
    storeMedia(1'700'000'000.0, root() / "Output/a.gif");
    center->registerCenter(vistrel::ScreenRecordingSessionManager::make());
    ASSERT_EQ(center->items().size(), 1u);
    auto item = center->items().front();
    std::vector<std::optional<std::string>> names;
    std::vector<Status> states;
    auto nameWatch = item->reactiveFilename()->producer().startWithValues([&](const std::optional<std::string>& name) { names.push_back(name); });
    auto stateWatch = item->reactiveState()->producer().startWithValues([&](const Item::State& state) { states.push_back(state.status()); });
    item->setFilename("b.gif");
    item->fail(std::make_exception_ptr(std::runtime_error("x")));
    EXPECT_EQ(names, (std::vector<std::optional<std::string>> { "a.gif", "b.gif" }));
    // The failure's derivations each send (also an equal state).
    ASSERT_GE(states.size(), 2u);
    EXPECT_EQ(states.front(), Status::ready);
    EXPECT_EQ(states.back(), Status::errored);
}

TEST_F(MediaCenterRegistration, AnEmptyStoreSendsTheEmptyListOnce)
{
    ItemsRecorder recorder(center);
    center->registerCenter(vistrel::ScreenRecordingSessionManager::make());
    ASSERT_EQ(recorder.sent().size(), 1u);
    EXPECT_TRUE(recorder.sent()[0].empty());
}

TEST_F(MediaCenterRegistration, AFailingFetchIsLoggedAndSendsNothing)
{
    platform::store::DataStack::setDefaultStack(persist::DataStack::mainStack());
    ItemsRecorder recorder(center);
    center->registerCenter(vistrel::ScreenRecordingSessionManager::make());
    EXPECT_TRUE(recorder.sent().empty());
    EXPECT_EQ(countLines("[ERROR] Failed to load media models during Tavro.MediaCenter registration."), 1u);
}

TEST_F(MediaItemState, ErrorsHideExportsWhichHideProcessingWhichHidesTheEntity)
{
    auto provider = DrivenProvider::make(root() / "m.mov");
    auto item = Item::make(std::string("s.gif"), nullptr, provider, center);
    EXPECT_EQ(item->state(), Status::processing);
    EXPECT_TRUE(item->state().progression());

    auto model = storeMedia(1, root() / "s.gif");
    item->setModel(model);
    EXPECT_EQ(item->state(), Status::processing);

    auto exportTask = ManualMediaTask::make();
    item->progression()->setExportProgression(internal::TaskProgression::make(exportTask));
    item->updateState();
    EXPECT_EQ(item->state(), Status::exporting);

    item->fail(Item::Error::make(Item::Error::Kind::missingFilename));
    item->fail(Item::Error::make(Item::Error::Kind::missingImage));
    ASSERT_EQ(item->state(), Status::errored);
    auto reasons = item->state().reasons();
    ASSERT_EQ(reasons.size(), 2u);
    EXPECT_EQ(media::errorAs<Item::Error>(reasons[0])->kind(), Item::Error::Kind::missingFilename);
    EXPECT_EQ(media::errorAs<Item::Error>(reasons[1])->kind(), Item::Error::Kind::missingImage);
    EXPECT_FALSE(item->progression());
    EXPECT_EQ(countLines("[ERROR] Media center item has failed with error: missingFilename"), 1u);

    item->setErrors({});
    EXPECT_EQ(item->state(), Status::ready);
    EXPECT_EQ(item->state().media(), model);
    item->setModel(nullptr);
    EXPECT_EQ(item->state(), Status::unknown);
    provider->report(media::Provider::State::cancelled);
}

TEST_F(MediaItemState, EveryAssignmentIsSentAlsoWhenEqual)
{
    auto item = failedItem(center, "same.gif");
    std::vector<std::optional<std::string>> names;
    auto subscription = item->reactiveFilename()->producer().startWithValues([&](const std::optional<std::string>& name) { names.push_back(name); });
    item->setFilename("same.gif");
    item->setFilename("same.gif");
    EXPECT_EQ(names, (std::vector<std::optional<std::string>> { "same.gif", "same.gif", "same.gif" }));
}

TEST_F(MediaItemState, ProgressCombinesProcessingAndTheFirstExport)
{
    auto provider = DrivenProvider::make(root() / "m.mov");
    auto item = Item::make(std::string("p.gif"), nullptr, provider, center);
    ASSERT_TRUE(support::pumpUntil([&] { return provider->state() == media::Provider::State::providing; }, 60s));
    for (double step : { 0.25, 0.5, 1.0 }) {
        provider->reportProgress(step);
        EXPECT_LE(item->progress().value_or(0), 1.0 / 26 + 1e-12);
    }
    // Processing at its end (a finished task counts the same: complete).
    EXPECT_EQ(item->state(), Status::processing);

    auto exportTask = ManualMediaTask::make();
    item->progression()->setExportProgression(internal::TaskProgression::make(exportTask));
    exportTask->start();
    exportTask->reportProgress(0.5);
    ASSERT_TRUE(item->progress());
    EXPECT_NEAR(*item->progress(), 13.5 / 26, 1e-9);

    exportTask->finish();
    EXPECT_NEAR(*item->progress(), 26.0 / 26, 1e-9);
    provider->report(media::Provider::State::cancelled);
}

TEST_F(MediaItemState, AReExportReportsExactlyTheExportsProgressAndEndsReady)
{
    auto item = Item::make(storeMedia(1, root() / "r.gif"), center);
    auto exportTask = ManualMediaTask::make();
    item->setProgression(Item::Progression::make(nullptr, internal::TaskProgression::make(exportTask)));
    EXPECT_EQ(item->state(), Status::exporting);
    exportTask->start();
    exportTask->reportProgress(0.3);
    EXPECT_DOUBLE_EQ(item->progress().value_or(-1), 0.3);
    exportTask->finish();
    EXPECT_EQ(item->state(), Status::ready);
    EXPECT_FALSE(item->progress());
}

TEST_F(MediaItemState, FailedAndCancelledProcessing)
{
    auto failing = DrivenProvider::make(root() / "f.mov");
    auto failed = Item::make(std::string("f.gif"), nullptr, failing, center);
    failing->report(media::Provider::State::failed, std::make_exception_ptr(std::runtime_error("disk full")));
    ASSERT_TRUE(support::pumpUntil([&] { return failed->state() == Status::errored; }, 60s));
    auto reason = media::errorAs<Item::Error>(failed->errors().at(0));
    ASSERT_TRUE(reason);
    EXPECT_EQ(reason->kind(), Item::Error::Kind::processTaskFailure);

    auto cancelling = DrivenProvider::make(root() / "c.mov");
    auto cancelled = Item::make(std::string("c.gif"), nullptr, cancelling, center);
    center->add(cancelled);
    cancelling->report(media::Provider::State::cancelled);
    ASSERT_TRUE(support::pumpUntil([&] { return center->items().empty(); }, 60s));

    auto unsupported = Item::make(std::string("u.gif"), nullptr, nullptr, center);
    EXPECT_EQ(unsupported->state(), Status::errored);
}

TEST_F(MediaItemState, ATaskEndedBeforeItsItemIsHandledAtOnce)
{
    auto provider = DrivenProvider::make(root() / "early.mov");
    provider->start();
    provider->report(media::Provider::State::cancelled);
    auto item = Item::make(std::string("early.gif"), nullptr, provider, center);
    center->add(item);
    ASSERT_TRUE(support::pumpUntil([&] { return center->items().empty(); }, 60s));
}

TEST(MediaItemFormat, ExactRawValuesAndStatusComparisons)
{
    EXPECT_EQ(Item::Format::make("gif"), Item::Format::gif);
    EXPECT_EQ(Item::Format::make("mp4"), Item::Format::mp4);
    EXPECT_EQ(Item::Format::make("mov"), Item::Format::mov);
    EXPECT_EQ(Item::Format::make("GIF"), std::nullopt);
    EXPECT_EQ(Item::Format::make("mp4 "), std::nullopt);
    auto transcoding = Item::State::transcoding(nullptr);
    for (auto status : { Status::unknown, Status::processing, Status::ready, Status::exporting, Status::errored })
        EXPECT_EQ(transcoding == status, status == Status::exporting);
    EXPECT_EQ(Item::Error::cannotRename(std::make_exception_ptr(Item::Error::fileAlreadyExists("/o/x.gif"))).description(),
        "cannotRename(reason: fileAlreadyExists(url: /o/x.gif))");
}

TEST_F(MediaItemState, TheLastStateSentIsTheStateWhenAnExportEndsWhileAFailureRuns)
{
    auto model = storeMedia(1, root() / "race.gif");
    for (int round = 0; round < 1000; ++round) {
        auto item = Item::make(model, center);
        auto exportTask = ManualMediaTask::make();
        item->setProgression(Item::Progression::make(nullptr, internal::TaskProgression::make(exportTask)));
        exportTask->start();
        std::mutex mutex;
        std::optional<Item::State> last;
        auto subscription = item->reactiveState()->signal().observeValues([&](const Item::State& state) {
            std::lock_guard guard(mutex);
            last = state;
        });
        std::thread ending([&] { exportTask->finish(); });
        item->fail(Item::Error::make(Item::Error::Kind::missingImage));
        ending.join();
        std::lock_guard guard(mutex);
        ASSERT_TRUE(last);
        ASSERT_EQ(item->state(), Status::errored);
        ASSERT_EQ(*last, Status::errored) << "round " << round;
        subscription->dispose();
    }
}

}}
