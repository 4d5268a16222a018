#include "Tavro/Media/MediaCenterFixture.hpp"

#include "Tavro/Accessory/Accessory.Resources.hpp"
#include "Tavro/Application/Preferences.hpp"
#include "Tavro/Media/Media.Task.Export.Place.hpp"
#include "Tavro/Tavro/Tavro.Document.hpp"

#include "Internal/Extension/Image.hpp"
#include "Persist/Model/ModelError.hpp"
#include "Platform/Graphics/Image.hpp"
#include "Shared/AppURL.hpp"
#include "Studio/Media/QuickTime.hpp"
#include "Studio/Studio/Composition.hpp"
#include "Support/MainQueueDrain.hpp"
#include "Support/Process.hpp"
#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/UI/View/View.OutputDirectory.hpp"

#include "Platform/Foundation/MainQueue.hpp"
#include "Platform/UI/Application.hpp"


#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>

#include <sys/resource.h>
#include <unistd.h>

namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using tavro::MediaCenter;
using Item = tavro::MediaCenter::Item;
using Status = Item::Status;
using Kind = Item::Error::Kind;
using tavrotest::itemError;
using MediaItemActions = tavrotest::MediaLibraryTest;

// The application's document, counting the editor windows it is asked to make.
class CountingDocument final : public tavro::Document {
public:
    static inline std::atomic<int> windowRequests = 0;
    void makeWindowControllers() override { ++windowRequests; }
};

std::string probe(const fs::path& file, const std::string& entries)
{
    return support::ffprobe({ "-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries", entries, "-of", "default=nw=1:nk=1",
        file.string() });
}

TEST_F(MediaItemActions, ExportsGIFMP4AndMOVUnderTheItemsNameAndRecordsTheGIFsSize)
{
    auto item = storedItem("2024-05-01 09.30.12.gif");
    std::vector<Status> states;
    std::mutex mutex;
    auto subscription = item->reactiveState()->producer().startWithValues([&](const Item::State& state) {
        std::lock_guard guard(mutex);
        if (states.empty() || states.back() != state.status())
            states.push_back(state.status());
    });

    std::shared_ptr<internal::Progression> progression;
    item->createExport(nullptr, Item::Format::gif, [&](auto made, std::exception_ptr error) {
        EXPECT_FALSE(error);
        progression = made;
    });
    ASSERT_TRUE(progression);
    EXPECT_EQ(item->state(), Status::exporting);
    EXPECT_EQ(item->fileSize(), std::nullopt);
    ASSERT_TRUE(exportEnds(progression));
    auto gif = output / "2024-05-01 09.30.12.gif";
    ASSERT_TRUE(fs::exists(gif));
    auto gifSize = static_cast<std::int64_t>(fs::file_size(gif));
    // The row takes the size and the item turns ready back on the main queue, in
    // either order.
    ASSERT_TRUE(support::pumpUntil([&] { return rowFileSize(item) == gifSize && item->state() == Status::ready; }, 60s));
    EXPECT_EQ(item->fileSize(), gifSize);
    {
        std::lock_guard guard(mutex);
        EXPECT_EQ(states, (std::vector<Status> { Status::ready, Status::exporting, Status::ready }));
    }

    for (auto [format, extension, codec] : { std::tuple { Item::Format::mp4, ".mp4", "h264" }, std::tuple { Item::Format::mov, ".mov", "prores" } }) {
        std::shared_ptr<internal::Progression> movie;
        item->createExport(nullptr, format, [&](auto made, std::exception_ptr) { movie = made; });
        ASSERT_TRUE(movie);
        EXPECT_EQ(item->fileSize(), gifSize);
        ASSERT_TRUE(exportEnds(movie));
        auto file = output / (std::string("2024-05-01 09.30.12") + extension);
        ASSERT_TRUE(fs::exists(file)) << file;
        // What the export's end set off on the main thread has run by now.
        ASSERT_TRUE(support::drainMainQueue());
        EXPECT_EQ(item->fileSize(), gifSize);
        EXPECT_EQ(rowFileSize(item), gifSize);
        auto facts = probe(file, "stream=codec_name,nb_read_frames");
        EXPECT_NE(facts.find(codec), std::string::npos) << facts;
        EXPECT_NE(facts.find("20"), std::string::npos) << facts;
    }
    auto gifFacts = probe(gif, "stream=codec_name,nb_read_frames");
    EXPECT_NE(gifFacts.find("gif"), std::string::npos) << gifFacts;
    EXPECT_NE(gifFacts.find("20"), std::string::npos) << gifFacts;
}

