#pragma once

#include "Bindle/Autodisposable.hpp"
#include "Bindle/PropertyProxy.hpp"
#include "Platform/Reactive/Signal.hpp"
#include "Sturdel/Atomic.hpp"
#include "Sturdel/Synchronized.hpp"

#include <map>
#include <memory>
#include <vector>

namespace vistrel {

class ScreenRecordingSession;

// The process-wide registry of recording sessions with three slots: the session
// now selecting, counting down and recording. A session entering one of these
// states asks every other session to stop, and the session it displaces from that
// slot is cancelled if it is still in that role. Sessions leave the registry when
// they end, finished, cancelled or failed.
//
// Threads: the list and slots share one non-recursive lock, never held while a
// signal is sent or a session is called, so any thread may read them. State
// values arrive on the thread that changed the session's state (the main thread)
// and may re-enter; `add` and `remove` must not run on two threads at once.
class ScreenRecordingSessionManager : public std::enable_shared_from_this<ScreenRecordingSessionManager> {
public:
    using SessionPtr = std::shared_ptr<ScreenRecordingSession>;
    using SlotProperty = bindle::PropertyProxy<ScreenRecordingSessionManager, SessionPtr>;

    static std::shared_ptr<ScreenRecordingSessionManager> defaultInstance();
    // A fresh manager (tests); the application uses the default one.
    static std::shared_ptr<ScreenRecordingSessionManager> make();

    std::vector<SessionPtr> sessions() const { return m_synchronized.sessions.get(); }
    SessionPtr selectingSession() const { return m_synchronized.selectingSession.get(); }
    SessionPtr countingSession() const { return m_synchronized.countingSession.get(); }
    SessionPtr recordingSession() const { return m_synchronized.recordingSession.get(); }
    bool hasSelectingSession() const { return selectingSession() != nullptr; }
    bool hasRecordingSession() const { return recordingSession() != nullptr; }

    void add(const SessionPtr& session);
    void remove(const SessionPtr& session);

    std::shared_ptr<SlotProperty> reactiveSelectingSession();
    std::shared_ptr<SlotProperty> reactiveCountingSession();
    std::shared_ptr<SlotProperty> reactiveRecordingSession();
    platform::reactive::Signal<SessionPtr> reactiveDidAddSession() const { return m_pipe.didAddSession.output; }
    platform::reactive::Signal<SessionPtr> reactiveDidRemoveSession() const { return m_pipe.didRemoveSession.output; }

private:
    enum class Slot { selecting, counting, recording };

    ScreenRecordingSessionManager() = default;
    void update(const SessionPtr& session);
    void setSlot(Slot slot, const SessionPtr& session);
    SessionPtr slot(Slot slot) const;
    void stopOthers(const SessionPtr& session);

    struct Synchronized : sturdel::Synchronized<Synchronized> {
        sturdel::Atomic<std::vector<SessionPtr>> sessions { {}, lock() };
        sturdel::Atomic<SessionPtr> selectingSession { nullptr, lock() };
        sturdel::Atomic<SessionPtr> countingSession { nullptr, lock() };
        sturdel::Atomic<SessionPtr> recordingSession { nullptr, lock() };
    };
    struct SignalPipe {
        platform::reactive::Signal<SessionPtr>::Pipe didAddSession = platform::reactive::Signal<SessionPtr>::pipe();
        platform::reactive::Signal<SessionPtr>::Pipe didRemoveSession = platform::reactive::Signal<SessionPtr>::pipe();
        platform::reactive::Signal<SessionPtr>::Pipe selectingSession = platform::reactive::Signal<SessionPtr>::pipe();
        platform::reactive::Signal<SessionPtr>::Pipe countingSession = platform::reactive::Signal<SessionPtr>::pipe();
        platform::reactive::Signal<SessionPtr>::Pipe recordingSession = platform::reactive::Signal<SessionPtr>::pipe();
    };

    // Keyed by the session's identity; only `add` and `remove` touch it.
    std::map<const ScreenRecordingSession*, bindle::AutodisposablePtr> m_harkline;
    mutable Synchronized m_synchronized;
    SignalPipe m_pipe;
};

}
