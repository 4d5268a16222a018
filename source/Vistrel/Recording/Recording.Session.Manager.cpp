#include "Vistrel/Recording/Recording.Session.Manager.hpp"

#include "Vistrel/Recording/Recording.Session.hpp"

#include <algorithm>

namespace vistrel {

using State = ScreenRecordingSession::State;

std::shared_ptr<ScreenRecordingSessionManager> ScreenRecordingSessionManager::defaultInstance()
{
    static auto* instance = new std::shared_ptr<ScreenRecordingSessionManager>(make());
    return *instance;
}

std::shared_ptr<ScreenRecordingSessionManager> ScreenRecordingSessionManager::make()
{
    return std::shared_ptr<ScreenRecordingSessionManager>(new ScreenRecordingSessionManager());
}

void ScreenRecordingSessionManager::add(const SessionPtr& session)
{
    if (!session)
        return;
    const bool added = m_synchronized.atomic([&](Synchronized& synchronized) {
        auto& sessions = synchronized.sessions.unwrapped();
        if (std::find(sessions.begin(), sessions.end(), session) != sessions.end()
            || ScreenRecordingSession::isTerminated(session->state()))
            return false;
        sessions.push_back(session);
        return true;
    });
    if (!added)
        return;
    m_pipe.didAddSession.input.send(session);
    std::weak_ptr<ScreenRecordingSessionManager> weak = weak_from_this();
    auto subscription = session->reactiveState()->producer().startWithValues([weak, session](const State&) {
        if (auto self = weak.lock())
            self->update(session);
    });
    m_harkline[session.get()] = bindle::autodispose(subscription);
}

void ScreenRecordingSessionManager::remove(const SessionPtr& session)
{
    if (!session)
        return;
    for (auto which : {Slot::selecting, Slot::counting, Slot::recording}) {
        if (slot(which) == session)
            setSlot(which, nullptr);
    }
    const bool removed = m_synchronized.atomic([&](Synchronized& synchronized) {
        auto& sessions = synchronized.sessions.unwrapped();
        auto it = std::find(sessions.begin(), sessions.end(), session);
        if (it == sessions.end())
            return false;
        sessions.erase(it);
        return true;
    });
    if (!removed)
        return;
    // Released outside the map: disposing may run code that reaches the manager.
    auto entry = m_harkline.extract(session.get());
    entry = {};
    m_pipe.didRemoveSession.input.send(session);
}

void ScreenRecordingSessionManager::stopOthers(const SessionPtr& session)
{
    for (auto& other : sessions()) {
        if (other != session)
            other->stop();
    }
}

void ScreenRecordingSessionManager::update(const SessionPtr& session)
{
    const State state = session->state();
    if (ScreenRecordingSession::isTerminated(state)) {
        for (auto which : {Slot::selecting, Slot::counting, Slot::recording}) {
            if (slot(which) == session)
                setSlot(which, nullptr);
        }
        // A failed session leaves too: kept, it would hold its recorder, captor and
        // buffers for the whole run and keep the registry from ever being empty.
        remove(session);
    } else if (state == State::selecting) {
        stopOthers(session);
        setSlot(Slot::selecting, session);
    } else if (state == State::counting) {
        stopOthers(session);
        setSlot(Slot::counting, session);
    } else if (state == State::recording) {
        stopOthers(session);
        setSlot(Slot::recording, session);
    }

    if (slot(Slot::selecting) == session && session->state() != State::selecting)
        setSlot(Slot::selecting, nullptr);
    else if (slot(Slot::counting) == session && session->state() != State::counting)
        setSlot(Slot::counting, nullptr);
    else if (slot(Slot::recording) == session && session->state() != State::recording)
        setSlot(Slot::recording, nullptr);
}

ScreenRecordingSessionManager::SessionPtr ScreenRecordingSessionManager::slot(Slot which) const
{
    switch (which) {
    case Slot::selecting:
        return m_synchronized.selectingSession.get();
    case Slot::counting:
        return m_synchronized.countingSession.get();
    case Slot::recording:
        return m_synchronized.recordingSession.get();
    }
    return nullptr;
}

void ScreenRecordingSessionManager::setSlot(Slot which, const SessionPtr& session)
{
    auto& cell = which == Slot::selecting ? m_synchronized.selectingSession
        : which == Slot::counting         ? m_synchronized.countingSession
                                          : m_synchronized.recordingSession;
    auto& pipe = which == Slot::selecting ? m_pipe.selectingSession
        : which == Slot::counting         ? m_pipe.countingSession
                                          : m_pipe.recordingSession;
    const State role = which == Slot::selecting ? State::selecting : which == Slot::counting ? State::counting : State::recording;

    const SessionPtr old = cell.get();
    if (old == session)
        return;
    cell.set(session);
    if (old && old->state() == role)
        old->cancel();
    if (cell.get() == session)
        pipe.input.send(session);
}

std::shared_ptr<ScreenRecordingSessionManager::SlotProperty> ScreenRecordingSessionManager::reactiveSelectingSession()
{
    return bindle::property<ScreenRecordingSessionManager, SessionPtr>(shared_from_this(),
        bindle::PropertyAccessor<ScreenRecordingSessionManager, SessionPtr>::of(&ScreenRecordingSessionManager::selectingSession,
            std::string("selectingSession")),
        m_pipe.selectingSession.output);
}

std::shared_ptr<ScreenRecordingSessionManager::SlotProperty> ScreenRecordingSessionManager::reactiveCountingSession()
{
    return bindle::property<ScreenRecordingSessionManager, SessionPtr>(shared_from_this(),
        bindle::PropertyAccessor<ScreenRecordingSessionManager, SessionPtr>::of(&ScreenRecordingSessionManager::countingSession,
            std::string("countingSession")),
        m_pipe.countingSession.output);
}

std::shared_ptr<ScreenRecordingSessionManager::SlotProperty> ScreenRecordingSessionManager::reactiveRecordingSession()
{
    return bindle::property<ScreenRecordingSessionManager, SessionPtr>(shared_from_this(),
        bindle::PropertyAccessor<ScreenRecordingSessionManager, SessionPtr>::of(&ScreenRecordingSessionManager::recordingSession,
            std::string("recordingSession")),
        m_pipe.recordingSession.output);
}

}
