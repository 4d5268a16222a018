// The reactive headers name parameters `signals`: they come before any Qt header.
#include "Tavro/UI/View/Document/View.Document.Workspace.hpp"

#include "QuadrantMovie.hpp"

#include "Persist/Document/SpeedMultiplier.hpp"
#include "Platform/Foundation/SerialQueue.hpp"
#include "Platform/UI/PlayerView.hpp"
#include "Studio/Media/QuickTime.hpp"
#include "Studio/Output/Player.hpp"
#include "Studio/Studio/Composition.hpp"
#include "Studio/UI/View/Workspace/PlayerView.hpp"
#include "Tavro/Accessory/Factory.hpp"
#include "Support/EventLoop.hpp"
#include "Support/WidgetApplication.hpp"
#include "Support/WindowManagerTest.hpp"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;

bool near(const QColor& color, int red, int green, int blue, int tolerance = 8)
{
    return std::abs(color.red() - red) <= tolerance && std::abs(color.green() - green) <= tolerance && std::abs(color.blue() - blue) <= tolerance;
}

class WorkspacePaneTest : public support::WidgetTest {
protected:
    void SetUp() override
    {
        support::WidgetTest::SetUp();
        tavro::registerStoryboards();
        pane = tavro::construct<tavro::WorkspaceViewController>();
    }

    std::shared_ptr<studio::Composition> composition()
    {
        auto movie = tavrotest::quadrantMovie();
        EXPECT_FALSE(movie.empty());
        auto made = studio::Composition::make(studio::QuickTime::make(movie));
        made->setFrameRate(10);
        return made;
    }

    studio::Player& player() { return *pane->workspaceView->player(); }

    // Lets the player's queues finish what they were given.
    void settle()
    {
        for (int round = 0; round < 4; ++round) {
            if (auto queue = player().timeObserverQueue())
                queue->sync([] { });
            player().playbackQueue()->sync([] { });
        }
    }

    // Whether the yellow square's centre shows where the source point (x, y) lands.
    bool squareShowsAt(double x, double y)
    {
        return support::EventLoop::pumpUntil([&] {
            auto* view = pane->workspaceView->playerView();
            QRectF bounds = view->videoBounds();
            if (bounds.isEmpty())
                return false;
            QImage image = view->grab().toImage();
            QPoint at(int(bounds.x() + x * bounds.width() / 640), int(bounds.y() + y * bounds.height() / 360));
            return near(image.pixelColor(at), 255, 255, 0);
        }, 60s);
    }

    std::shared_ptr<tavro::WorkspaceViewController> pane;
};

TEST_F(WorkspacePaneTest, WithoutTheWorkspaceViewTheTimeIsZeroAndWritesDoNothing)
{
    auto bare = platform::ui::ViewController::make<tavro::WorkspaceViewController>();
    EXPECT_EQ(bare->time(), 0);
    bare->setTime(1);
    EXPECT_EQ(bare->time(), 0);
}

TEST_F(WorkspacePaneTest, TheTimeIsThePlayersPlaybackTime)
{
    auto* view = pane->view();
    view->resize(640, 360);
    view->show();
    auto movie = composition();
    pane->setRepresentedObject(movie);
    EXPECT_EQ(player().composition(), movie);

    std::vector<double> sent;
    auto property = pane->timeProperty();
    property->signal().observeValues([&](double time) { sent.push_back(time); });

    pane->setTime(1.0);
    EXPECT_EQ(sent, (std::vector<double> { 1.0 }));
    EXPECT_EQ(pane->time(), 1.0);
    EXPECT_EQ(property->value(), 1.0);
    settle();
    // Source frame 30: the square's left edge at 240.
    EXPECT_TRUE(squareShowsAt(260, 180));
    support::writeScreenshot(*pane->workspaceView->playerView(), "frame30");

    // Beyond the duration: stored and sent, not sought.
    pane->setTime(3.0);
    EXPECT_EQ(sent, (std::vector<double> { 1.0, 3.0 }));
    EXPECT_EQ(pane->time(), 3.0);

    // Writing through the proxy writes the time at once.
    property->setValue(0.5);
    EXPECT_EQ(pane->time(), 0.5);
}

