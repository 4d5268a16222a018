#include "Persist/Document/Document.hpp"

#include "Platform/Reactive/Reactive.hpp"
#include "Platform/Reactive/TestScheduler.hpp"

#include "Media/Configuration.hpp"
#include "Persist/Document/Package.hpp"
#include "Persist/Document/PackageTestSupport.hpp"
#include "Platform/Foundation/PropertyListEncoder.hpp"
#include "Persist/PersistTestSupport.hpp"
#include "Platform/Foundation/PropertyListSerialization.hpp"
#include "Platform/Foundation/SerialQueue.hpp"
#include "Platform/Foundation/Timer.hpp"
#include "Platform/Graphics/Image.hpp"
#include "Platform/Graphics/MultiImage.hpp"
#include "Studio/Media/QuickTime.hpp"
#include "Studio/Studio/Composition.hpp"
#include "Studio/Studio/Track.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

namespace { namespace TAVRO_TEST_FILE {

using namespace persist;
using platform::foundation::SaveOperation;
using platform::reactive::TestScheduler;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A window whose content view controller shows the composition.
std::shared_ptr<packagetest::WindowController> window()
{
    auto controller = std::make_shared<packagetest::WindowController>();
    controller->hasContent = true;
    return controller;
}

class DocumentTest : public persisttest::HomeTest {
protected:
    void SetUp() override
    {
        HomeTest::SetUp();
        scheduler = TestScheduler::make();
        platform::foundation::DocumentController::setShared(nullptr);
    }

    void TearDown() override
    {
        platform::foundation::DocumentController::setShared(nullptr);
        HomeTest::TearDown();
    }

    fs::path root() const { return home.path(); }

    // Counts the safe writes of `document` (they run on its queue).
    std::shared_ptr<std::atomic<int>> countWrites(const std::shared_ptr<Document>& document)
    {
        auto count = std::make_shared<std::atomic<int>>(0);
        document->observeInvocations([count](auto invocation) {
            if (invocation == platform::foundation::DocumentBase::Invocation::writeSafely)
                ++*count;
        });
        return count;
    }

    std::shared_ptr<Document> savedDocument(const fs::path& package, std::shared_ptr<studio::Composition> composition)
    {
        auto document = Document::make(std::move(composition), std::nullopt, scheduler);
        saveAndWait(document, package, SaveOperation::saveAs);
        return document;
    }

    static void saveAndWait(const std::shared_ptr<Document>& document, const fs::path& package, SaveOperation operation = SaveOperation::save)
    {
        bool done = false;
        std::exception_ptr failure;
        document->save(package, "Document", operation, [&](std::exception_ptr error) {
            failure = error;
            done = true;
        });
        EXPECT_TRUE(support::pumpUntil([&] { return done; }, 60s));
        EXPECT_FALSE(failure);
    }

