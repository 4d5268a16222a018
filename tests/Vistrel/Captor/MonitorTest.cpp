#include "Vistrel/Captor/Captor.Screen.hpp"
#include "Vistrel/Extension/Extension.Geometry.hpp"
#include "Vistrel/Interaction/Interaction.Manager.View.hpp"
#include "Vistrel/Interaction/Interaction.Manager.hpp"
#include "Vistrel/Screen/Screen.Link.hpp"
#include "Vistrel/Screen/Screen.Observer.hpp"
#include "Vistrel/Screen/Screen.hpp"

#include "Media/ErrorText.hpp"
#include "Media/Fakes.hpp"
#include "Media/Recorder/Recorder.hpp"
#include "Media/Writer/Writer.Asset.hpp"
#include "Platform/Display/EventMonitor.hpp"
#include "Platform/Display/Screen.hpp"
#include "Support/EventLoop.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/WidgetApplication.hpp"
#include "Support/Xvfb.hpp"
#include "Support/XvfbInput.hpp"

#include <QCoreApplication>

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stdexcept>

namespace { namespace TAVRO_TEST_FILE {

using namespace vistrel;
using platform::display::EventMonitor;

// The default source, keeping the last overlay the captor handed it so the test
// can read what reached it after the captor let go.
class KeepingSource final : public ScreenCaptorSource {
public:
    std::shared_ptr<InteractionManager> interactionManager() const override { return m_inner->interactionManager(); }
    void setInteractionManager(std::shared_ptr<InteractionManager> manager) override
    {
        if (manager) {
            std::lock_guard guard(m_mutex);
            m_kept = manager;
        }
        m_inner->setInteractionManager(std::move(manager));
    }
    using ScreenCaptorSource::area;
    std::optional<Image> area(std::optional<petrin::Rect> bounds, std::optional<WindowId> window,
        std::optional<std::uint32_t> listOptions, std::optional<std::uint32_t> imageOptions) override
    {
        return m_inner->area(bounds, window, listOptions, imageOptions);
    }
    std::optional<Image> area(std::optional<petrin::Rect> bounds, const std::vector<WindowId>& windows,
        std::optional<std::uint32_t> options) override
    {
        return m_inner->area(bounds, windows, options);
    }
    std::optional<Image> cursor(std::optional<petrin::Rect> bounds) override { return m_inner->cursor(bounds); }

    std::shared_ptr<InteractionManager> kept() const
    {
        std::lock_guard guard(m_mutex);
        return m_kept;
    }

private:
    std::shared_ptr<ScreenCaptorDefaultSource> m_inner = std::make_shared<ScreenCaptorDefaultSource>();
    mutable std::mutex m_mutex;
    std::shared_ptr<InteractionManager> m_kept;
};

// Lowers the process's file-size limit to `bytes` for its life, with the signal
// that limit raises ignored, so a write past it fails as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(std::uintmax_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_kept);
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = m_kept;
        lowered.rlim_cur = rlim_t(bytes);
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_kept);
        std::signal(SIGXFSZ, m_signal);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_kept {};
    void (*m_signal)(int) = SIG_DFL;
};

// X keycodes (evdev + 8).
constexpr std::uint8_t keyA = 38, keyS = 39, keyD = 40, keyQ = 24, keyW = 25, keyE = 26;

class MonitorTest : public support::WidgetTest {
protected:
    void SetUp() override
    {
        support::Xvfb::ensure();
        platform::display::ScreenSource::setCurrent(nullptr);
        input.emplace();
        baseline = EventMonitor::globalMonitorCount();
    }

    std::shared_ptr<ScreenCaptor> makeCaptor(ScreenCaptor::Capture capture)
    {
        ScreenCaptor::Configuration configuration;
        configuration.capture = capture;
        configuration.frameRate = 30;
        configuration.pixelBufferAttributes = platform::media::Dictionary {
            {platform::media::kCVPixelBufferPixelFormatTypeKey, platform::media::kCVPixelFormatType_32ARGB}};
        return ScreenCaptor::make(source, ScreenSelection::withGlobal(petrin::Rect::make(100, 400, 400, 300), Screen::main()),
            configuration);
    }

