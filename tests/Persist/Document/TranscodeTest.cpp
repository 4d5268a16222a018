#include "Persist/Document/Document.hpp"

#include "Platform/Reactive/Reactive.hpp"
#include "Platform/Reactive/TestScheduler.hpp"

#include "Persist/Document/PackageTestSupport.hpp"
#include "Persist/PersistTestSupport.hpp"
#include "Platform/Foundation/MainQueue.hpp"
#include "Platform/Foundation/OperationQueue.hpp"
#include "Platform/Foundation/PropertyListEncoder.hpp"
#include "Studio/Media/QuickTime.hpp"
#include "Studio/Studio/Composition.hpp"
#include "Studio/Studio/Track.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>

namespace { namespace TAVRO_TEST_FILE {

using namespace persist;
using platform::foundation::SaveOperation;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path proRes()
{
    return packagetest::movie("prores-320x240.mov",
        { "-f", "lavfi", "-i", "testsrc=size=320x240:rate=30:duration=2", "-c:v", "prores_aw", "-profile:v", "2", "-pix_fmt", "yuv422p10le" });
}

// Files under `folder`, recursively.
std::vector<fs::path> filesIn(const fs::path& folder)
{
    std::vector<fs::path> found;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file())
            found.push_back(it->path());
    return found;
}

class TranscodeTest : public persisttest::HomeTest {
protected:
    void SetUp() override
    {
        HomeTest::SetUp();
        platform::foundation::DocumentController::setShared(nullptr);
    }

    void TearDown() override
    {
        platform::foundation::DocumentController::setShared(nullptr);
        HomeTest::TearDown();
    }

    // No autosave interleaves with a run: a save in flight replaces the wrapper.
    std::shared_ptr<platform::reactive::TestScheduler> scheduler = platform::reactive::TestScheduler::make();

    fs::path root() const { return home.path(); }
    fs::path temporaryRoot() const { return root() / ".cache" / "Tavro 2" / "Temporary"; }

    // A saved document over copies of `movies`.
    std::shared_ptr<Document> documentOver(const std::vector<fs::path>& movies)
    {
        auto composition = studio::Composition::make(studio::Size(320, 240, 1.0), 30.0);
        int number = 0;
        for (auto& movie : movies) {
            auto copy = root() / "in" / ("movie-" + std::to_string(++number) + ".mov");
            fs::create_directories(copy.parent_path());
            fs::copy_file(movie, copy, fs::copy_options::overwrite_existing);
            composition->add(studio::Track::make(studio::QuickTime::make(copy)));
        }
        auto document = Document::make(composition, std::nullopt, scheduler);
        std::atomic<bool> done = false;
        document->save(package(), "Document", SaveOperation::saveAs, [&](std::exception_ptr error) {
            EXPECT_FALSE(error);
            done = true;
        });
        EXPECT_TRUE(support::pumpUntil([&] { return done.load(); }, 60s));
        return document;
    }

    fs::path package() const { return root() / "Item.tavro"; }

    // Runs a transcode to H.264 and returns its error (null on success); `didStart`
    // runs once its transcoders have started.
    std::exception_ptr transcode(const std::shared_ptr<Document>& document, Document::TranscodersDidStart didStart = nullptr)
    {
        std::atomic<int> calls = 0;
        std::exception_ptr result;
        std::atomic<bool> onMain = false;
        document->transcode(media::AssetWriter::CodecType::h264(), nullptr, [&](std::exception_ptr error) {
            result = error;
            onMain = platform::foundation::MainQueue::isMainThread();
            ++calls;
        }, std::move(didStart));
        EXPECT_TRUE(support::pumpUntil([&] { return calls > 0; }, 60s));
        support::EventLoop::processPending();
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(onMain);
        return result;
    }