    std::shared_ptr<TestScheduler> scheduler;
};

TEST_F(DocumentTest, ChangesAreSavedOnceAfterTheirDebounce)
{
    auto document = Document::make(scheduler);
    auto writes = countWrites(document);
    document->setFileURL(root() / "Item.tavro");
    auto composition = studio::Composition::make();

    document->setComposition(composition);
    scheduler->advance(99ms);
    EXPECT_EQ(*writes, 0);
    scheduler->advance(1ms);
    EXPECT_TRUE(support::pumpUntil([&] { return *writes == 1; }, 60s));
    EXPECT_FALSE(document->needsAutosave());

    // Three changes 0.1 s apart: one save 0.25 s after the last.
    for (double rate : { 25.0, 30.0, 50.0 }) {
        composition->setFrameRate(rate);
        scheduler->advance(100ms);
    }
    scheduler->advance(149ms);
    EXPECT_EQ(*writes, 1);
    scheduler->advance(1ms);
    EXPECT_TRUE(support::pumpUntil([&] { return *writes == 2; }, 60s));

    Document::Configuration configuration;
    configuration.view = Document::Configuration::View { 40.0, std::nullopt };
    document->setConfiguration(configuration);
    scheduler->advance(499ms);
    EXPECT_EQ(*writes, 2);
    scheduler->advance(1ms);
    EXPECT_TRUE(support::pumpUntil([&] { return *writes == 3; }, 60s));

    // Nothing changes: nothing is scheduled.
    auto controller = window();
    document->addWindowController(controller);
    document->setConfiguration(configuration);
    document->setComposition(composition);
    EXPECT_FALSE(document->needsAutosave());
    EXPECT_EQ(controller->updates, 0);
    document->setComposition(studio::Composition::make());
    EXPECT_EQ(controller->updates, 1);

    // A pending change is saved at once on a change count; its timer then does nothing.
    document->updateChangeCount(platform::foundation::ChangeType::done);
    EXPECT_TRUE(support::pumpUntil([&] { return *writes == 4; }, 60s));
    scheduler->advance(1s);
    support::EventLoop::processPending();
    EXPECT_EQ(*writes, 4);
    // The last save ends before the test does.
    document->queue()->sync([] { });
}

TEST_F(DocumentTest, WithoutALocationNothingIsSavedAndTheChangeStaysPending)
{
    auto document = Document::make(studio::Composition::make(), std::nullopt, scheduler);
    auto writes = countWrites(document);
    scheduler->advance(1s);
    EXPECT_EQ(*writes, 0);
    EXPECT_TRUE(document->needsAutosave());

    std::exception_ptr failure;
    document->autosave([&](std::exception_ptr error) { failure = error; });
    ASSERT_TRUE(failure);
    try {
        std::rethrow_exception(failure);
    } catch (const DocumentLocationError& error) {
        EXPECT_EQ(error.description(), "The document has no location.");
    }
    EXPECT_TRUE(document->needsAutosave());

    // A released document's timer does nothing.
    document->autosave(0.1);
    document.reset();
    scheduler->advance(1s);
    EXPECT_EQ(*writes, 0);
}

TEST_F(DocumentTest, OpeningReadsOnAWorkerAndRebuildsTheSameModel)
{
    auto package = root() / "Item.tavro";
    auto composition = studio::Composition::make(studio::Size(640, 480, 2.0), 30.0);
    composition->add(studio::Track::make(studio::QuickTime::make(packagetest::smallMovie("red"))));
    auto saved = savedDocument(package, composition);
    EXPECT_EQ(saved->packageFileWrapper()->url(), package);
    EXPECT_EQ(saved->fileURL(), package);

    auto controller = DocumentController::make();
    EXPECT_EQ(platform::foundation::DocumentController::shared(), controller);
    EXPECT_EQ(controller->maximumRecentDocumentCount(), 0u);
    std::atomic<std::thread::id> readingThread;
    std::shared_ptr<platform::foundation::DocumentBase> opened;
    bool done = false;
    controller->setFactory([&] {
        auto document = Document::make(scheduler);
        document->observeInvocations([&](auto invocation) {
            if (invocation == platform::foundation::DocumentBase::Invocation::readFromFileWrapper)
                readingThread = std::this_thread::get_id();
        });
        return document;
    });
    controller->openDocument(package, false, [&](auto document, bool, std::exception_ptr error) {
        EXPECT_FALSE(error);
        opened = document;
        done = true;
    });
    ASSERT_TRUE(support::pumpUntil([&] { return done; }, 60s));
    ASSERT_TRUE(opened);
    EXPECT_NE(readingThread.load(), std::this_thread::get_id());
    EXPECT_EQ(controller->document(package), opened);
    auto document = std::static_pointer_cast<Document>(opened);
    EXPECT_EQ(document->composition()->size(), studio::Size(640, 480, 2.0));
    EXPECT_EQ(document->composition()->tracks().size(), 1u);
    EXPECT_EQ(document->configuration(), Document::Configuration {});
    EXPECT_EQ(document->description(), "Document(size: <w:640.0 h:480.0 @2.0>, fps: 30.0, duration: 1.0s)");

    // What was read is not written back: a write would cut short work on the package.
    EXPECT_FALSE(document->needsAutosave());
    auto writes = countWrites(document);
    scheduler->advance(1s);
    support::EventLoop::processPending();
    document->queue()->sync([] { });
    EXPECT_EQ(*writes, 0);
}

TEST_F(DocumentTest, ReadFailuresLeaveTheDocumentAsItWas)
{
    auto package = root() / "Item.tavro";
    savedDocument(package, studio::Composition::make());
    auto document = Document::make(scheduler);

    EXPECT_THROW(document->read(platform::foundation::FileWrapper::makeDirectory(), "Document"), Document::ReadError);

    // An unreadable configuration gives the empty one.
    platform::foundation::PropertyList::Dictionary broken;
    broken.set("version", platform::foundation::PropertyList(std::string("1.0.2")));
    packagetest::put(package / "Configuration.plist", platform::foundation::PropertyListSerialization::data(
        platform::foundation::PropertyList(std::move(broken)), platform::foundation::PropertyListSerialization::Format::binary));
    document->read(package, "Document");
    EXPECT_EQ(document->configuration(), Document::Configuration {});
    auto composition = document->composition();
    auto wrapper = document->packageFileWrapper();

    packagetest::put(package / "Composition.plist", { 'b', 'r', 'o', 'k', 'e', 'n' });
    EXPECT_ANY_THROW(document->read(package, "Document"));
    EXPECT_EQ(writer->containing("Document failed to read: ").size(), 1u);
    EXPECT_EQ(document->composition(), composition);
    EXPECT_EQ(document->packageFileWrapper(), wrapper);
}

TEST_F(DocumentTest, WritingWithoutStateStoresTheEmptyCompositionAndConfiguration)
{
    auto package = root() / "Empty.tavro";
    savedDocument(package, nullptr);
    auto compositionList = platform::foundation::PropertyListSerialization::fromData(packagetest::contents(package / "Composition.plist"));
    auto composition = compositionList.dictionary();
    ASSERT_TRUE(composition);
    auto size = composition->find("size")->dictionary();
    EXPECT_EQ(*size->find("width")->real(), 1280.0);
    EXPECT_EQ(*size->find("height")->real(), 720.0);
    EXPECT_EQ(*size->find("pixelDensity")->real(), 1.0);
    EXPECT_EQ(*composition->find("frameRate")->real(), 24.0);
    auto configurationList = platform::foundation::PropertyListSerialization::fromData(packagetest::contents(package / "Configuration.plist"));
    auto configuration = configurationList.dictionary();
    EXPECT_EQ(*configuration->find("view")->string(), "$null");
    EXPECT_EQ(*configuration->find("export")->string(), "$null");
    EXPECT_EQ(Document::make(scheduler)->description(), "Document(size: nil, fps: nil, duration: nil)");
}

TEST_F(DocumentTest, PreviewRendersOneImageOnce)
{
    auto movie = packagetest::movie("preview-320x240.mov", { "-f", "lavfi", "-i", "testsrc=size=320x240:rate=30:duration=2", "-c:v", "mpeg4" });
    auto package = root() / "Item.tavro";
    auto composition = studio::Composition::make(studio::Size(320, 240, 1.0), 30.0);
    composition->add(studio::Track::make(studio::QuickTime::make(movie)));
    savedDocument(package, composition);
    auto document = Document::make(scheduler);
    document->read(package, "Document");

    for (std::optional<double> time : { std::optional<double>(1.0), std::optional<double>() }) {
        std::atomic<int> calls { 0 };
        std::shared_ptr<platform::graphics::MultiImage> image;
        document->preview(time, [&](auto result) {
            image = result;
            ++calls;
        });
        ASSERT_TRUE(support::pumpUntil([&] { return calls > 0; }, 60s));
        support::EventLoop::processPending();
        EXPECT_EQ(calls, 1);
        ASSERT_TRUE(image);
        auto pixels = image->cgImage();
        ASSERT_TRUE(pixels);
        EXPECT_EQ(pixels->width(), 320);
        EXPECT_EQ(pixels->height(), 240);
    }

    int calls = 0;
    Document::make(scheduler)->preview(1.0, [&](auto result) {
        EXPECT_FALSE(result);
        ++calls;
    });
    EXPECT_EQ(calls, 1);
}

TEST_F(DocumentTest, PresentedWhenItOrTheOpenDocumentOfItsPackageHasAWindow)
{
    auto controller = DocumentController::make();
    auto package = root() / "Item.tavro";
    auto document = savedDocument(package, studio::Composition::make());
    EXPECT_FALSE(document->isPresented());
    auto shown = window();
    document->addWindowController(shown);
    EXPECT_TRUE(document->isPresented());
    document->removeWindowController(shown);

    auto other = Document::make(scheduler);
    other->setFileURL(package);
    controller->addDocument(other);
    EXPECT_FALSE(document->isPresented());
    other->addWindowController(shown);
    EXPECT_TRUE(document->isPresented());
}

TEST_F(DocumentTest, ASaveWritesOnAWorkerWhileTheMainThreadGoesOn)
{
    // 200 MiB that the save copies (no original contents at a new place).
    auto big = root() / "in" / "big.mov";
    fs::create_directories(big.parent_path());
    {
        std::vector<std::uint8_t> chunk(1 << 20, 0x42);
        std::ofstream stream(big, std::ios::binary);
        for (int index = 0; index < 200; ++index)
            stream.write(reinterpret_cast<const char*>(chunk.data()), std::streamsize(chunk.size()));
    }
    auto composition = studio::Composition::make();
    composition->add(studio::Track::make(studio::QuickTime::make(big)));
    auto document = Document::make(composition, std::nullopt, scheduler);
    std::atomic<std::thread::id> writingThread;
    document->observeInvocations([&](auto invocation) {
        if (invocation == platform::foundation::DocumentBase::Invocation::writeSafely)
            writingThread = std::this_thread::get_id();
    });
    bool done = false;
    document->save(root() / "Big.tavro", "Document", SaveOperation::saveAs, [&](std::exception_ptr error) {
        EXPECT_FALSE(error);
        done = true;
    });
    // The state has been taken: the caller goes on while the movie is copied.
    int heartbeats = 0;
    auto heartbeat = platform::foundation::Timer::schedule(5ms, 5ms, [&](auto&) {
        if (!done)
            ++heartbeats;
    });
    EXPECT_TRUE(support::pumpUntil([&] { return done; }, 60s));
    heartbeat->invalidate();
    EXPECT_NE(writingThread.load(), std::this_thread::get_id());
    EXPECT_GT(heartbeats, 0);
    EXPECT_EQ(fs::file_size(root() / "Big.tavro" / "Library" / "big.mov"), 200u << 20);
}

TEST_F(DocumentTest, StateSetFromAWorkerWhileTheMainThreadSavesAndReads)
{
    auto document = Document::make(studio::Composition::make(), std::nullopt, scheduler);
    document->setFileURL(root() / "Item.tavro");
    std::atomic<bool> stop = false;
    std::thread worker([&] {
        for (int round = 0; round < 200 && !stop; ++round) {
            document->setComposition(studio::Composition::make(studio::Size(100 + round, 100, 1.0)));
            Document::Configuration configuration;
            configuration.view = Document::Configuration::View { double(round), std::nullopt };
            document->setConfiguration(configuration);
        }
    });
    int saves = 0;
    for (int round = 0; round < 20; ++round) {
        std::atomic<bool> saved = false;
        document->autosave([&](std::exception_ptr error) {
            EXPECT_FALSE(error);
            saved = true;
        });
        EXPECT_TRUE(support::pumpUntil([&] { return saved.load(); }, 60s));
        saves += saved;
        EXPECT_TRUE(document->composition());
        EXPECT_FALSE(document->description().empty());
        scheduler->advance(1s);
    }
    stop = true;
    worker.join();
    EXPECT_EQ(saves, 20);
}

using platform::foundation::PropertyList;
using platform::foundation::PropertyListSerialization;

PropertyList::Dictionary readList(const fs::path& file)
{
    auto list = PropertyListSerialization::fromData(packagetest::contents(file));
    return list.dictionary() ? *list.dictionary() : PropertyList::Dictionary {};
}

void writeList(const fs::path& file, PropertyList::Dictionary dictionary)
{
    packagetest::put(file, PropertyListSerialization::data(PropertyList(std::move(dictionary)), PropertyListSerialization::Format::binary));
}


// A package written by the first versions: tracks without a time scale, the GIF's
// speed in the configuration. It opens with every setting, the speed moved to the
// tracks, and survives a save unchanged.
TEST_F(DocumentTest, APackageOfTheFirstVersionKeepsItsSettings)
{
    auto package = root() / "Old.tavro";
    auto composition = studio::Composition::make(studio::Size(640, 480, 1.0), 30.0);
    composition->add(studio::Track::make(studio::QuickTime::make(packagetest::smallMovie("blue"))));
    savedDocument(package, composition);

    auto compositionList = readList(package / "Composition.plist");
    PropertyList::Array tracks;
    for (auto& track : *compositionList.find("tracks")->array()) {
        auto old = *track.dictionary();
        old.erase("timeScale");
        tracks.emplace_back(std::move(old));
    }
    compositionList.set("tracks", PropertyList(std::move(tracks)));
    compositionList.set("version", PropertyList(std::string("1.0.0")));
    writeList(package / "Composition.plist", std::move(compositionList));

    Document::Configuration old;
    old.view = Document::Configuration::View { 120.0, std::nullopt };
    Setting::Resize size;
    size.mode = Setting::Resize::Mode::fit;
    size.width = 400.0;
    media::Configuration::Palette palette;
    palette.colorCount = 128;
    palette.mode = media::Configuration::Palette::Mode::local;
    old.exportSettings = Document::Configuration::Export { size, media::Configuration::GIF::make(2.0, 0, 1.5, palette, std::nullopt, 3) };
    auto configurationList = *document::propertyListEncoder().encodeToValue(document::ConfigurationModel(old)).dictionary();
    configurationList.set("version", PropertyList(std::string("1.0.0")));
    writeList(package / "Configuration.plist", std::move(configurationList));

    auto expected = old;
    expected.exportSettings->gif->speedMultiplier = 1.0;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "as migrated" : "after a save");
        auto document = Document::make(scheduler);
        document->read(package, "Document");
        ASSERT_TRUE(document->configuration());
        EXPECT_EQ(document->configuration(), expected);
        ASSERT_EQ(document->composition()->tracks().size(), 1u);
        auto written = readList(package / "Composition.plist");
        EXPECT_EQ(*written.find("tracks")->array()->at(0).dictionary()->find("timeScale")->real(), 0.5);
        EXPECT_EQ(*readList(package / "Configuration.plist").find("version")->string(), "1.0.2");
        if (round == 0) {
            document->setConfiguration(std::nullopt);
            document->setConfiguration(document::ConfigurationModel(expected).configuration());
            saveAndWait(document, package);
        }
    }
}

