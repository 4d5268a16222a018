#include "Tavro/Command/Command.OptimizeLibrary.hpp"
#include "Tavro/Media/MediaCenterFixture.hpp"

#include "Media/Writer/Writer.Asset.hpp"
#include "Persist/Document/Document.hpp"
#include "Platform/Foundation/MainQueue.hpp"
#include "Support/Process.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using tavro::OptimizeLibraryCommand;
using Item = tavro::MediaCenter::Item;

// A window controller standing for an open editor window.
class EditorWindow final : public platform::foundation::DocumentWindowController {
public:
    bool hasContentViewController() const override { return true; }
    std::any representedObject() const override { return {}; }
    void setRepresentedObject(std::any) override { }
};

class OptimizeLibraryReencode : public tavrotest::MediaLibraryTest {
protected:
    void SetUp() override
    {
        MediaLibraryTest::SetUp();
        command = OptimizeLibraryCommand::make();
        seams.now = [this] { return now; };
        seams.birthTime = [](const fs::path&) -> std::optional<std::chrono::system_clock::time_point> { return std::nullopt; };
        seams.center = center;
    }

    void TearDown() override
    {
        if (HasFailure())
            for (auto& line : messages())
                std::cerr << line << "\n";
        MediaLibraryTest::TearDown();
    }

    // A stored item over a new package, dated `age` before the command's now.
    std::shared_ptr<Item> libraryItem(const std::string& name, std::chrono::seconds age, std::optional<std::string> codec)
    {
        auto package = savePackage(name);
        auto model = persist::DataStack::create<persist::Media>(stack(), [&](platform::store::Transaction& transaction) {
            auto media = transaction.create<persist::Media>();
            media->setDate(now - age);
            media->setExportURL(tavro::mediaFileURL(output / (name + ".gif")));
            media->setDocumentURL(tavro::mediaFileURL(package));
            if (codec)
                media->setCodec(persist::VideoCodecType { *codec });
            media->setDuration(2.0);
            return media;
        });
        auto item = Item::make(model, center);
        center->add(item);
        return item;
    }

    // The item's document, open in the controller with an editor window.
    std::shared_ptr<tavro::Document> openInEditor(const std::shared_ptr<Item>& item)
    {
        std::shared_ptr<tavro::Document> opened;
        item->document(false, [&](auto document, std::exception_ptr) { opened = document; });
        if (!support::pumpUntil([&] { return opened != nullptr; }, 2min))
            return nullptr;
        controller->addDocument(opened);
        opened->addWindowController(std::make_shared<EditorWindow>());
        return opened;
    }

    static fs::path packageMovie(const std::shared_ptr<Item>& item)
    {
        for (auto& entry : fs::directory_iterator(*item->documentURL() / "Library"))
            if (entry.path().extension() == ".mov")
                return entry.path();
        return {};
    }

    std::optional<std::string> rowCodec(const std::shared_ptr<Item>& item)
    {
        auto row = stack().mainContext().fetchExisting<persist::Media>(*item->modelID());
        auto codec = row ? row->codec() : std::nullopt;
        return codec ? std::optional(codec->rawValue) : std::nullopt;
    }

    // The command on a thread of its own while the main thread runs its loop.
    void runInBackground()
    {
        command->setSeams(seams);
        std::atomic<bool> done = false;
        std::thread worker([&] {
            command->execute();
            done = true;
        });
        EXPECT_TRUE(support::pumpUntil([&] { return done.load(); }, 180s));
        worker.join();
    }

    // Holds each transcode, once started, until the main thread has run a block it
    // posts: the main thread runs it only while it waits for no transcode.
    struct MainThreadTurns {
        std::mutex mutex;
        std::condition_variable taken;
        int asked = 0;
        int served = 0;
        int missed = 0;
    };
    std::shared_ptr<MainThreadTurns> holdEachTranscodeForTheMainThread()
    {
        auto turns = std::make_shared<MainThreadTurns>();
        seams.transcodersDidStart = [turns](const std::shared_ptr<persist::Document>&) {
            std::unique_lock lock(turns->mutex);
            int const turn = ++turns->asked;
            platform::foundation::MainQueue::async([turns] {
                std::lock_guard guard(turns->mutex);
                ++turns->served;
                turns->taken.notify_all();
            });
            if (!turns->taken.wait_for(lock, 60s, [&] { return turns->served >= turn; }))
                ++turns->missed;
        };
        return turns;
    }

    std::vector<std::string> progressLines() const
    {
        std::vector<std::string> found;
        for (auto& line : messages()) {
            for (auto text : { "Starting media item document optimization…", "Starting media item document transcoding…",
                     "Successfully optimized and saved media item!" })
                if (line.find(text) != std::string::npos)
                    found.push_back(text);
        }
        return found;
    }

    std::shared_ptr<OptimizeLibraryCommand> command;
    OptimizeLibraryCommand::Seams seams;
    // Whole seconds: the store keeps dates to the second's fraction it can.
    std::chrono::system_clock::time_point now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
};

const std::chrono::seconds fourDays = 96h;
const std::chrono::seconds threeDays = 259200s;

