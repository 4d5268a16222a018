#pragma once

#include "Avwrap/Identable.hpp"
#include "Sturdel/Atomic.hpp"
#include "Sturdel/Lock.hpp"
#include "Sturdel/Synchronized.hpp"

#include <exception>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace quillex {

class FilterGraph;
class FrameProvider;
class FrameReceiver;
class Wakeup;

// One transcoding job: drives its filter graphs pass after pass, hands the
// frames of the graph outputs to their receivers and asks the providers that
// feed the graph inputs for more, until every provider is finished, the session
// is cancelled or a call fails. The caller wires providers, graphs and receivers
// before `start()`; the session only drives them.
//
// Threads: `start()`, `stop()` and `cancel()` may be called from any thread. The
// loop and its end step run on a thread of the session's own, named "Session". A recursive
// lock serialises the public operations, the recording of a failure and the end
// step; a state lock, taken inside it, guards `state` and `error`. The change
// notification is posted on the thread that made the change, after that thread
// has released both locks, so observers may take their own locks and call back in.
class Session : public avwrap::Identable, public std::enable_shared_from_this<Session> {
public:
    enum class State { ready, transcoding, finished, cancelled, failed };

    static constexpr const char* stateDidChangeNotification = "SessionStateDidChangeNotification";

    static std::shared_ptr<Session> make(std::vector<std::shared_ptr<FrameProvider>> frameProviders,
        std::vector<std::shared_ptr<FrameReceiver>> frameReceivers, std::vector<std::shared_ptr<FilterGraph>> filterGraphs);
    ~Session() override;

    State state() const;
    // The error of a failed session; null in every other state.
    std::exception_ptr error() const;

    const std::vector<std::shared_ptr<FrameProvider>>& frameProviders() const { return m_frameProviders; }
    const std::vector<std::shared_ptr<FrameReceiver>>& frameReceivers() const { return m_frameReceivers; }
    const std::vector<std::shared_ptr<FilterGraph>>& filterGraphs() const { return m_filterGraphs; }

    // A ready session becomes `transcoding` and starts its loop; otherwise nothing.
    void start();
    // Marks a transcoding session as finishing. It still ends only once its
    // providers are finished: the owner ends their input (FrameBuffer::finish()).
    void stop();
    // A transcoding session becomes `cancelled`; the loop notices at its next pass.
    void cancel();

private:
    Session(std::vector<std::shared_ptr<FrameProvider>> frameProviders, std::vector<std::shared_ptr<FrameReceiver>> frameReceivers,
        std::vector<std::shared_ptr<FilterGraph>> filterGraphs);

    // Runs `block` under the recursive lock; a throw makes the session `failed`.
    // The notifications of the changes made inside are posted after the lock
    // is released.
    void run(const std::function<void()>& block);
    // Only inside `run`.
    void setState(State state, std::exception_ptr error);
    void runTranscodeLoop();
    void transcodeLoop();
    void transcodePass(bool& stop);
    void endStep();

    struct Record : sturdel::Synchronized<Record> {
        sturdel::Atomic<std::exception_ptr> error { nullptr, lock() };
        sturdel::Atomic<State> state { State::ready, lock() };
    };
    mutable Record m_synchronized;

    std::vector<std::shared_ptr<FrameProvider>> m_frameProviders;
    std::vector<std::shared_ptr<FrameReceiver>> m_frameReceivers;
    std::vector<std::shared_ptr<FilterGraph>> m_filterGraphs;
    // Signalled by the providers that become ready and by stop and cancel.
    std::shared_ptr<Wakeup> m_wakeup;

    sturdel::Lock m_lock { true };
    // Under `m_lock`.
    bool m_isFinishing = false;
    int m_runDepth = 0;
    std::vector<State> m_pendingNotifications;
    // Only on the loop's thread: the providers a pass found ready.
    std::vector<std::shared_ptr<FrameProvider>> m_readyProviders;
};

std::string_view name(Session::State state);
// `finished`, `cancelled` and `failed`.
bool isTerminated(Session::State state);

}
