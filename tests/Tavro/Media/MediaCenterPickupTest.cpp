// Reactive headers before Qt's: Qt defines `signals` as a keyword.
#include "Vistrel/Recording/MovieFixtures.hpp"
#include "Vistrel/Recording/SessionFixtures.hpp"

#include "Tavro/Media/Media.Center.Item.hpp"
#include "Tavro/Media/Media.Center.hpp"

#include "Tavro/Accessory/Accessory.Resources.hpp"
#include "Tavro/Application/Preferences.hpp"
#include "Tavro/Tavro/Tavro.Document.hpp"

#include "Internal/Preferences.hpp"
#include "Media/ErrorText.hpp"
#include "Media/Writer/Writer.Asset.hpp"
#include "Persist/Model/DataStack.hpp"
#include "Persist/Model/Media.hpp"
#include "Platform/Display/Screen.hpp"
#include "Platform/Display/WindowServer.hpp"
#include "Platform/Display/helper/WindowHelperClient.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/Store/DataStack.hpp"
#include "Shared/AppURL.hpp"
#include "Platform/Graphics/Image.hpp"
#include "Platform/Graphics/MultiImage.hpp"
#include "Support/Environment.hpp"
#include "Support/EventLoop.hpp"
#include "Support/MainQueueDrain.hpp"
#include "Support/LogCollector.hpp"
#include "Support/Samples.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/WidgetApplication.hpp"
#include "Support/Xvfb.hpp"
#include "Vistrel/Recording/Recording.Session.Manager.hpp"
#include "Vistrel/Screen/Screen.hpp"
#include "Vistrel/Utility/Utility.Window.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using Item = tavro::MediaCenter::Item;
using Status = Item::Status;

// 1280 × 800: the left half red, the right half blue.
std::uint32_t halves(int x, int)
{
    return x < 640 ? 0xffff0000u : 0xff0000ffu;
}

// 640 × 360 frame `n`: quadrants red, lime, blue, white, and a 40 × 40 yellow square
// at x = 8n mod 600, y = 160.
std::uint32_t quadrants(int x, int y, int n)
{
    int left = (8 * n) % 600;
    if (x >= left && x < left + 40 && y >= 160 && y < 200)
        return 0xffffff00u;
    if (y < 180)
        return x < 320 ? 0xffff0000u : 0xff00ff00u;
    return x < 320 ? 0xff0000ffu : 0xffffffffu;
}

std::string probe(const std::filesystem::path& file, const std::string& entries)
{
    return support::ffprobe({ "-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries", entries, "-of", "default=nw=1",
        file.string() });
}

// A session manager whose recording slot a media center of the test's own watches,
// in a temporary home, over the screens and windows `Base` sets up.
template <class Base>
class MediaCenterHome : public Base {
protected:
    MediaCenterHome() { support::WidgetApplication::application(); }

    void SetUp() override
    {
        Base::SetUp();
        for (auto name : { "HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME" }) {
            environment.set(name, (std::filesystem::path(home.path()) / name).string());
        }
        log.emplace();
        previousPreferences = internal::Preferences::shared();
        internal::Preferences::setShared(internal::Preferences::make(platform::foundation::UserDefaults::make(home.file("defaults.plist"))));
        bool stored = false;
        persist::DataStack::setUp([&] { stored = true; });
        ASSERT_TRUE(support::pumpUntil([&] { return stored; }, 60s));
        tavro::registerResources();
        controller = tavro::makeDocumentController();
        platform::foundation::DocumentController::setShared(controller);
        output = std::filesystem::path(home.path()) / "Output";
        std::filesystem::create_directories(output);
        tavro::Preferences::general().outputDirectoryPath->set(output.string());
        manager = vistrel::ScreenRecordingSessionManager::make();
        center->registerCenter(manager);
    }

