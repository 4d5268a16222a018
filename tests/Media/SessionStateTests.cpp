#include "Media/Session.Reactive.hpp"

#include "Platform/Foundation/NotificationCenter.hpp"

#include <gtest/gtest.h>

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
    auto session = Session::make({}, {}, {});
    std::vector<Session::State> states;
    auto subscription = media::reactiveState(session)->signal().observeValues([&](const Session::State& state) { states.push_back(state); });
    session->cancel(); // a ready session stays ready
    session->start();
    session->cancel();
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back(), session->state());
    subscription->dispose();
}