    // Every keystroke text the overlay shows.
    std::string shown() const
    {
        std::string text;
        if (auto manager = source->kept())
            for (auto* view : manager->view().keyboardViews())
                text += view->string();
        return text;
    }

    void type(std::initializer_list<std::uint8_t> keys)
    {
        for (auto key : keys) {
            input->press(key);
            input->release(key);
        }
    }

    bool monitorsOff() const
    {
        return EventMonitor::globalMonitorCount() == baseline && !EventMonitor::isReceivingGlobalKeys();
    }

    std::shared_ptr<KeepingSource> source = std::make_shared<KeepingSource>();
    std::optional<support::XvfbInput> input;
    std::size_t baseline = 0;
};

TEST_F(MonitorTest, KeysReachTheCaptorOnlyWhileItCapturesWhicheverWayItEnds)
{
    struct Road {
        const char* name;
        // Ends the recording; the recorder is there for the roads that need one.
        std::function<void(std::shared_ptr<ScreenCaptor>&, std::shared_ptr<media::Recorder>&, mediatest::FakeWriter&)> end;
        media::Captor::State after;
        // Records into a real movie file instead of the fake writer.
        bool intoMovie = false;
    };
    using CaptorState = media::Captor::State;
    support::TemporaryDirectory folder;
    const Road roads[] = {
        {"stop", [](auto& captor, auto&, auto&) { captor->stop(); }, CaptorState::idle},
        {"cancel", [](auto&, auto& recorder, auto&) { recorder->cancel(); }, CaptorState::idle},
        {"link stopped", [](auto& captor, auto&, auto&) { captor->screenLink()->stop(); }, CaptorState::idle},
        {"selection taken away", [](auto& captor, auto&, auto&) { captor->setSelection(std::nullopt); },
            CaptorState::interrupted},
        {"screen change whose rebuild fails",
            [](auto& captor, auto&, auto&) {
                // The recorded screen is unplugged: the link cannot be made again for it.
                auto observer = ScreenConfigurationObserver::make();
                observer->start();
                auto screens = platform::display::FakeScreenSource::make();
                platform::display::ScreenSource::setCurrent(screens);
                struct Restore {
                    ~Restore() { platform::display::ScreenSource::setCurrent(nullptr); }
                } restore;
                screens->setMonitors({{"another", toGraphics(Screen::frame(Screen::main())), 1.0, 60.0, true}});
                ASSERT_TRUE(support::EventLoop::pumpUntil(
                    [&] { return captor->state() != media::Captor::State::capturing; }, std::chrono::seconds(30)));
                EXPECT_EQ(captor->screenLink(), nullptr) << "the rebuild failed";
            },
            CaptorState::interrupted},
        {"render failure",
            [](auto& captor, auto&, auto&) {
                captor->setFrameRenderer([](const auto&, const auto&, auto&) {
                    throw ScreenCaptorError(ScreenCaptorError::Kind::cannotRenderFrame);
                });
                ASSERT_TRUE(support::EventLoop::pumpUntil(
                    [&] { return captor->state() != media::Captor::State::capturing; }, std::chrono::seconds(30)));
            },
            CaptorState::interrupted},
        {"writer failure",
            [](auto&, auto&, auto& writer) {
                writer.report(media::Writer::State::failed, std::make_exception_ptr(std::runtime_error("disk full")));
            },
            CaptorState::idle},
        {"writer failure from a full disk",
            [](auto& captor, auto& recorder, auto&) {
                // The movie may grow by no more than it has: its next write fails.
                const auto& movie = std::dynamic_pointer_cast<media::URLWriter>(recorder->writer())->url();
                ASSERT_TRUE(support::EventLoop::pumpUntil(
                    [&] { return std::filesystem::exists(movie) && std::filesystem::file_size(movie) > 0; }, std::chrono::seconds(30)));
                FileSizeLimit full(std::filesystem::file_size(movie));
                // The recorder stops the captor once the writer has failed.
                ASSERT_TRUE(support::EventLoop::pumpUntil(
                    [&] { return captor->state() != media::Captor::State::capturing; }, std::chrono::seconds(30)));
                EXPECT_EQ(recorder->state(), media::Recorder::State::failed);
                EXPECT_TRUE(media::describeError(recorder->error()).starts_with("writer(reason: AssetWriterError.cannotWrite"))
                    << media::describeError(recorder->error());
            },
            CaptorState::idle, true},
        {"release",
            [](auto& captor, auto& recorder, auto&) {
                recorder.reset();
                captor.reset();
            },
            CaptorState::idle},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        source = std::make_shared<KeepingSource>();
        auto captor = makeCaptor(ScreenCaptor::Capture::cursor() | ScreenCaptor::Capture::keyboardInteractions()
            | ScreenCaptor::Capture::mouseInteractions());
        auto writer = mediatest::FakeWriter::make();
        std::shared_ptr<media::Writer> recorded = writer;
        if (road.intoMovie)
            recorded = media::AssetWriter::make(folder.file(std::string(road.name) + ".mov"),
                {media::Configuration::Size::make(400, 300), std::nullopt, media::AssetWriter::CodecType::appleProRes422(), std::nullopt});
        auto recorder = media::Recorder::make(captor, recorded);
        recorder->start();
        ASSERT_EQ(captor->state(), media::Captor::State::capturing);
        ASSERT_TRUE(support::EventLoop::pumpUntil([&] { return EventMonitor::isReceivingGlobalKeys(); }, std::chrono::seconds(60)));

        type({keyA, keyS, keyD});
        ASSERT_TRUE(support::EventLoop::pumpUntil([&] { return shown().size() >= 3; }, std::chrono::seconds(60)))
            << "'" << shown() << "'";
        const std::string before = shown();

        std::weak_ptr<ScreenCaptor> weak = captor;
        road.end(captor, recorder, *writer);
        recorder.reset();
        if (captor)
            EXPECT_EQ(captor->state(), road.after);
        else
            EXPECT_TRUE(support::EventLoop::pumpUntil([&] { return weak.expired(); }, std::chrono::seconds(60)));
        // Typed at once, while the switch may still be on its way to the main thread.
        type({keyQ});
        ASSERT_TRUE(support::EventLoop::pumpUntil([&] { return monitorsOff(); }, std::chrono::seconds(60)));
        // Typed once the monitors are off: nothing selects them any more.
        const auto read = EventMonitor::globalEventsRead();
        type({keyW, keyE});
        QCoreApplication::processEvents();
        EXPECT_EQ(EventMonitor::globalEventsRead(), read);
        EXPECT_TRUE(monitorsOff());
        const std::string after = shown();
        EXPECT_EQ(after.find_first_of("qweQWE"), std::string::npos) << "'" << after << "' after '" << before << "'";
    }
}

TEST_F(MonitorTest, WithoutInteractionsNoMonitorEverStarts)
{
    auto captor = makeCaptor(ScreenCaptor::Capture::cursor());
    std::atomic<int> frames {0};
    auto captured = captor->reactiveDidCapture().observeValues([&](const media::SampleBufferPtr&) { ++frames; });
    captor->start();
    ASSERT_TRUE(support::EventLoop::pumpUntil(
        [&] {
            EXPECT_TRUE(monitorsOff());
            return frames.load() >= 2;
        },
        std::chrono::seconds(30)));
    EXPECT_FALSE(source->kept()) << "no overlay either";
    captor->stop();
    EXPECT_TRUE(monitorsOff());
}

}}