    void TearDown() override
    {
        for (auto& made : manager->sessions())
            made->cancel();
        support::drainMainQueue();
        center.reset();
        if (controller) {
            for (auto& document : controller->documents())
                controller->removeDocument(document);
        }
        platform::foundation::DocumentController::setShared(nullptr);
        platform::store::DataStack::setDefaultStack(nullptr);
        if (previousPreferences)
            internal::Preferences::setShared(previousPreferences);
        log.reset();
        environment.restore();
        Base::TearDown();
    }

    size_t countLines(const std::string& text) const
    {
        size_t count = 0;
        for (auto& line : log->collector->lines())
            count += line.find(text) != std::string::npos;
        return count;
    }

    support::TemporaryDirectory home;
    std::optional<support::DefaultLogScope> log;
    std::shared_ptr<vistrel::ScreenRecordingSessionManager> manager;
    std::shared_ptr<tavro::MediaCenter> center = tavro::MediaCenter::make();
    std::shared_ptr<persist::DocumentController> controller;
    std::filesystem::path output;

private:
    std::shared_ptr<internal::Preferences> previousPreferences;
    support::EnvironmentChanges environment;
};

// The media center over the session fixture (fake screens, a selector, virtual time).
class MediaCenterPickup : public MediaCenterHome<vistrel::test::SelectorSessionTest> {
protected:
    // A session recording through `recorder` at once, as the application makes one.
    std::shared_ptr<vistrel::ScreenRecordingSession> record(const std::shared_ptr<media::Recorder>& recorder)
    {
        delegate->recorder = recorder;
        auto made = vistrel::ScreenRecordingSession::make(delegate, nullptr, nullptr, std::nullopt, scheduler);
        manager->add(made);
        made->select();
        selector->select(petrin::Rect::make(100, 100, 400, 300), vistrel::Screen::screens()[0]);
        made->record();
        EXPECT_EQ(manager->recordingSession(), made);
        return made;
    }

    // A test captor (capturing on start, idle on stop) joined to the ProRes movie writer.
    std::shared_ptr<media::Recorder> movieRecorder(int width = 1280, int height = 800, std::optional<std::filesystem::path> path = std::nullopt)
    {
        captor = mediatest::TestCaptor::make([](mediatest::TestCaptor& self) { self.report(media::Captor::State::capturing); },
            [](mediatest::TestCaptor& self) { self.report(media::Captor::State::idle); });
        writer = media::AssetWriter::make(path ? path->string() : home.file("recording.mov"),
            { media::Configuration::Size::make(width, height), std::nullopt, media::AssetWriter::CodecType::appleProRes422(), std::nullopt });
        return media::Recorder::make(captor, writer);
    }

    std::shared_ptr<mediatest::TestCaptor> captor;
    std::shared_ptr<media::AssetWriter> writer;
};

// The media center over the X server's own screens and windows, recording with the
// screen captor.
class MediaCenterWindowRecording : public MediaCenterHome<support::WidgetTest> {
protected:
    void SetUp() override
    {
        support::Xvfb::ensure();
        platform::display::ScreenSource::setCurrent(nullptr);
        platform::display::WindowServer::setCurrent(platform::display::RecordingWindowServer::make());
        MediaCenterHome::SetUp();
    }
    void TearDown() override
    {
        MediaCenterHome::TearDown();
        platform::display::WindowServer::setCurrent(nullptr);
    }
};

