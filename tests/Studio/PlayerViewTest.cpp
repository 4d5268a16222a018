// The reactive headers name parameters `signals`: they come before any Qt header.
#include "CompositionFixture.hpp"
#include "MovieFixture.hpp"

#include "Studio/Media/QuickTime.hpp"
#include "Studio/Output/Player.hpp"

#include "Platform/Foundation/SerialQueue.hpp"
#include "Platform/Reactive/TestScheduler.hpp"

#include "Platform/UI/PlayerView.hpp"
#include "Support/WidgetApplication.hpp"

#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <cmath>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using namespace studio;
using namespace std::chrono_literals;

// 2 s of 64×48 at 10 fps, lossless; frame k is flat with red 10·k, green 128, blue 0.
std::filesystem::path tenthsMovie()
{
    return movieFixture::movie("player-view-tenths.mov",
        {"-f", "lavfi", "-i", "color=black:size=64x48:rate=10:duration=2,format=gbrp,geq=r='10*N':g='128':b='0'", "-c:v", "png"});
}

class PlayerViewTest : public support::WidgetTest {
protected:
    void SetUp() override
    {
        const auto movie = tenthsMovie();
        ASSERT_FALSE(movie.empty());
        composition = Composition::make(QuickTime::make(movie));
        composition->setFrameRate(10);
        player = Player::make(clock);
        view.resize(128, 96);
        view.setPlayer(player);
        view.show();
        player->setComposition(composition);
    }

    void settle()
    {
        for (int round = 0; round < 4; ++round) {
            if (auto queue = player->timeObserverQueue())
                queue->sync([] { });
            player->playbackQueue()->sync([] { });
        }
    }
    // The frame index the view's centre shows (its red over 10), or −1 for none yet.
    int shownFrame()
    {
        const QImage image = view.grab().toImage();
        const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
        if (std::abs(centre.green() - 128) > 8)
            return -1;
        return int(std::lround(centre.red() / 10.0));
    }
    bool shows(int frame)
    {
        return support::EventLoop::pumpUntil([&] { return shownFrame() == frame; }, 60s);
    }

    std::shared_ptr<platform::reactive::TestScheduler> clock = platform::reactive::TestScheduler::make();
    std::shared_ptr<Composition> composition;
    std::shared_ptr<Player> player;
    platform::ui::PlayerView view;
};

TEST_F(PlayerViewTest, PausedSeeksShowTheirFrames)
{
    for (int k = 0; k < 20; ++k) {
        player->time().setPlayback(k / 10.0);
        settle();
        EXPECT_TRUE(shows(k)) << "frame " << k << ", shown " << shownFrame();
    }
    EXPECT_EQ(view.videoBounds(), QRectF(0, 0, 128, 96));
}

TEST_F(PlayerViewTest, PlayingShowsEachFrameInOrderOnce)
{
    player->time().setPlayback(0.0);
    settle();
    ASSERT_TRUE(shows(0));
    std::vector<int> drawn;
    std::mutex mutex;
    auto observation = player->frames().observeValues([&](const platform::media::MediaPlayer::Frame& frame) {
        std::lock_guard guard(mutex);
        drawn.push_back(int(std::lround(frame.time.seconds() * 10)));
    });
    player->play();
    settle();
    std::vector<int> shown {0};
    for (int k = 1; k < 10; ++k) {
        clock->advance(100ms);
        settle();
        EXPECT_TRUE(shows(k)) << "frame " << k << ", shown " << shownFrame();
        shown.push_back(shownFrame());
    }
    EXPECT_EQ(shown, (std::vector<int> {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    {
        std::lock_guard guard(mutex);
        // Play seeks to the stored time first, which draws that frame; then each once.
        EXPECT_EQ(drawn, (std::vector<int> {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    }
    player->pause();
    observation->dispose();
    settle();
}

TEST_F(PlayerViewTest, ReportsEachChangeOfTheVideoBounds)
{
    std::vector<QRectF> reported;
    QObject::connect(&view, &platform::ui::PlayerView::videoBoundsChanged, &view, [&](const QRectF& bounds) { reported.push_back(bounds); });
    player->time().setPlayback(0.5);
    settle();
    ASSERT_TRUE(shows(5));
    EXPECT_EQ(view.videoBounds(), QRectF(0, 0, 128, 96));
    // The first frame may have arrived before the connection; from here on each change is reported once.
    const auto before = reported.size();
    view.resize(200, 100);
    ASSERT_EQ(reported.size(), before + 1);
    EXPECT_EQ(reported.back(), QRectF(0, 0, 200, 100));
    view.resize(200, 100);
    player->time().setPlayback(0.6);
    settle();
    ASSERT_TRUE(shows(6));
    EXPECT_EQ(reported.size(), before + 1) << "a new frame of the same bounds reports nothing";
    view.setPlayer(nullptr);
    ASSERT_EQ(reported.size(), before + 2);
    EXPECT_EQ(reported.back(), QRectF()) << "no frame, no bounds";
    view.setPlayer(player);
    ASSERT_TRUE(support::EventLoop::pumpUntil([&] { return reported.size() == before + 3; }, 60s));
    EXPECT_EQ(reported.back(), QRectF(0, 0, 200, 100));
}

}}