// A faster speed shortens the composition under the head: the head comes back onto its
// last frame, which shows at once.
TEST_F(WorkspacePaneTest, AShorterCompositionBringsTheHeadBackOntoItsLastFrame)
{
    auto* view = pane->view();
    view->resize(640, 360);
    view->show();
    auto movie = composition();
    pane->setRepresentedObject(movie);
    std::vector<double> sent;
    auto property = pane->timeProperty();
    property->signal().observeValues([&](double time) { sent.push_back(time); });
    pane->setTime(1.8);
    settle();

    persist::document::setSpeedMultiplier(*movie, 2);
    ASSERT_DOUBLE_EQ(movie->time().duration, 1.0);
    EXPECT_TRUE(support::EventLoop::pumpUntil([&] { return std::abs(pane->time() - 0.9) < 1e-9; }, 60s)) << pane->time();
    ASSERT_FALSE(sent.empty());
    EXPECT_NEAR(sent.back(), 0.9, 1e-9) << "the timeline hears of it";
    settle();
    // 0.9 s at double speed is source frame 54: the square's left edge at 432.
    EXPECT_TRUE(squareShowsAt(452, 180));

    // A head inside the new length stays where it is.
    pane->setTime(0.5);
    movie->setFrameRate(20);
    QCoreApplication::processEvents();
    EXPECT_EQ(pane->time(), 0.5);
}

TEST_F(WorkspacePaneTest, OnlyACompositionReachesThePlayer)
{
    auto movie = composition();
    pane->setRepresentedObject(movie);
    int builds = player().itemBuildCount();
    pane->setRepresentedObject(movie);
    EXPECT_EQ(player().itemBuildCount(), builds);
    EXPECT_EQ(player().composition(), movie);

    for (std::any other : { std::any(), std::any(QString("composition")) }) {
        pane->setRepresentedObject(movie);
        pane->setRepresentedObject(other);
        EXPECT_EQ(player().composition(), nullptr);
        EXPECT_EQ(pane->representedObject().has_value(), other.has_value());
    }
}

TEST_F(WorkspacePaneTest, PlayingSendsTheAdvancingTime)
{
    pane->view()->resize(320, 180);
    pane->view()->show();
    pane->setRepresentedObject(composition());
    std::vector<double> sent;
    auto property = pane->timeProperty();
    property->signal().observeValues([&](double time) { sent.push_back(time); });
    player().play();
    // The wait's bound only guards against a hang.
    EXPECT_TRUE(support::EventLoop::pumpUntil([&] { return !sent.empty() && sent.back() >= 0.3; }, 2min));
    player().pause();
    settle();
    ASSERT_GE(sent.size(), 2u);
    // The player's clock may report a few milliseconds before its first frame sets the
    // time back to 0; from the first frame's time on, the times only rise.
    auto frames = std::find_if(sent.begin(), sent.end(), [](double time) { return time >= 1.0 / 30; });
    EXPECT_TRUE(std::is_sorted(frames, sent.end())) << ::testing::PrintToString(sent);
    EXPECT_GT(sent.back(), sent.front());
    EXPECT_LE(sent.back(), 2.0);
}

TEST(WorkspacePaneDeathTest, TheTimePropertyAndTheCompositionNeedTheWorkspaceView)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            support::WidgetApplication::application();
            auto bare = platform::ui::ViewController::make<tavro::WorkspaceViewController>();
            bare->timeProperty();
        },
        "workspaceView");
    EXPECT_DEATH(
        {
            support::WidgetApplication::application();
            auto bare = platform::ui::ViewController::make<tavro::WorkspaceViewController>();
            bare->setRepresentedObject(std::any());
        },
        "workspaceView");
}

}}
