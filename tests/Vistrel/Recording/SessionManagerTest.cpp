#include "Vistrel/Recording/Recording.Session.Manager.hpp"
#include "Vistrel/Recording/SessionFixtures.hpp"

#include "Vistrel/FakeScreens.hpp"

#include "Platform/Display/WindowServer.hpp"
#include "Vistrel/Screen/Screen.hpp"

#include <gtest/gtest.h>

namespace vistrel::test {
namespace { namespace TAVRO_TEST_FILE {

using State = ScreenRecordingSession::State;
using SessionPtr = std::shared_ptr<ScreenRecordingSession>;

class SessionManagerTest : public SelectorSessionTest {
protected:
    void SetUp() override
    {
        SelectorSessionTest::SetUp();
        manager = ScreenRecordingSessionManager::make();
        auto note = [this](const char* what) {
            return [this, what](const SessionPtr& session) { events.push_back(std::string(what) + " " + name(session)); };
        };
        disposables.push_back(manager->reactiveDidAddSession().observeValues(note("didAdd")));
        disposables.push_back(manager->reactiveDidRemoveSession().observeValues(note("didRemove")));
        disposables.push_back(manager->reactiveSelectingSession()->signal().observeValues(note("selecting")));
        disposables.push_back(manager->reactiveCountingSession()->signal().observeValues(note("counting")));
        disposables.push_back(manager->reactiveRecordingSession()->signal().observeValues(note("recording")));
    }
    void TearDown() override
    {
        for (auto& session : manager->sessions())
            session->cancel();
        SelectorSessionTest::TearDown();
    }

    SessionPtr makeSession(const std::string& label)
    {
        auto session = ScreenRecordingSession::make(delegate, nullptr, nullptr, std::nullopt, scheduler);
        names[session.get()] = label;
        return session;
    }
    std::string name(const SessionPtr& session)
    {
        if (!session)
            return "none";
        auto it = names.find(session.get());
        return it == names.end() ? "?" : it->second;
    }
    void selectArea() { selector->select(petrin::Rect::make(100, 100, 400, 300), Screen::screens()[0]); }

    std::shared_ptr<ScreenRecordingSessionManager> manager;
    std::vector<platform::reactive::DisposablePtr> disposables;
    std::map<const ScreenRecordingSession*, std::string> names;
    std::vector<std::string> events;
};

TEST_F(SessionManagerTest, TheUsualRoadFillsAndEmptiesTheSlotsInOrder)
{
    auto session = makeSession("A");
    manager->add(session);
    session->setRecordingCountdown(1);
    session->select();
    EXPECT_TRUE(manager->hasSelectingSession());
    selectArea();
    session->record();
    EXPECT_EQ(manager->countingSession(), session);
    EXPECT_FALSE(manager->hasRecordingSession());
    scheduler->advance(1);
    EXPECT_TRUE(manager->hasRecordingSession());
    session->stop();
    rig.writer->report(media::Writer::State::finished);
    EXPECT_EQ(session->state(), State::finished);
    EXPECT_EQ(events, (std::vector<std::string>{"didAdd A", "selecting A", "counting A", "selecting none", "recording A", "counting none",
                          "recording none", "didRemove A"}));
    EXPECT_TRUE(manager->sessions().empty());
}

TEST_F(SessionManagerTest, ASecondSelectingSessionDisplacesTheFirstBeforeItIsAnnounced)
{
    auto first = makeSession("A");
    auto second = makeSession("B");
    manager->add(first);
    first->select();
    manager->add(second);
    events.clear();
    second->select();
    EXPECT_EQ(first->state(), State::cancelled);
    EXPECT_EQ(events, (std::vector<std::string>{"didRemove A", "selecting B"}));
    EXPECT_EQ(manager->sessions(), std::vector<SessionPtr>{second});
}

TEST_F(SessionManagerTest, AFailedSessionLeavesTheRegistry)
{
    delegate->recorder = nullptr;
    auto session = makeSession("A");
    manager->add(session);
    session->select();
    selectArea();
    session->record();
    EXPECT_EQ(session->state(), State::failed);
    EXPECT_TRUE(manager->sessions().empty());
    EXPECT_FALSE(manager->hasSelectingSession());
    EXPECT_EQ(events.back(), "didRemove A");
}

TEST_F(SessionManagerTest, EndedOrRepeatedAdditionsAreIgnored)
{
    auto ended = makeSession("E");
    ended->cancel();
    manager->add(ended);
    EXPECT_TRUE(manager->sessions().empty());

    auto session = makeSession("A");
    manager->add(session);
    manager->add(session);
    EXPECT_EQ(manager->sessions().size(), 1u);
    EXPECT_EQ(events, std::vector<std::string>{"didAdd A"});
}

TEST_F(SessionManagerTest, AddingASelectingSessionTakesTheSlotAfterAnnouncingIt)
{
    auto session = makeSession("A");
    session->select();
    manager->add(session);
    EXPECT_EQ(events, (std::vector<std::string>{"didAdd A", "selecting A"}));
}

TEST_F(SessionManagerTest, RemovingASelectingSessionCancelsIt)
{
    auto session = makeSession("A");
    manager->add(session);
    session->select();
    events.clear();
    manager->remove(session);
    EXPECT_EQ(session->state(), State::cancelled);
    EXPECT_EQ(events, (std::vector<std::string>{"didRemove A", "selecting none"}));
    manager->remove(session);
    EXPECT_EQ(events.size(), 2u);
}

TEST_F(SessionManagerTest, ACountingSessionKeepsItsSlotWhileAnotherSelects)
{
    auto first = makeSession("A");
    manager->add(first);
    first->setRecordingCountdown(5);
    first->select();
    selectArea();
    first->record();
    auto second = makeSession("B");
    manager->add(second);
    second->select();
    EXPECT_EQ(first->state(), State::counting);
    EXPECT_EQ(manager->countingSession(), first);
    EXPECT_EQ(manager->selectingSession(), second);
    EXPECT_FALSE(manager->hasRecordingSession());
}

TEST_F(SessionManagerTest, ASessionSelectingWhileAnotherRecordsStopsIt)
{
    auto first = makeSession("A");
    manager->add(first);
    first->select();
    selectArea();
    first->record();
    ASSERT_EQ(manager->recordingSession(), first);
    auto second = makeSession("B");
    manager->add(second);
    events.clear();
    second->select();
    EXPECT_EQ(first->state(), State::finishing);
    EXPECT_EQ(events, (std::vector<std::string>{"recording none", "selecting B"}));
}

}}
}
