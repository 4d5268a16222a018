#pragma once

#include "Media/CaptorFakes.hpp"
#include "Media/Fakes.hpp"

#include "Media/Recorder/Recorder.hpp"
#include "Platform/Display/WindowServer.hpp"
#include "Vistrel/FakeScreens.hpp"
#include "Vistrel/Recording/Recording.Session.hpp"
#include "Vistrel/Selector/Selector.Manager.UI.hpp"
#include "Vistrel/Selector/Selector.hpp"
#include "Vistrel/Selector/SelectorUIFixtures.hpp"
#include "Vistrel/Vistrel.hpp"

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vistrel::test {

// Virtual time: timers fire only when the test advances the clock.
class VirtualScheduler final : public ScreenRecordingSessionScheduler {
public:
    Clock::time_point now() override { return m_now; }
    std::function<void()> schedule(double delay, std::function<void()> handler) override
    {
        auto id = ++m_nextId;
        m_timers[id] = {m_now + toDuration(delay), std::move(handler)};
        return [this, id] { m_timers.erase(id); };
    }
    // Fires every timer due within `seconds`, in time order, moving the clock along.
    void advance(double seconds)
    {
        const auto end = m_now + toDuration(seconds);
        while (true) {
            auto next = std::min_element(m_timers.begin(), m_timers.end(),
                [](const auto& a, const auto& b) { return a.second.due < b.second.due; });
            if (next == m_timers.end() || next->second.due > end)
                break;
            m_now = std::max(m_now, next->second.due);
            auto handler = std::move(next->second.handler);
            m_timers.erase(next);
            handler();
        }
        m_now = end;
    }
    std::size_t pending() const { return m_timers.size(); }

    static Clock::duration toDuration(double seconds)
    {
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    }

private:
    struct Pending {
        Clock::time_point due;
        std::function<void()> handler;
    };
    Clock::time_point m_now {};
    std::uint64_t m_nextId = 0;
    std::map<std::uint64_t, Pending> m_timers;
};

// A recorder over a test captor and writer: it records at once on start (its first
// frame in the start too, unless the test hands it over later), a cancel is confirmed
// inside the call, and a stop ends only when the test makes the writer report finished.
struct RecorderRig {
    std::shared_ptr<mediatest::TestCaptor> captor;
    std::shared_ptr<mediatest::FakeWriter> writer;
    std::shared_ptr<media::Recorder> recorder;

    explicit RecorderRig(bool firstFrameAtStart = true)
    {
        captor = mediatest::TestCaptor::make(
            [firstFrameAtStart](mediatest::TestCaptor& self) {
                self.report(media::Captor::State::capturing);
                if (firstFrameAtStart)
                    self.deliver(mediatest::makeSample(0));
            },
            [](mediatest::TestCaptor& self) { self.report(media::Captor::State::idle); });
        writer = mediatest::FakeWriter::make();
        writer->onStop = [](mediatest::FakeWriter&) { };
        recorder = media::Recorder::make(captor, writer);
    }
};

class TestSessionDelegate : public ScreenRecordingSessionDelegate {
public:
    std::shared_ptr<ScreenSelector> selectorFor(ScreenRecordingSession&) override
    {
        ++selectorRequests;
        if (throwSelector)
            throw std::runtime_error("no selector here");
        return selector;
    }
    std::shared_ptr<media::Recorder> recorderFor(ScreenRecordingSession&, const ScreenSelection& selection) override
    {
        ++recorderRequests;
        requestedSelection = selection;
        if (throwRecorder)
            throw std::runtime_error("no recorder here");
        return recorder;
    }

    std::shared_ptr<ScreenSelector> selector;
    std::shared_ptr<media::Recorder> recorder;
    bool throwSelector = false;
    bool throwRecorder = false;
    int selectorRequests = 0;
    int recorderRequests = 0;
    std::optional<ScreenSelection> requestedSelection;
};

class CollectingLogger final : public Logger {
public:
    void logInfo(const LogMessage& message) override { lines.push_back("info: " + message()); }
    void logEvent(const LogMessage& message) override { lines.push_back("event: " + message()); }
    void logError(const LogMessage& message) override { lines.push_back("error: " + message()); }
    std::vector<std::string> lines;
};

// Two fake screens, a selector in area mode whose windows report to the recording
// window server, and a delegate that hands out the selector and the rig's recorder.
class SelectorSessionTest : public FakeScreens {
protected:
    void SetUp() override
    {
        FakeScreens::SetUp();
        platform::display::WindowServer::setCurrent(platform::display::RecordingWindowServer::make());
        installTwo();
        logger = std::make_shared<CollectingLogger>();
        Vistrel::setLogger(logger);
        factory = std::make_shared<TestFactory>();
        selector = ScreenSelector::make(ScreenSelectorUIManager::make(nullptr, factory));
        selector->setMode(ScreenSelection::Mode::area);
        delegate = std::make_shared<TestSessionDelegate>();
        delegate->selector = selector;
        delegate->recorder = rig.recorder;
        scheduler = std::make_shared<VirtualScheduler>();
    }
    void TearDown() override
    {
        if (session)
            session->cancel();
        selector->setVisible(false);
        Vistrel::setLogger(nullptr);
        platform::display::WindowServer::setCurrent(nullptr);
        FakeScreens::TearDown();
    }

    RecorderRig rig;
    std::shared_ptr<CollectingLogger> logger;
    std::shared_ptr<TestFactory> factory;
    std::shared_ptr<ScreenSelector> selector;
    std::shared_ptr<TestSessionDelegate> delegate;
    std::shared_ptr<VirtualScheduler> scheduler;
    std::shared_ptr<ScreenRecordingSession> session;
};

}