TEST_F(MediaItemActions, ExportsNeedANameAndAnOutputFolder)
{
    auto nameless = Item::make(storeMedia(1, std::nullopt), center);
    nameless->setFilename(std::nullopt);
    std::exception_ptr reported;
    nameless->createExport(nullptr, Item::Format::gif, [&](auto progression, std::exception_ptr error) {
        EXPECT_FALSE(progression);
        reported = error;
    });
    ASSERT_TRUE(itemError(reported));
    EXPECT_EQ(itemError(reported)->kind(), Kind::missingFilename);
    EXPECT_EQ(nameless->state(), Status::errored);
}

TEST_F(MediaItemActions, ACancelledFolderChooserStartsNoExport)
{
    auto item = storedItem("chosen.gif", false);
    tavro::registerStoryboards();
    fs::remove_all(output);
    // The chooser runs modally on the main thread; closing it without a choice leaves
    // no folder to export into.
    bool answered = false;
    platform::foundation::MainQueue::async([&] {
        auto modal = platform::ui::Application::shared().modalWindow();
        auto dialog = modal ? std::dynamic_pointer_cast<tavro::OutputDirectoryWindowController>(modal->windowController()) : nullptr;
        if (!dialog)
            return platform::ui::Application::shared().abortModal();
        answered = true;
        modal->close();
    });
    std::exception_ptr reported;
    bool completed = false;
    item->createExport(nullptr, Item::Format::gif, [&](auto progression, std::exception_ptr error) {
        EXPECT_FALSE(progression);
        reported = error;
        completed = true;
    });
    EXPECT_TRUE(answered);
    ASSERT_TRUE(completed);
    ASSERT_TRUE(itemError(reported));
    EXPECT_EQ(itemError(reported)->kind(), Kind::missingOutputURL);
    EXPECT_EQ(item->state(), Status::errored);
    EXPECT_FALSE(item->progression());
    EXPECT_FALSE(fs::exists(output));
}

TEST_F(MediaItemActions, AnExportFollowsARenameMadeWhileItRuns)
{
    auto item = storedItem("before.gif");
    std::shared_ptr<internal::Progression> progression;
    item->createExport(nullptr, Item::Format::gif, [&](auto made, std::exception_ptr) { progression = made; });
    ASSERT_TRUE(progression);
    // Nothing is written yet: the task opens the document through the main thread.
    item->rename("after.gif");
    ASSERT_TRUE(exportEnds(progression));
    ASSERT_TRUE(support::pumpUntil([&] { return item->state() == Status::ready && rowFileSize(item); }, 60s));
    EXPECT_TRUE(fs::exists(output / "after.gif"));
    EXPECT_FALSE(fs::exists(output / "before.gif"));
    EXPECT_EQ(rowExportURL(item), tavro::mediaFileURL(output / "after.gif"));
    EXPECT_EQ(item->fileSize(), static_cast<std::int64_t>(fs::file_size(output / "after.gif")));
}

TEST_F(MediaItemActions, OpeningTheEditorMakesItsWindowsOnce)
{
    auto item = storedItem("edited.gif");
    controller->setFactory([] { return std::shared_ptr<CountingDocument>(new CountingDocument()); });
    CountingDocument::windowRequests = 0;
    item->openEditor();
    ASSERT_TRUE(support::pumpUntil([&] { return CountingDocument::windowRequests.load() == 1; }, 2min));
    ASSERT_TRUE(support::drainMainQueue());
    EXPECT_EQ(CountingDocument::windowRequests.load(), 1);
}

TEST_F(MediaItemActions, ASecondExportDecidesAndACancelledOneLeavesTheSize)
{
    auto item = storedItem("twice.gif");
    std::shared_ptr<internal::Progression> first;
    std::shared_ptr<internal::Progression> second;
    item->createExport(nullptr, Item::Format::gif, [&](auto made, std::exception_ptr) { first = made; });
    item->createExport(nullptr, Item::Format::gif, [&](auto made, std::exception_ptr) { second = made; });
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(exportEnds(first));
    ASSERT_TRUE(exportEnds(second));
    ASSERT_TRUE(support::pumpUntil([&] { return item->state() == Status::ready && rowFileSize(item); }, 60s));
    EXPECT_EQ(item->fileSize(), static_cast<std::int64_t>(fs::file_size(output / "twice.gif")));
    EXPECT_TRUE(item->errors().empty());

    auto before = rowFileSize(item);
    std::shared_ptr<internal::Progression> cancelled;
    item->createExport(nullptr, Item::Format::mp4, [&](auto made, std::exception_ptr) { cancelled = made; });
    ASSERT_TRUE(cancelled);
    cancelled->cancel();
    ASSERT_TRUE(support::pumpUntil([&] { return item->state() == Status::ready; }, 2min));
    ASSERT_TRUE(support::drainMainQueue());
    EXPECT_EQ(rowFileSize(item), before);
    EXPECT_FALSE(fs::exists(output / "twice.mp4"));
}