TEST_F(MediaCenterPickup, TheFirstFrameOfARecordingBecomesAProcessingItemWithItsThumbnail)
{
    auto session = record(movieRecorder());
    EXPECT_TRUE(center->items().empty());
    captor->deliver(support::makeSample(1280, 800, 0, 60, halves));
    captor->deliver(support::makeSample(1280, 800, 1, 60, halves));

    ASSERT_TRUE(support::pumpUntil([&] { return center->items().size() == 1; }, 60s));
    auto item = center->items().front();
    EXPECT_EQ(item->state(), Status::processing);
    ASSERT_TRUE(item->filename());
    EXPECT_TRUE(std::regex_match(*item->filename(), std::regex(R"(^\d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d\.gif$)"))) << *item->filename();
    auto image = item->image();
    ASSERT_TRUE(image);
    auto pixels = image->cgImage();
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels->width(), 256);
    EXPECT_EQ(pixels->height(), 256);
    for (auto [x, red, blue] : { std::tuple { 64, 255, 0 }, std::tuple { 192, 0, 255 } }) {
        auto pixel = pixels->pixel(x, 128);
        EXPECT_NEAR(pixel.red, red, 4) << x;
        EXPECT_NEAR(pixel.green, 0, 4) << x;
        EXPECT_NEAR(pixel.blue, blue, 4) << x;
    }

    // Only the first frame makes an item.
    captor->deliver(support::makeSample(1280, 800, 2, 60, halves));
    support::EventLoop::processPending();
    EXPECT_EQ(center->items().size(), 1u);

    // The recording cancelled: its processing ends and the item leaves the list.
    session->cancel();
    EXPECT_TRUE(support::pumpUntil([&] { return center->items().empty(); }, 60s));
}

TEST_F(MediaCenterPickup, ASessionCancelledBeforeItsFirstFrameLeavesNoItem)
{
    auto recorder = movieRecorder();
    auto session = record(recorder);
    session->cancel();
    captor->deliver(support::makeSample(1280, 800, 0, 60, halves));
    // The recorder has let go of its writer and whatever the frame set off on the
    // main thread has run: an item would be there now.
    ASSERT_TRUE(support::pumpUntil([&] { return recorder->state() == media::Recorder::State::cancelled; }, 1min));
    ASSERT_TRUE(support::drainMainQueue());
    EXPECT_TRUE(center->items().empty());
}

TEST_F(MediaCenterPickup, ARecorderWithoutAFileWriterIsIgnored)
{
    // The fixture's rig: a test captor joined to a writer of no file.
    record(rig.recorder);
    rig.captor->deliver(support::makeSample(64, 48, 0, 60, halves));
    ASSERT_TRUE(support::pumpUntil([&] { return countLines("Ignoring recorder with non-url writer: FakeWriter") > 0; }, 1min));
    ASSERT_TRUE(support::drainMainQueue());
    EXPECT_TRUE(center->items().empty());
    EXPECT_EQ(countLines("Ignoring recorder with non-url writer: FakeWriter"), 1u);
}

TEST_F(MediaCenterPickup, AStoppedRecordingBecomesAStoredItemWithItsFirstGIF)
{
    auto recording = shared::AppURL::temporary() / "session.mov";
    auto session = record(movieRecorder(640, 360, recording));
    // Each frame once the writer's queue has room for it, as a screen the writer keeps
    // up with delivers them: a burst into a full queue would be dropped by design.
    for (int n = 0; n < 120; ++n) {
        if (n > 0) {
            ASSERT_TRUE(support::pumpUntil([&] { return writer->platformInput()->room() > 0; }, 60s)) << "frame " << n;
        }
        captor->deliver(support::makeSample(640, 360, n, 60, [n](int x, int y) { return quadrants(x, y, n); }));
    }
    ASSERT_TRUE(support::pumpUntil([&] { return center->items().size() == 1; }, 60s));
    auto item = center->items().front();
    session->stop();
    EXPECT_EQ(countLines("and was dropped"), 0u);

    ASSERT_TRUE(support::pumpUntil([&] { return (item->state() == Status::ready && item->fileSize()) || item->state() == Status::errored; }, 120s));
    ASSERT_EQ(item->state(), Status::ready) << item->state().description();
    EXPECT_FALSE(std::filesystem::exists(recording));
    auto package = item->documentURL();
    ASSERT_TRUE(package);
    EXPECT_TRUE(std::filesystem::exists(*package / "Composition.plist"));
    EXPECT_TRUE(std::filesystem::exists(*package / "Configuration.plist"));
    EXPECT_TRUE(std::filesystem::exists(*package / "Library" / "session.mov"));
    auto row = platform::store::DataStack::defaultStack()->mainContext().fetchExisting<persist::Media>(*item->modelID());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->codecRaw(), "apcn");
    EXPECT_NEAR(row->duration(), 2.0, 1.0 / 60 + 1e-9);
    auto gif = output / *item->filename();
    ASSERT_TRUE(std::filesystem::exists(gif));
    EXPECT_EQ(*item->fileSize(), static_cast<std::int64_t>(std::filesystem::file_size(gif)));
    auto facts = probe(gif, "stream=codec_name,width,height,nb_read_frames");
    EXPECT_NE(facts.find("codec_name=gif"), std::string::npos) << facts;
    EXPECT_NE(facts.find("width=640"), std::string::npos) << facts;
    EXPECT_NE(facts.find("height=360"), std::string::npos) << facts;
    EXPECT_NE(facts.find("nb_read_frames=34"), std::string::npos) << facts;
}

