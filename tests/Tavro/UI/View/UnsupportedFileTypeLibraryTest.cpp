#include "Tavro/UI/View/View.UnsupportedFileType.hpp"

#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/Media/MediaCenterFixture.hpp"

#include "Platform/UI/Application.hpp"
#include "Platform/UI/Window.hpp"
#include "Platform/UI/Workspace.hpp"
#include "Vistrel/Recording/Recording.Session.Manager.hpp"

#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using tavro::UnsupportedFileTypeViewController;
using tavro::UnsupportedFileTypeWindowController;

// The window over a library of the test's own with an item under way.
class UnsupportedFileTypeBusyLibrary : public tavrotest::MediaCenterTest {
protected:
    void SetUp() override
    {
        MediaCenterTest::SetUp();
        tavro::registerStoryboards();
        platform::ui::Workspace::shared().setOpener([this](const QUrl& url) {
            opened.push_back(url);
            return true;
        });
        platform::ui::Application::shared().setTerminateHook([this] { ++terminations; });
    }

    void TearDown() override
    {
        platform::ui::Workspace::shared().setOpener({});
        platform::ui::Application::shared().setTerminateHook({});
        for (const auto& window : platform::ui::Application::shared().windows())
            window->close();
        MediaCenterTest::TearDown();
    }

    std::vector<QUrl> opened;
    int terminations = 0;
};

TEST_F(UnsupportedFileTypeBusyLibrary, WhileAnItemIsProcessedTheSiteOpensWithoutQuittingAndAfterItQuits)
{
    auto movie = root() / "movie.mov";
    write(movie);
    auto provider = tavrotest::DrivenProvider::make(movie);
    auto item = tavro::MediaCenter::Item::make(std::string("p.gif"), nullptr, provider, center);
    center->add(item);
    ASSERT_EQ(item->state().value(), tavro::MediaCenter::Item::State::Case::processing);

    auto controller = tavro::construct<UnsupportedFileTypeWindowController>();
    controller->showWindow(nullptr);
    auto content = std::dynamic_pointer_cast<UnsupportedFileTypeViewController>(controller->window()->contentViewController());
    ASSERT_TRUE(content);
    content->setSessionManager(vistrel::ScreenRecordingSessionManager::make());
    content->setMediaCenter(center);
    content->openWebsite(nullptr);
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(terminations, 0);

    center->remove(item);
    ASSERT_TRUE(support::pumpUntil([&] { return center->items().empty(); }, std::chrono::seconds(60)));
    content->openWebsite(nullptr);
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_EQ(terminations, 1);
}

}}
