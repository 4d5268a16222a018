// The reactive headers name parameters `signals`: they come before any Qt header.
#include "Platform/Media/MediaPlayer.hpp"
#include "Platform/Media/PlayerItem.hpp"
#include "Platform/Reactive/TestScheduler.hpp"

#include "Platform/UI/PlayerView.hpp"
#include "Support/Process.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/WidgetApplication.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include <chrono>
#include <filesystem>

namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;

class PlayerViewTest : public support::WidgetTest {
protected:
    support::TemporaryDirectory folder;
};

TEST_F(PlayerViewTest, ShowsTheSeekedFrameStretchedWithItsColoursInPlace)
{
    // Red, green and blue all differ, so reinterpreted bytes would show.
    const auto movie = std::filesystem::path(folder.path()) / "colour.mov";
    ASSERT_TRUE(support::ffmpeg({"-f", "lavfi", "-i", "color=0xC86432:size=32x24:rate=10:duration=1", "-c:v", "png", "-pix_fmt", "rgb24", movie.string()}));
    auto player = platform::media::MediaPlayer::make(platform::reactive::TestScheduler::make());
    platform::ui::PlayerView view;
    view.resize(100, 60);
    view.setPlayer(player);
    view.show();
    EXPECT_TRUE(view.videoBounds().isEmpty());

    player->replaceCurrentItem(platform::media::PlayerItem::make(platform::media::URLAsset::make(movie)));
    player->seek(platform::media::MediaTime::make(5, 10), platform::media::MediaTime::zero(), platform::media::MediaTime::zero());
    ASSERT_TRUE(support::EventLoop::pumpUntil([&] { return !view.videoBounds().isEmpty(); }, 60s));
    EXPECT_EQ(view.videoBounds(), QRectF(0, 0, 100, 60));
    // The bounds follow the item's size; the seeked frame may arrive a little later.
    QImage image;
    EXPECT_TRUE(support::EventLoop::pumpUntil([&] {
        image = view.grab().toImage();
        return std::abs(image.pixelColor(50, 30).blue() - 0x32) <= 2;
    }, 60s));
    for (const QPoint point : {QPoint(1, 1), QPoint(50, 30), QPoint(98, 58)}) {
        const QColor colour = image.pixelColor(point);
        EXPECT_NEAR(colour.red(), 0xC8, 2) << point.x() << "," << point.y();
        EXPECT_NEAR(colour.green(), 0x64, 2);
        EXPECT_NEAR(colour.blue(), 0x32, 2);
    }
}

}}