TEST_F(MediaItemActions, RenameMovesTheExportAndRecordsItsPlace)
{
    auto item = storedItem("old.gif", false);
    write(output / "old.gif", "GIF89a");
    write(output / "taken.gif", "GIF89a");

    item->rename("old.gif");
    EXPECT_EQ(item->filename(), "old.gif");

    try {
        item->rename("taken.gif");
        ADD_FAILURE() << "no throw";
    } catch (const Item::Error& error) {
        EXPECT_EQ(error.kind(), Kind::cannotRename);
        ASSERT_TRUE(error.innerError());
        EXPECT_EQ(error.innerError()->kind(), Kind::fileAlreadyExists);
        EXPECT_EQ(error.innerError()->url(), output / "taken.gif");
    }
    EXPECT_TRUE(fs::exists(output / "old.gif"));

    for (auto name : { "", ".", "..", "a/b", "../x" }) {
        try {
            item->rename(name);
            ADD_FAILURE() << "no throw for " << name;
        } catch (const Item::Error& error) {
            EXPECT_EQ(error.kind(), Kind::cannotRename) << name;
            ASSERT_TRUE(error.innerError());
            EXPECT_EQ(error.innerError()->kind(), Kind::invalidFilename) << name;
        }
    }
    EXPECT_EQ(item->filename(), "old.gif");
    EXPECT_TRUE(fs::exists(output / "old.gif"));

    item->rename("new.gif");
    EXPECT_EQ(item->filename(), "new.gif");
    EXPECT_FALSE(fs::exists(output / "old.gif"));
    EXPECT_TRUE(fs::exists(output / "new.gif"));
    ASSERT_TRUE(support::pumpUntil([&] { return rowExportURL(item) == tavro::mediaFileURL(output / "new.gif"); }, 60s));

    // The GIF deleted by hand: only the row changes.
    fs::remove(output / "new.gif");
    item->rename("newer.gif");
    EXPECT_FALSE(fs::exists(output / "newer.gif"));
    ASSERT_TRUE(support::pumpUntil([&] { return rowExportURL(item) == tavro::mediaFileURL(output / "newer.gif"); }, 60s));
    EXPECT_EQ(item->state(), Status::ready);
}

// The output folder on another file system: the rename copies. With the file-size
// limit below the file's size the copy cannot be completed, and nothing may then
// stand under the new name; with room it arrives whole.
TEST_F(MediaItemActions, ARenameAcrossFileSystemsLeavesNoPartialFile)
{
    fileRename = [this](const char* from, const char* to) {
        if (fs::path(to).parent_path() == output && std::string(fs::path(from).filename()).front() != '.') {
            errno = EXDEV;
            return -1;
        }
        return std::rename(from, to);
    };
    std::string const contents = "GIF89a" + std::string(256 * 1024, '\x2A');
    auto item = storedItem("full.gif", false);
    write(output / "full.gif", contents);

    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto const previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    limited.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    std::optional<Kind> thrown;
    try {
        item->rename("partial.gif");
    } catch (const Item::Error& error) {
        thrown = error.kind();
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(thrown, Kind::cannotRename);
    EXPECT_FALSE(fs::exists(output / "partial.gif"));
    EXPECT_EQ(item->filename(), "full.gif");
    std::vector<std::string> names;
    for (auto const& entry : fs::directory_iterator(output))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string> { "full.gif" }) << "no hidden copy is left";
    EXPECT_EQ(fs::file_size(output / "full.gif"), contents.size());

    item->rename("whole.gif");
    fileRename = nullptr;
    EXPECT_FALSE(fs::exists(output / "full.gif"));
    std::ifstream placed(output / "whole.gif", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(placed), {}), contents);
    ASSERT_TRUE(support::pumpUntil([&] { return rowExportURL(item) == tavro::mediaFileURL(output / "whole.gif"); }, 60s));
}

TEST_F(MediaItemActions, RenameWithoutEntityOrWithAFailingStoreWrite)
{
    auto loose = Item::make(std::string("loose.gif"), nullptr, nullptr, center);
    tavro::Preferences::general().outputDirectoryPath->set((root() / "missing").string());
    loose->rename("loose.gif");
    loose->rename("renamed.gif");
    EXPECT_EQ(loose->filename(), "renamed.gif");

    tavro::Preferences::general().outputDirectoryPath->set(output.string());
    auto item = storedItem("kept.gif", false);
    write(output / "kept.gif", "GIF89a");
    storeWrite = [](std::string_view operation) {
        return operation == "rename" ? std::make_exception_ptr(std::runtime_error("disk full")) : nullptr;
    };
    item->rename("moved.gif");
    ASSERT_TRUE(support::pumpUntil([&] { return item->state() == Status::errored; }, 60s));
    EXPECT_TRUE(fs::exists(output / "kept.gif"));
    EXPECT_FALSE(fs::exists(output / "moved.gif"));
    EXPECT_EQ(item->filename(), "kept.gif");
    EXPECT_EQ(itemError(item->errors().at(0))->kind(), Kind::cannotRename);
}