// A configuration this version cannot decode is written back as it was, not as
// "$null", until the user sets a new one.
TEST_F(DocumentTest, AnUnreadableConfigurationIsKeptOnDiskAcrossSaves)
{
    auto package = root() / "Item.tavro";
    savedDocument(package, studio::Composition::make());
    PropertyList::Dictionary strange;
    strange.set("version", PropertyList(std::string("1.0.2")));
    strange.set("view", PropertyList(std::string("from a later version")));
    strange.set("export", PropertyList(std::int64_t(7)));
    writeList(package / "Configuration.plist", strange);
    auto original = packagetest::contents(package / "Configuration.plist");

    auto document = Document::make(scheduler);
    document->read(package, "Document");
    EXPECT_EQ(document->configuration(), Document::Configuration {});
    EXPECT_EQ(writer->containing("[WARN] The document's configuration cannot be read and is kept as it is: ").size(), 1u);
    document->setComposition(studio::Composition::make(studio::Size(320, 240, 1.0), 25.0));
    saveAndWait(document, package);
    EXPECT_EQ(packagetest::contents(package / "Configuration.plist"), original);

    Document::Configuration chosen;
    chosen.view = Document::Configuration::View { 60.0, 1.0 };
    document->setConfiguration(chosen);
    saveAndWait(document, package);
    auto reopened = Document::make(scheduler);
    reopened->read(package, "Document");
    EXPECT_EQ(reopened->configuration(), chosen);
}

