// Reactive headers before Qt's: Qt defines `signals` as a keyword.
#include "Vistrel/Recording/SessionFixtures.hpp"

#include "Tavro/Media/Media.Center.Item.hpp"
#include "Tavro/Media/Media.Center.hpp"

#include "Media/Writer/Writer.Asset.hpp"
#include "Platform/Graphics/Image.hpp"
#include "Platform/Graphics/MultiImage.hpp"
#include "Support/EventLoop.hpp"
#include "Support/LogCollector.hpp"
#include "Support/Samples.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/WidgetApplication.hpp"
#include "Vistrel/Recording/Recording.Session.Manager.hpp"
#include "Vistrel/Screen/Screen.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

using namespace std::chrono_literals;
using Item = tavro::MediaCenter::Item;
using Status = Item::Status;

namespace {

// 1280 × 800: the left half red, the right half blue.
std::uint32_t halves(int x, int)
{
    return x < 640 ? 0xffff0000u : 0xff0000ffu;
}

// The session fixture (fake screens, a selector, virtual time) with a session
// manager whose recording slot a media center of the test's own watches, in a
// temporary home.
class MediaCenterPickup : public vistrel::test::SelectorSessionTest {
protected:
    MediaCenterPickup() { support::WidgetApplication::application(); }

    void SetUp() override
    {
        vistrel::test::SelectorSessionTest::SetUp();
        for (auto name : { "HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME" }) {
            const char* value = std::getenv(name);
            saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            ::setenv(name, (std::filesystem::path(home.path()) / name).c_str(), 1);
        }
        log.emplace();
        manager = vistrel::ScreenRecordingSessionManager::make();
        center->registerCenter(manager);
    }

    void TearDown() override
    {
        for (auto& made : manager->sessions())
            made->cancel();
        support::pumpUntil([&] { return center->items().empty(); }, 10s);
        center.reset();
        log.reset();
        for (auto& [name, value] : saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        vistrel::test::SelectorSessionTest::TearDown();
    }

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
    std::shared_ptr<media::Recorder> movieRecorder()
    {
        captor = mediatest::TestCaptor::make([](mediatest::TestCaptor& self) { self.report(media::Captor::State::capturing); },
            [](mediatest::TestCaptor& self) { self.report(media::Captor::State::idle); });
        auto writer = media::AssetWriter::make(home.file("recording.mov"),
            { media::Configuration::Size::make(1280, 800), std::nullopt, media::AssetWriter::CodecType::appleProRes422(), std::nullopt });
        return media::Recorder::make(captor, writer);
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
    std::shared_ptr<mediatest::TestCaptor> captor;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

}

TEST_F(MediaCenterPickup, TheFirstFrameOfARecordingBecomesAProcessingItemWithItsThumbnail)
{
    auto session = record(movieRecorder());
    EXPECT_TRUE(center->items().empty());
    captor->deliver(support::makeSample(1280, 800, 0, 60, halves));
    captor->deliver(support::makeSample(1280, 800, 1, 60, halves));

    ASSERT_TRUE(support::pumpUntil([&] { return center->items().size() == 1; }, 10s));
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
    EXPECT_TRUE(support::pumpUntil([&] { return center->items().empty(); }, 10s));
}

TEST_F(MediaCenterPickup, ASessionCancelledBeforeItsFirstFrameLeavesNoItem)
{
    auto session = record(movieRecorder());
    session->cancel();
    captor->deliver(support::makeSample(1280, 800, 0, 60, halves));
    support::pumpUntil([] { return false; }, 100ms);
    EXPECT_TRUE(center->items().empty());
}

TEST_F(MediaCenterPickup, ARecorderWithoutAFileWriterIsIgnored)
{
    // The fixture's rig: a test captor joined to a writer of no file.
    record(rig.recorder);
    rig.captor->deliver(support::makeSample(64, 48, 0, 60, halves));
    support::pumpUntil([] { return false; }, 100ms);
    EXPECT_TRUE(center->items().empty());
    EXPECT_EQ(countLines("Ignoring recorder with non-url writer: FakeWriter"), 1u);
}