TEST_F(OptimizeLibraryReencode, OlderProResAndH264RecordingsBecomeHEVCOneAtATime)
{
    media::AssetWriter::Configuration probe { media::Configuration::Size::make(3840, 2160), std::nullopt, { "hvc1" }, std::nullopt };
    if (!media::AssetWriter::isCodecAvailable(probe))
        GTEST_SKIP() << "no HEVC encoder in this FFmpeg";

    auto proRes = libraryItem("prores", fourDays, std::nullopt);
    auto h264 = libraryItem("h264", fourDays, "avc1");
    auto hevc = libraryItem("hevc", fourDays, "hvc1");
    auto recent = libraryItem("recent", threeDays, std::nullopt);
    auto editing = libraryItem("editing", fourDays, std::nullopt);
    auto editorDocument = openInEditor(editing);
    ASSERT_TRUE(editorDocument);

    std::map<std::string, std::uintmax_t> untouched;
    for (auto& item : { hevc, recent, editing })
        untouched[item->filename().value()] = fs::file_size(packageMovie(item));
    log.collector->clear();

    auto turns = holdEachTranscodeForTheMainThread();
    runInBackground();

    for (auto& item : { proRes, h264 }) {
        auto facts = support::ffprobe({ "-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
            "stream=codec_name,codec_tag_string,width,height,nb_read_frames", "-of", "default=nw=1", packageMovie(item).string() });
        EXPECT_NE(facts.find("codec_name=hevc"), std::string::npos) << facts;
        EXPECT_NE(facts.find("codec_tag_string=hvc1"), std::string::npos) << facts;
        EXPECT_NE(facts.find("width=320"), std::string::npos) << facts;
        EXPECT_NE(facts.find("height=240"), std::string::npos) << facts;
        EXPECT_NE(facts.find("nb_read_frames=60"), std::string::npos) << facts;
        EXPECT_TRUE(support::pumpUntil([&] { return rowCodec(item) == "hvc1"; }, 60s)) << item->filename().value();
    }
    for (auto& item : { hevc, recent, editing }) {
        EXPECT_EQ(fs::file_size(packageMovie(item)), untouched[item->filename().value()]) << item->filename().value();
        auto facts = support::ffprobe({ "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=codec_name", "-of", "default=nw=1:nk=1",
            packageMovie(item).string() });
        EXPECT_NE(facts.find("prores"), std::string::npos) << facts;
    }
    EXPECT_EQ(rowCodec(hevc), "hvc1");
    EXPECT_EQ(rowCodec(recent), std::nullopt);
    EXPECT_EQ(rowCodec(editing), std::nullopt);
    std::vector<std::string> once { "Starting media item document optimization…", "Starting media item document transcoding…",
        "Successfully optimized and saved media item!" };
    auto twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(progressLines(), twice);
    // The main thread only ever waited for the short hops, never for a transcode.
    {
        std::lock_guard guard(turns->mutex);
        EXPECT_EQ(turns->asked, 2);
        EXPECT_EQ(turns->missed, 0) << "the main thread waited for a transcode";
    }
    controller->removeDocument(editorDocument);
}

TEST_F(OptimizeLibraryReencode, EachItemIsTriedOnceAndAClosedEditorLetsALaterPassTakeIt)
{
    // Listed newest first: lost, editing, first. The first pass tries the lost one, the
    // second passes over the open one and takes "first".
    auto first = libraryItem("first", fourDays, std::nullopt);
    auto editing = libraryItem("editing", fourDays, std::nullopt);
    auto editorDocument = openInEditor(editing);
    ASSERT_TRUE(editorDocument);
    // The window closes while the first item's movies are being encoded.
    seams.transcodersDidStart = [weak = std::weak_ptr<tavro::Document>(editorDocument)](const std::shared_ptr<persist::Document>&) {
        if (auto document = weak.lock())
            for (auto& each : document->windowControllers())
                document->removeWindowController(each);
    };
    // A row whose package is gone: its document cannot be opened.
    auto lost = libraryItem("lost", fourDays, std::nullopt);
    fs::remove_all(*lost->documentURL());
    seams.isCodecAvailable = [](const std::string& codec) { return codec == "avc1"; };
    log.collector->clear();

    runInBackground();

    EXPECT_EQ(countLines("Failed to retrieve media item's document for optimization with error: "), 1u);
    EXPECT_EQ(countLines("Starting media item document optimization…"), 3u);
    EXPECT_EQ(countLines("Successfully optimized and saved media item!"), 2u);
    for (auto& item : { first, editing }) {
        EXPECT_TRUE(support::pumpUntil([&] { return rowCodec(item) == "avc1"; }, 60s)) << item->filename().value();
        auto codec = support::ffprobe({ "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=codec_name", "-of", "default=nw=1:nk=1",
            packageMovie(item).string() });
        EXPECT_NE(codec.find("h264"), std::string::npos) << codec;
    }
    EXPECT_EQ(rowCodec(lost), std::nullopt);
    controller->removeDocument(editorDocument);
}

TEST_F(OptimizeLibraryReencode, WithoutAnEncoderNoDocumentIsOpened)
{
    auto item = libraryItem("old", fourDays, std::nullopt);
    auto before = fs::file_size(packageMovie(item));
    seams.isCodecAvailable = [](const std::string&) { return false; };
    log.collector->clear();
    runInBackground();
    EXPECT_EQ(countLines("Unable to execute library optimization because codecs (hvc1, avc1) are not available."), 1u);
    EXPECT_EQ(countLines("Starting media item document optimization…"), 0u);
    EXPECT_EQ(fs::file_size(packageMovie(item)), before);
    EXPECT_EQ(rowCodec(item), std::nullopt);
}

}}