    static std::optional<TranscodeError::Kind> kind(const std::exception_ptr& error)
    {
        if (!error)
            return std::nullopt;
        try {
            std::rethrow_exception(error);
        } catch (const TranscodeError& caught) {
            return caught.kind;
        } catch (const std::exception& caught) {
            ADD_FAILURE() << "another error: " << caught.what();
        }
        return std::nullopt;
    }
};

TEST_F(TranscodeTest, AProResMovieIsReplacedByAnH264MovieUnderItsName)
{
    auto document = documentOver({ proRes() });
    auto composition = packagetest::contents(package() / "Composition.plist");
    auto configuration = packagetest::contents(package() / "Configuration.plist");

    EXPECT_FALSE(transcode(document));
    auto probe = support::ffprobe({ "-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries", "stream=codec_name,width,height,nb_read_frames",
        "-of", "default=noprint_wrappers=1", (package() / "Library" / "movie-1.mov").string() });
    EXPECT_NE(probe.find("codec_name=h264"), std::string::npos) << probe;
    EXPECT_NE(probe.find("width=320"), std::string::npos) << probe;
    EXPECT_NE(probe.find("height=240"), std::string::npos) << probe;
    EXPECT_NE(probe.find("nb_read_frames=60"), std::string::npos) << probe;
    EXPECT_TRUE(packagetest::contents(package() / "Composition.plist") == composition);
    EXPECT_TRUE(packagetest::contents(package() / "Configuration.plist") == configuration);
    EXPECT_TRUE(filesIn(temporaryRoot()).empty());
    EXPECT_EQ(filesIn(package()).size(), 3u);
}

TEST_F(TranscodeTest, AFailingTranscoderReplacesNothing)
{
    auto truncated = root() / "truncated.mov";
    // The index first, so that the movie opens and its reading fails part-way.
    auto faststart = packagetest::movie("prores-faststart.mov",
        { "-f", "lavfi", "-i", "testsrc=size=320x240:rate=30:duration=2", "-c:v", "prores_aw", "-profile:v", "2", "-pix_fmt", "yuv422p10le", "-movflags", "+faststart" });
    auto bytes = packagetest::contents(faststart);
    bytes.resize(bytes.size() / 2);
    packagetest::put(truncated, bytes);
    auto document = documentOver({ proRes(), truncated });
    auto first = packagetest::contents(package() / "Library" / "movie-1.mov");
    auto second = packagetest::contents(package() / "Library" / "movie-2.mov");

    auto error = transcode(document);
    ASSERT_EQ(kind(error), TranscodeError::Kind::transcode);
    try {
        std::rethrow_exception(error);
    } catch (const TranscodeError& caught) {
        EXPECT_EQ(caught.reasons.size(), 1u);
    }
    EXPECT_TRUE(packagetest::contents(package() / "Library" / "movie-1.mov") == first);
    EXPECT_TRUE(packagetest::contents(package() / "Library" / "movie-2.mov") == second);
    EXPECT_TRUE(filesIn(temporaryRoot()).empty());
}

TEST_F(TranscodeTest, ChangesWhileTranscodingRefuseTheSwap)
{
    auto document = documentOver({ proRes() });
    auto original = package() / "Library" / "movie-1.mov";
    auto bytes = packagetest::contents(original);
    auto transcodedFile = [&] {
        // The writer makes its file when it starts; the bound only stops a hang.
        auto deadline = std::chrono::steady_clock::now() + 60s;
        for (;;) {
            for (auto& file : filesIn(temporaryRoot()))
                return file;
            if (std::chrono::steady_clock::now() > deadline)
                return fs::path();
            std::this_thread::yield();
        }
    };
    struct Case {
        std::string name;
        std::function<void(const std::shared_ptr<Document>&)> change;
        std::optional<TranscodeError::Kind> expected;
    };
    std::vector<Case> cases = {
        { "touch", [&](auto&) { ::utimensat(AT_FDCWD, original.c_str(), nullptr, 0); }, TranscodeError::Kind::originalAudiovisualChanged },
        { "read through", [&](auto&) { packagetest::contents(original); }, std::nullopt },
        // A movie written whole moves its index to the front by reading itself again by
        // name at the end, so one deleted while written fails the transcode itself.
        { "delete transcoded", [&](auto&) { fs::remove(transcodedFile()); }, TranscodeError::Kind::transcode },
        { "delete original", [&](auto&) { fs::remove(original); }, TranscodeError::Kind::missingOriginalAudiovisuals },
        { "window", [&](auto& document) { document->addWindowController(std::make_shared<packagetest::WindowController>()); }, TranscodeError::Kind::presented },
        { "saved elsewhere", [&](auto& document) { document->writeSafely(root() / "Moved.tavro", "Document", SaveOperation::saveTo); }, TranscodeError::Kind::locationChanged },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        packagetest::put(original, bytes);
        EXPECT_EQ(kind(transcode(document, c.change)), c.expected);
        EXPECT_TRUE(filesIn(temporaryRoot()).empty());
        for (auto& controller : document->windowControllers())
            document->removeWindowController(controller);
        if (c.name == "saved elsewhere")
            document->packageFileWrapper()->setURL(package());
    }
}

TEST_F(TranscodeTest, RunsOfOneDocumentFollowOneAnother)
{
    auto document = documentOver({ proRes() });
    std::atomic<int> started = 0, completed = 0;
    std::atomic<bool> overlapped = false;
    auto didStart = [&](auto&) {
        if (started++ > completed)
            overlapped = true;
    };
    for (int run = 0; run < 2; ++run)
        document->transcode(media::AssetWriter::CodecType::h264(), nullptr, [&](std::exception_ptr error) {
            EXPECT_FALSE(error);
            ++completed;
        }, didStart);
    EXPECT_TRUE(support::pumpUntil([&] { return completed == 2; }, 60s));
    EXPECT_FALSE(overlapped);
}

TEST_F(TranscodeTest, NothingToTranscodeSucceedsAndAPresentedDocumentFailsAtOnce)
{
    EXPECT_FALSE(transcode(Document::make(scheduler)));
    EXPECT_FALSE(fs::exists(temporaryRoot()) && !fs::is_empty(temporaryRoot()));

    auto document = documentOver({});
    EXPECT_FALSE(transcode(document));
    EXPECT_TRUE(filesIn(temporaryRoot()).empty());

    document->addWindowController(std::make_shared<packagetest::WindowController>());
    EXPECT_EQ(kind(transcode(document)), TranscodeError::Kind::presented);
}

TEST(TranscodeQualityOfService, MapsEachPlatformClassToItsDispatchClass)
{
    using platform::foundation::QualityOfService;
    struct Case {
        QualityOfService quality;
        int raw;
        DispatchQoS dispatch;
    } cases[] = {
        { QualityOfService::defaultClass, -1, DispatchQoS::defaultClass },
        { QualityOfService::background, 9, DispatchQoS::background },
        { QualityOfService::utility, 17, DispatchQoS::utility },
        { QualityOfService::userInitiated, 25, DispatchQoS::userInitiated },
        { QualityOfService::userInteractive, 33, DispatchQoS::userInteractive },
    };
    for (auto& c : cases) {
        EXPECT_EQ(static_cast<int>(c.quality), c.raw);
        EXPECT_EQ(dispatchQoS(c.quality), c.dispatch);
        EXPECT_EQ(makeOperationQueue(c.quality)->qualityOfService(), c.quality);
    }
}

TEST_F(TranscodeTest, OnlyStillImagesSucceedAtOnceWithoutATemporaryFolder)
{
    auto package = this->package();
    fs::create_directories(package / "Library");
    ASSERT_TRUE(support::ffmpeg({ "-f", "lavfi", "-i", "color=red:size=16x16", "-frames:v", "1", (package / "Library" / "still.png").string() }));
    persist::document::CompositionModel model;
    model.size = studio::Size(16, 16, 1.0);
    model.frameRate = 24;
    model.audiovisuals.push_back({ "still.png", 2.0, persist::document::AudiovisualType::image });
    model.tracks.push_back({ 0, 0, {}, 1, std::nullopt });
    packagetest::put(package / "Composition.plist", persist::document::propertyListEncoder().encode(model));
    packagetest::put(package / "Configuration.plist", persist::document::propertyListEncoder().encode(persist::document::ConfigurationModel {}));
    auto document = Document::make(scheduler);
    document->read(package, "Document");
    ASSERT_EQ(document->composition()->tracks().size(), 1u);
    auto still = packagetest::contents(package / "Library" / "still.png");

    EXPECT_FALSE(transcode(document));
    // The composition's own placeholder movie may lie there; no replacement folder does.
    for (auto& entry : fs::directory_iterator(temporaryRoot()))
        EXPECT_FALSE(entry.is_directory()) << entry.path();
    EXPECT_TRUE(packagetest::contents(package / "Library" / "still.png") == still);
}

}}
