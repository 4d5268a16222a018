#include "Avwrap/Transcode/Session/Session.hpp"

#include "Avwrap/Transcode/Filter/FilterGraph.hpp"
#include "Avwrap/Transcode/Filter/InputFilter.hpp"
#include "Avwrap/Transcode/Filter/OutputFilter.hpp"
#include "Avwrap/Transcode/Session/FrameProvider.hpp"
#include "Avwrap/Transcode/Session/FrameReceiver.hpp"
#include "Avwrap/Transcode/Session/OwnThread.hpp"
#include "Avwrap/Transcode/Session/Verbose.hpp"
#include "Avwrap/Transcode/Session/Wakeup.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/Foundation/StageClock.hpp"

#include <algorithm>
#include <chrono>
#include <optional>

namespace quillex {

namespace {

// The longest a pass that found no provider ready waits before the next one: a
// frame buffer wakes the loop as soon as it becomes ready; providers that cannot
// (a decoding stream) are looked at again after this.
constexpr auto idlePause = std::chrono::milliseconds(10);

void verboseLine(const char* line)
{
    detail::verbose([line] { return line; });
}

}

std::string_view name(Session::State state)
{
    switch (state) {
    case Session::State::ready:
        return "ready";
    case Session::State::transcoding:
        return "transcoding";
    case Session::State::finished:
        return "finished";
    case Session::State::cancelled:
        return "cancelled";
    case Session::State::failed:
        return "failed";
    }
    return "unknown";
}

bool isTerminated(Session::State state)
{
    return state == Session::State::finished || state == Session::State::cancelled || state == Session::State::failed;
}

Session::Session(std::vector<std::shared_ptr<FrameProvider>> frameProviders, std::vector<std::shared_ptr<FrameReceiver>> frameReceivers,
    std::vector<std::shared_ptr<FilterGraph>> filterGraphs)
    : m_frameProviders(std::move(frameProviders))
    , m_frameReceivers(std::move(frameReceivers))
    , m_filterGraphs(std::move(filterGraphs))
    , m_wakeup(std::make_shared<Wakeup>())
{
    for (const auto& provider : m_frameProviders)
        provider->setWakeup(m_wakeup);
}

Session::~Session() = default;

std::shared_ptr<Session> Session::make(std::vector<std::shared_ptr<FrameProvider>> frameProviders,
    std::vector<std::shared_ptr<FrameReceiver>> frameReceivers, std::vector<std::shared_ptr<FilterGraph>> filterGraphs)
{
    return std::shared_ptr<Session>(new Session(std::move(frameProviders), std::move(frameReceivers), std::move(filterGraphs)));
}

Session::State Session::state() const
{
    return m_synchronized.state.get();
}

std::exception_ptr Session::error() const
{
    return m_synchronized.error.get();
}

void Session::start()
{
    run([this] {
        if (state() == State::ready)
            setState(State::transcoding, nullptr);
    });
}

void Session::stop()
{
    run([this] {
        if (state() == State::transcoding && !m_isFinishing)
            m_isFinishing = true;
    });
    m_wakeup->signal();
}

void Session::cancel()
{
    run([this] {
        if (state() == State::transcoding)
            setState(State::cancelled, nullptr);
    });
    // A loop waiting for a frame notices at once.
    m_wakeup->signal();
}

void Session::run(const std::function<void()>& block)
{
    std::vector<State> notifications;
    {
        auto release = m_lock.scoped();
        ++m_runDepth;
        try {
            block();
        } catch (...) {
            setState(State::failed, std::current_exception());
        }
        --m_runDepth;
        if (m_runDepth == 0)
            notifications.swap(m_pendingNotifications);
    }
    // Posted with no lock of ours held: an observer may hold a lock of its own
    // that another thread holds while it waits for our recursive lock (a writer
    // cancelling while the loop finishes), and may call back into the session.
    for (auto state : notifications) {
        if (this->state() == state)
            platform::foundation::NotificationCenter::defaultCenter().post(stateDidChangeNotification, shared_from_this());
    }
}

void Session::setState(State state, std::exception_ptr error)
{
    bool changed = m_synchronized.atomic([&](Record& record) {
        if (record.state.unwrapped() == state)
            return false;
        record.state.unwrapped() = state;
        record.error.unwrapped() = std::move(error);
        return true;
    });
    if (!changed)
        return;
    if (state == State::transcoding)
        runTranscodeLoop();
    m_pendingNotifications.push_back(state);
}

void Session::runTranscodeLoop()
{
    // The loop waits between passes for as long as the session runs, so it gets a
    // thread of its own instead of holding a worker of the shared pool. The loop
    // keeps the session alive until it returns.
    runOnOwnThread("Session", [self = shared_from_this()] { self->transcodeLoop(); });
}

void Session::transcodeLoop()
{
    verboseLine("🌝 Starting transcoding loop");
    bool stop = false;
    std::exception_ptr failure;
    while (!stop && state() == State::transcoding) {
        try {
            transcodePass(stop);
        } catch (...) {
            failure = std::current_exception();
            // A producer waiting for the failed loop to take its frame returns now,
            // not after the end step.
            for (const auto& provider : m_frameProviders)
                provider->sessionDidFail();
            break;
        }
    }
    verboseLine("🌚 Finishing transcoding loop");
    // A failure is recorded in the same step as the end: its report then comes
    // after the receivers ended, so an observer that finishes the output file
    // never does so while the end step still writes to it. A cancel that came
    // first stays.
    run([&] {
        if (failure && state() == State::transcoding)
            setState(State::failed, failure);
        endStep();
    });
}

void Session::transcodePass(bool& stop)
{
    verboseLine("🚧 Transcoding & draining filters");
    // The loop's own list, emptied after every pass with its storage kept: a
    // pass allocates nothing.
    auto& readyProviders = m_readyProviders;
    struct Empty {
        std::vector<std::shared_ptr<FrameProvider>>& list;
        ~Empty() { list.clear(); }
    } empty { readyProviders };
    std::optional<platform::foundation::StageClock::Span> filtering(std::in_place, platform::foundation::StageClock::Stage::filterGraph);
    for (const auto& graph : m_filterGraphs) {
        if (graph->state() == FilterGraph::State::finished)
            continue;
        graph->request();
        switch (graph->state()) {
        case FilterGraph::State::unavailable:
            break;
        case FilterGraph::State::ready:
            for (const auto& output : graph->outputs()) {
                do
                    output->provide();
                while (output->state() == OutputFilter::State::ready);
            }
            break;
        case FilterGraph::State::finished:
            for (const auto& output : graph->outputs()) {
                for (const auto& receiver : output->frameReceivers())
                    receiver->finish();
            }
            break;
        }
        for (const auto& input : graph->inputs()) {
            auto provider = input->frameProvider();
            if (provider && provider->isReady() && !provider->isFinished())
                readyProviders.push_back(std::move(provider));
        }
    }

    if (readyProviders.empty()) {
        // Idle time is no stage's.
        filtering.reset();
        bool allFinished = std::all_of(m_frameProviders.begin(), m_frameProviders.end(),
            [](const auto& provider) { return provider->isFinished(); });
        if (allFinished) {
            verboseLine("🔔 No more unfinished frame providers, time to finish!");
            stop = true;
            return;
        }
        verboseLine("🚨 No more available frame providers, time to sleep!");
        m_wakeup->wait(idlePause);
        return;
    }

    verboseLine("🔋 Refilling filters");
    for (const auto& provider : readyProviders)
        provider->provide();
}

void Session::endStep()
{
    if (state() == State::transcoding)
        m_isFinishing = true;
    for (const auto& graph : m_filterGraphs) {
        if (graph->state() == FilterGraph::State::finished)
            continue;
        for (const auto& input : graph->inputs()) {
            if (input->state() != InputFilter::State::finished)
                input->finish();
        }
    }
    for (const auto& receiver : m_frameReceivers) {
        if (!receiver->isFinished())
            receiver->finish();
    }
    if (state() == State::transcoding && m_isFinishing)
        setState(State::finished, nullptr);
}

}
