// The reactive headers name parameters `signals`: they come before any Qt header.
#include "CompositionFixture.hpp"

#include "Platform/Reactive/TestScheduler.hpp"
#include "Studio/Studio/Composition.hpp"
#include "Studio/Output/Player.hpp"
#include "Studio/UI/Component/TimeString.hpp"
#include "Studio/UI/View/Toolbar/PlaybackButton.hpp"
#include "Studio/UI/View/Toolbar/PlaybackControlView.hpp"
#include "Studio/UI/View/Toolbar/PlaybackProgressView.hpp"

#include "Platform/UI/Image.hpp"

#include "Support/EventLoop.hpp"
#include "Support/OutputCapture.hpp"
#include "Support/WidgetApplication.hpp"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include <chrono>

// Studio's compiled-in images are taken away and put back through these.
int qCleanupResources_studio_images();
int qInitResources_studio_images();

namespace studio {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using platform::ui::ButtonType;
using platform::ui::ControlState;

// The colour at the middle of what an icon draws at `size`.
QColor middleOf(const QIcon& icon, QSize size = {16, 16})
{
    const QImage image = icon.pixmap(size).toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

QColor middleOf(const platform::ui::Image& image)
{
    return middleOf(image.icon());
}

// A flat image of one colour.
platform::ui::Image flat(QColor colour)
{
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return *platform::ui::Image::fromImage(image);
}

class PlaybackControlViewTest : public support::WidgetTest {
protected:
    void TearDown() override
    {
        if (player)
            player->pause();
        support::WidgetTest::TearDown();
    }

    PlaybackButton& playback() const { return *controls->playbackButton(); }
    platform::ui::Button& repeat() const { return *controls->repeatButton(); }
    bool shows(const char* name) const { return middleOf(playback().image()) == middleOf(*platform::ui::Image::named(name)); }

    std::unique_ptr<PlaybackControlView> controls {PlaybackControlView::buildDefault()};
    // A player of a still on a clock of its own, so that playing moves nothing.
    static std::shared_ptr<Player> stillPlayer()
    {
        auto player = Player::make(platform::reactive::TestScheduler::make());
        player->setComposition(Composition::make(std::nullopt, 10.0, Composition::Tracks {studioTest::track(2.0)}));
        return player;
    }

    std::shared_ptr<Player> player = stillPlayer();
};

TEST_F(PlaybackControlViewTest, WithoutAPlayerBothButtonsAreOffAndDisabled)
{
    ASSERT_TRUE(platform::ui::Image::named("Icon.Studio.Play"));
    ASSERT_TRUE(platform::ui::Image::named("Icon.Studio.Pause"));
    controls->setPlayer(nullptr);
    EXPECT_FALSE(playback().isEnabled());
    EXPECT_FALSE(repeat().isEnabled());
    EXPECT_EQ(playback().state(), ControlState::off);
    EXPECT_EQ(playback().buttonType(), ButtonType::push);
    EXPECT_TRUE(shows("Icon.Studio.Play"));
    // Pressed anyway, nothing changes.
    controls->togglePlayback(&playback());
    controls->toggleRepeat(&repeat());
    EXPECT_EQ(playback().state(), ControlState::off);
    EXPECT_EQ(repeat().state(), ControlState::off);
    EXPECT_EQ(controls->player(), nullptr);
}

TEST_F(PlaybackControlViewTest, ThePlayButtonFollowsTheRate)
{
    controls->setPlayer(player);
    EXPECT_TRUE(playback().isEnabled());
    EXPECT_TRUE(repeat().isEnabled());
    EXPECT_TRUE(shows("Icon.Studio.Play"));

    // Played from elsewhere.
    player->setRate(1);
    ASSERT_TRUE(support::pumpUntil([&] { return playback().state() == ControlState::on; }, 60s));
    EXPECT_EQ(playback().buttonType(), ButtonType::switchButton);
    EXPECT_TRUE(playback().isCheckable());
    EXPECT_TRUE(shows("Icon.Studio.Pause"));
    player->pause();
    ASSERT_TRUE(support::pumpUntil([&] { return playback().state() == ControlState::off; }, 60s));
    EXPECT_EQ(playback().buttonType(), ButtonType::push);
    EXPECT_FALSE(playback().isCheckable());
    EXPECT_TRUE(shows("Icon.Studio.Play"));

    // Pressed: the player plays, and pressed again it pauses.
    QTest::mouseClick(&playback(), Qt::LeftButton);
    // A late composition update may be rebuilding the item, pausing around it.
    EXPECT_TRUE(support::pumpUntil([&] { return player->isPlaying(); }, 60s));
    ASSERT_TRUE(support::pumpUntil([&] { return playback().state() == ControlState::on; }, 60s));
    QTest::mouseClick(&playback(), Qt::LeftButton);
    EXPECT_FALSE(player->isPlaying());
    ASSERT_TRUE(support::pumpUntil([&] { return playback().state() == ControlState::off; }, 60s));

    // Another player replaces the first: the first one's changes no longer show.
    auto other = stillPlayer();
    controls->setPlayer(other);
    player->setRate(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(playback().state(), ControlState::off);
    player->pause();
}

TEST_F(PlaybackControlViewTest, TheRepeatButtonFollowsLooping)
{
    controls->setPlayer(player);
    QTest::mouseClick(&repeat(), Qt::LeftButton);
    EXPECT_TRUE(player->isLooping());
    EXPECT_EQ(repeat().state(), ControlState::on) << "at once";
    QTest::mouseClick(&repeat(), Qt::LeftButton);
    EXPECT_FALSE(player->isLooping());
    EXPECT_EQ(repeat().state(), ControlState::off);

    player->setIsLooping(true);
    EXPECT_TRUE(support::pumpUntil([&] { return repeat().state() == ControlState::on; }, 60s));
    player->setIsLooping(false);
    EXPECT_TRUE(support::pumpUntil([&] { return repeat().state() == ControlState::off; }, 60s));
}

TEST_F(PlaybackControlViewTest, TheButtonsOwnImagesComeFirst)
{
    const auto red = flat(Qt::red);
    const auto blue = flat(Qt::blue);
    playback().setPlayImage(red);
    playback().setPauseImage(blue);
    controls->setPlayer(player);
    EXPECT_EQ(middleOf(playback().image()), QColor(Qt::red));
    player->setRate(1);
    ASSERT_TRUE(support::pumpUntil([&] { return playback().state() == ControlState::on; }, 60s));
    EXPECT_EQ(middleOf(playback().image()), QColor(Qt::blue));
    player->pause();
    ASSERT_TRUE(support::pumpUntil([&] { return playback().state() == ControlState::off; }, 60s));

    // Without the named images, only a button with both images of its own says nothing.
    qCleanupResources_studio_images();
    EXPECT_FALSE(platform::ui::Image::named("Icon.Studio.Play"));
    EXPECT_EQ(support::capturedStandardError([&] { controls->updateControls(); }), "");
    PlaybackButton bare;
    controls->setPlaybackButton(&bare);
    bare.setImage(blue);
    EXPECT_EQ(support::capturedStandardError([&] { controls->updateControls(); }),
        "Couldn't create playback button image, it's not set in the interface builder and not found in the main bundle.\n");
    EXPECT_EQ(middleOf(bare.image()), QColor(Qt::blue)) << "the image is left as it was";
    qInitResources_studio_images();
    EXPECT_TRUE(platform::ui::Image::named("Icon.Studio.Play"));
}

TEST_F(PlaybackControlViewTest, ThePlaybackTimeShowsWithItsLeadingZerosDimmed)
{
    controls->setPlayer(player);
    auto& progress = *controls->progressView();
    player->time().setPlayback(1.5);
    ASSERT_TRUE(support::pumpUntil([&] { return progress.time() == 1.5; }, 60s));
    const auto string = progress.labelString()->attributedString();
    EXPECT_EQ(string.text, QStringLiteral("00:00:01:50"));
    ASSERT_FALSE(string.runs.empty());
    EXPECT_EQ(string.runs.front(), (TimeString::Run {0, 7, QColor(102, 102, 102)}));
    EXPECT_EQ(string.runs.back().color, QColor(238, 238, 238));
    const auto size = progress.labelString()->size();
    EXPECT_EQ(progress.sizeHint(), QSize(int(std::ceil(size.width)), int(std::ceil(size.height))));

    // A new player keeps the time until it reports one.
    controls->setPlayer(stillPlayer());
    EXPECT_EQ(progress.time(), 1.5);
}

}}
}
