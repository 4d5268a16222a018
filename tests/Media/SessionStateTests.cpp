#include "Media/Session.Reactive.hpp"

#include "Platform/Foundation/NotificationCenter.hpp"

#include "Avwrap/Transcode/Session/FrameBuffer.hpp"

#include "Fakes.hpp"

#include <gtest/gtest.h>

#include <mutex>

using quillex::Session;

TEST(SessionReactiveState, StartsWithTheCurrentStateAndFollowsOnlyItsOwnNotifications)
{
    auto session = Session::make({}, {}, {});
    auto other = Session::make({}, {}, {});
    auto property = media::reactiveState(session);
    EXPECT_EQ(property->value(), Session::State::ready);
    std::vector<Session::State> states;
    auto subscription = property->producer().startWithValues([&](const Session::State& state) { states.push_back(state); });
    EXPECT_EQ(states, std::vector<Session::State> { Session::State::ready });
    // Another session's notification, and one without an object, give nothing.
    platform::foundation::NotificationCenter::defaultCenter().post(Session::stateDidChangeNotification, other);
    platform::foundation::NotificationCenter::defaultCenter().post(Session::stateDidChangeNotification);
    EXPECT_EQ(states.size(), 1u);
    // A notification of this session reads its state at that moment.
    platform::foundation::NotificationCenter::defaultCenter().post(Session::stateDidChangeNotification, session);
    EXPECT_EQ(states, (std::vector<Session::State> { Session::State::ready, Session::State::ready }));
    subscription->dispose();
}

TEST(SessionReactiveState, CancellingASessionSendsItsNewState)
{
    // A provider that never finishes keeps the session transcoding until the cancel,
    // so it cannot end by itself first.
    auto session = Session::make({ quillex::FrameBuffer::make() }, {}, {});
    // Filled on the posting thread, read here: under a lock.
    std::mutex mutex;
    std::vector<Session::State> states;
    auto subscription = media::reactiveState(session)->signal().observeValues([&](const Session::State& state) {
        std::lock_guard guard(mutex);
        states.push_back(state);
    });
    auto collected = [&] {
        std::lock_guard guard(mutex);
        return states;
    };
    session->cancel(); // a ready session stays ready
    EXPECT_TRUE(collected().empty());
    session->start();
    session->cancel();
    EXPECT_TRUE(mediatest::waitUntil([&] { return collected().size() >= 2; }, std::chrono::seconds(5)));
    EXPECT_EQ(collected(), (std::vector<Session::State> { Session::State::transcoding, Session::State::cancelled }));
    EXPECT_EQ(session->state(), Session::State::cancelled);
    subscription->dispose();
}
