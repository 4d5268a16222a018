#include "Vistrel/FakeScreens.hpp"

#include "Vistrel/Screen/Screen.Observer.hpp"

#include "Platform/Foundation/NotificationCenter.hpp"

namespace { namespace TAVRO_TEST_FILE {

using namespace vistrel;
using vistrel::test::FakeScreens;
using vistrel::test::rect;
using vistrel::test::Monitor;
using platform::foundation::NotificationCenter;

class ObserverTest : public FakeScreens {
protected:
    void SetUp() override
    {
        FakeScreens::SetUp();
        m_token = NotificationCenter::defaultCenter().addObserver(
            std::string(didChangeVisibleScreenParametersNotification), {}, nullptr, [this](const auto&) { ++posts; });
    }
    void TearDown() override
    {
        NotificationCenter::defaultCenter().removeObserver(m_token);
        FakeScreens::TearDown();
    }

    int posts = 0;

private:
    NotificationCenter::Token m_token;
};

TEST_F(ObserverTest, PostsOnlyForRealChanges)
{
    Monitor a {"a", rect(0, 0, 1440, 900), 1.0, 60.0, true};
    Monitor b {"b", rect(1440, 0, 800, 600), 1.0, 60.0, false};
    install({a});
    auto observer = ScreenConfigurationObserver::make();
    observer->start();
    observer->start();
    EXPECT_TRUE(observer->isStarted());
    EXPECT_EQ(posts, 0) << "start itself posts nothing";

    source->setMonitors({a, b});
    EXPECT_EQ(posts, 1) << "a screen added, once although started twice";
    source->setMonitors({a, b});
    EXPECT_EQ(posts, 1) << "nothing changed";
    source->setMonitors({b, a});
    EXPECT_EQ(posts, 1) << "a reorder is no change";
    b.frame = rect(1440, 0, 1024, 768);
    source->setMonitors({b, a});
    EXPECT_EQ(posts, 2) << "a frame changed under the same ids";
    Monitor c {"c", rect(1440, 0, 1024, 768), 1.0, 60.0, false};
    source->setMonitors({c, a});
    EXPECT_EQ(posts, 3) << "one screen replaced by another id";
}

TEST_F(ObserverTest, ChangesBeforeStartAreNotReported)
{
    install({{"a", rect(0, 0, 1440, 900), 1.0, 60.0, true}});
    auto observer = ScreenConfigurationObserver::make();
    source->setMonitors({{"a", rect(0, 0, 800, 600), 1.0, 60.0, true}});
    observer->start();
    source->setMonitors({{"a", rect(0, 0, 800, 600), 1.0, 60.0, true}});
    EXPECT_EQ(posts, 0);
}

}}