TEST_F(MediaCenterWindowRecording, ARecordedWindowClosedAfterTwoSecondsBecomesAReadyItemWithItsMovie)
{
    auto delegate = std::make_shared<vistrel::test::MovieDelegate>();
    delegate->selector = vistrel::ScreenSelector::make(vistrel::ScreenSelectorUIManager::make(nullptr, std::make_shared<vistrel::test::TestFactory>()));
    delegate->selector->setMode(vistrel::ScreenSelection::Mode::window);
    delegate->path = (shared::AppURL::temporary() / "window.mov").string();

    // A top-level window of another program, which closes it (an unmap).
    support::WindowHelper helper;
    const auto id = vistrel::WindowId(helper.window("Recorded", 120, 120, 320, 240, "0000ffff"));
    std::optional<vistrel::ScreenWindow> found;
    ASSERT_TRUE(support::pumpUntil(
        [&] {
            found = vistrel::ScreenWindowUtility::window(id);
            return found && found->isOnScreen == true;
        },
        60s));

    auto session = vistrel::ScreenRecordingSession::make(delegate, nullptr, nullptr, std::nullopt);
    manager->add(session);
    session->select();
    delegate->selector->setSelection(vistrel::ScreenSelection::withWindow(*found, vistrel::Screen::main()));
    session->record();
    ASSERT_TRUE(session->isRecording());
    EXPECT_EQ(manager->recordingSession(), session);
    // Two seconds of frames on the captor's own clock, then the window goes.
    ASSERT_TRUE(vistrel::test::pumpUntilCaptured(*delegate, 2.0));
    const double lastBeforeEnd = delegate->captured->last();
    helper.command("unmap " + std::to_string(id));
    ASSERT_TRUE(support::pumpUntil([&] { return vistrel::ScreenRecordingSession::isTerminated(session->state()); }, 120s));
    EXPECT_EQ(session->state(), vistrel::ScreenRecordingSession::State::finished) << media::describeError(session->error());

    ASSERT_TRUE(support::pumpUntil([&] { return !center->items().empty(); }, 60s));
    EXPECT_EQ(center->items().size(), 1u);
    auto item = center->items().front();
    ASSERT_TRUE(support::pumpUntil([&] { return (item->state() == Status::ready && item->fileSize()) || item->state() == Status::errored; }, 120s));
    ASSERT_EQ(item->state(), Status::ready) << item->state().description();
    // The movie moved into the item's package, holding the frames the captor handed
    // over up to the window's closing.
    EXPECT_FALSE(std::filesystem::exists(delegate->path));
    auto package = item->documentURL();
    ASSERT_TRUE(package);
    vistrel::test::expectMovieOfCapturedFrames((*package / "Library" / "window.mov").string(), *delegate, lastBeforeEnd);
}

}}