TEST_F(MediaItemActions, AThumbnailIsMadeFromTheDocumentsFirstFrameAndStored)
{
    auto item = storedItem("thumb.gif");
    EXPECT_FALSE(item->image());
    log.collector->clear();
    item->updateImage();
    ASSERT_TRUE(support::pumpUntil([&] { return countLines("Successfully regenerated thumb.gif image.") == 1; }, 60s));
    auto image = item->image();
    ASSERT_TRUE(image);
    auto pixels = image->cgImage();
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels->width(), 256);
    EXPECT_EQ(pixels->height(), 256);
    // The movie's one colour, #3366CC. The movie carries no colour tags and the
    // decoder's matrix for it differs from the encoder's by up to ten levels.
    for (auto [x, y] : { std::pair { 0, 0 }, std::pair { 128, 128 }, std::pair { 255, 255 } }) {
        auto pixel = pixels->pixel(x, y);
        EXPECT_NEAR(pixel.red, 0x33, 12) << x << "," << y;
        EXPECT_NEAR(pixel.green, 0x66, 12) << x << "," << y;
        EXPECT_NEAR(pixel.blue, 0xCC, 12) << x << "," << y;
    }
    auto row = stack().mainContext().fetchExisting<persist::Media>(*item->modelID());
    auto stored = row->image();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->width(), 256);

    item->updateImage();
    ASSERT_TRUE(support::pumpUntil([&] { return countLines("Successfully regenerated") > 0; }, 1min));
    ASSERT_TRUE(support::drainMainQueue());
    EXPECT_EQ(countLines("Successfully regenerated"), 1u);

    auto documentless = Item::make(storeMedia(2, output / "none.gif"), center);
    documentless->updateImage();
    ASSERT_TRUE(support::drainMainQueue());
    EXPECT_FALSE(documentless->image());
}

TEST_F(MediaItemActions, DocumentsOpenOnceWithoutStayingInTheController)
{
    auto item = storedItem("doc.gif");
    std::shared_ptr<tavro::Document> opened;
    item->document(false, [&](auto document, std::exception_ptr error) {
        EXPECT_FALSE(error);
        opened = document;
    });
    ASSERT_TRUE(support::pumpUntil([&] { return opened != nullptr; }, 2min));
    EXPECT_TRUE(controller->documents().empty());
    ASSERT_TRUE(opened->composition());

    controller->addDocument(opened);
    std::shared_ptr<tavro::Document> again;
    item->document(false, [&](auto document, std::exception_ptr) { again = document; });
    EXPECT_EQ(again, opened);
    EXPECT_EQ(item->document(), opened);
    controller->removeDocument(opened);

    auto nowhere = Item::make(storeMedia(2, output / "x.gif"), center);
    std::exception_ptr missing;
    nowhere->document(false, [&](auto, std::exception_ptr error) { missing = error; });
    ASSERT_TRUE(itemError(missing));
    EXPECT_EQ(itemError(missing)->kind(), Kind::missingDocumentURL);
}

TEST_F(MediaItemActions, DismissingErrorsKeepsOnlyItemsWithSomethingToShow)
{
    auto loose = Item::make(std::string("loose.gif"), Item::Error::make(Kind::missingImage), center);
    center->add(loose);
    loose->dismissErrors();
    EXPECT_TRUE(std::find(center->items().begin(), center->items().end(), loose) == center->items().end());

    auto kept = storedItem("kept.gif");
    kept->fail(Item::Error::make(Kind::missingOutputURL));
    kept->dismissErrors();
    EXPECT_EQ(kept->state(), Status::ready);
    auto listed = center->items();
    EXPECT_TRUE(std::find(listed.begin(), listed.end(), kept) != listed.end());

    auto gone = storedItem("gone.gif");
    write(output / "gone.gif", "GIF89a");
    fs::remove_all(*gone->documentURL());
    gone->fail(Item::Error::make(Kind::missingOutputURL));
    gone->dismissErrors();
    listed = center->items();
    EXPECT_TRUE(std::find(listed.begin(), listed.end(), gone) == listed.end());
    ASSERT_TRUE(support::pumpUntil([&] { return !fs::exists(output / "gone.gif"); }, 60s));
    EXPECT_TRUE(fs::exists(home() / ".local/share/Trash/files/gone.gif"));
}

}}