// A damaged configuration file (no property list at all) never keeps its package from
// opening: the document opens with no settings, one warning says so, and the file is
// kept as it was. Settings no export can use are brought into range as they are read.
TEST_F(DocumentTest, ADamagedOrOutOfRangeConfigurationOpensWithSettingsInRange)
{
    auto package = root() / "Item.tavro";
    // An old composition, so that its migration reads the configuration too.
    savedDocument(package, studio::Composition::make(studio::Size(320, 240, 1.0), 25.0));
    auto compositionList = readList(package / "Composition.plist");
    compositionList.set("version", PropertyList(std::string("1.0.0")));
    auto const oldComposition = compositionList;

    media::Configuration::Palette palette;
    palette.colorCount = 64;
    auto const gif = media::Configuration::GIF::make(1.0, 2, 0.5, palette, std::nullopt, 3);
    Setting::Resize size;
    size.mode = Setting::Resize::Mode::fit;
    size.width = 400.0;
    auto encoded = [&](std::function<void(Document::Configuration&)> change) {
        Document::Configuration configuration;
        configuration.exportSettings = Document::Configuration::Export { size, gif };
        change(configuration);
        return platform::foundation::PropertyListSerialization::data(
            document::propertyListEncoder().encodeToValue(document::ConfigurationModel(configuration)),
            platform::foundation::PropertyListSerialization::Format::binary);
    };
    auto const whole = encoded([](Document::Configuration&) { });
    std::vector<std::uint8_t> randomBytes(300);
    std::uint32_t seed = 12345;
    for (auto& byte : randomBytes)
        byte = static_cast<std::uint8_t>((seed = seed * 1103515245 + 12345) >> 16);

    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        // None: opens with no settings and one warning, the file left as it was.
        std::optional<std::function<void(Document::Configuration&)>> expected;
    };
    const Case cases[] = {
        { "random bytes", randomBytes, std::nullopt },
        { "empty", {}, std::nullopt },
        { "a binary list cut short", std::vector<std::uint8_t>(whole.begin(), whole.begin() + whole.size() / 2), std::nullopt },
        { "a pause that is no number", encoded([](auto& c) { c.exportSettings->gif->repeatPause = std::nan(""); }),
            [](auto& c) { c.exportSettings->gif->repeatPause = 0; } },
        { "repeat count -5", encoded([](auto& c) { c.exportSettings->gif->repeatCount = -5; }),
            [](auto& c) { c.exportSettings->gif->repeatCount = -1; } },
        { "100000 colours", encoded([](auto& c) { c.exportSettings->gif->palette.colorCount = 100000; }),
            [](auto& c) { c.exportSettings->gif->palette.colorCount = 256; } },
        { "an infinite width", encoded([](auto& c) { c.exportSettings->size->width = INFINITY; }),
            [](auto& c) { c.exportSettings->size->width.reset(); } },
        { "a Bayer scale of 9 and a pause of an hour", encoded([](auto& c) {
              c.exportSettings->gif->bayerScale = 9;
              c.exportSettings->gif->repeatPause = 3600;
          }),
            [](auto& c) {
                c.exportSettings->gif->bayerScale = 5;
                c.exportSettings->gif->repeatPause = 655.35;
            } },
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        writeList(package / "Composition.plist", oldComposition);
        packagetest::put(package / "Configuration.plist", each.bytes);
        auto const warnings = writer->containing("[WARN]").size();
        auto const ranged = writer->containing("[WARN] Brought the document configuration's values into range: ").size();
        auto document = Document::make(scheduler);
        ASSERT_NO_THROW(document->read(package, "Document"));
        ASSERT_TRUE(document->composition());
        if (!each.expected) {
            EXPECT_EQ(document->configuration(), Document::Configuration {});
            EXPECT_EQ(writer->containing("[WARN]").size(), warnings + 1);
            EXPECT_EQ(packagetest::contents(package / "Configuration.plist"), each.bytes);
            continue;
        }
        Document::Configuration expected;
        expected.exportSettings = Document::Configuration::Export { size, gif };
        (*each.expected)(expected);
        EXPECT_EQ(document->configuration(), expected);
        EXPECT_EQ(writer->containing("[WARN] Brought the document configuration's values into range: ").size(), ranged + 1);
    }
}

}}
