#include "Tavro/UI/View/Library/Table/View.Library.Table.Model.hpp"

#include "Tavro/Accessory/Accessory.Resources.hpp"
#include "Tavro/Accessory/Factory/IntegrationImageFactory.hpp"
#include "Tavro/Media/Media.Center.Item.hpp"
#include "Tavro/Media/Media.Center.hpp"
#include "Tavro/Sharing/Sharing.Center.Item.hpp"
#include "Tavro/Sharing/Sharing.Center.hpp"

#include "Integration/Fakes/FakeServices.hpp"
#include "SharingFixture.hpp"
#include "Integration/Integration/Deployment.hpp"
#include "Persist/Model/DataStack.hpp"
#include "Persist/Model/Integration.hpp"
#include "Persist/Model/Media.hpp"
#include "Persist/Model/Sharing.hpp"
#include "Platform/Store/SecretStore.hpp"
#include "Platform/UI/Alert.hpp"
#include "Platform/UI/UserNotification.hpp"
#include "Platform/UI/Workspace.hpp"

#include "Shared/SharedTestSupport.hpp"
#include "Support/EventLoop.hpp"
#include "Support/LogCollector.hpp"
#include "Support/PrivateBus.hpp"
#include "Support/RecordedWorkspace.hpp"
#include "Support/WidgetApplication.hpp"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using integration::Service;
using persist::Integration;
using persist::Media;
using platform::store::Transaction;
using tavro::BoundLibraryTableCellViewModel;
using tavro::IntegrationImageFactory;
using tavro::SharingController;
using tavro::SharingMenuItemModel;
using MenuState = SharingMenuItemModel::State;

// One stored library item and the accounts Dropbox (A) and Imgur (B), connected in that
// order, over the loopback fakes; a link of the item stored to B and one to a Google
// Drive account that is gone. Alerts are closed as the user would.
class SharingControllerTest : public shared::test::HomeTest {
protected:
    SharingControllerTest() { support::WidgetApplication::application(); }

    void SetUp() override
    {
        HomeTest::SetUp();
        tavro::registerResources();
        stack = sharingtest::openLibraryStore(home);
        sharingtest::deployFakes(dropbox, google, imgur);
        ASSERT_FALSE(bus.address.isEmpty()) << "no private dbus-daemon";
        platform::ui::UserNotificationCenter::defaultCenter().setBusAddress(bus.address);

        auto gif = home.file("x.gif");
        std::ofstream(gif, std::ios::binary) << "GIF89a" << std::string(4096, 'x');
        media = persist::DataStack::create<Media>(*stack, [&](Transaction& transaction) {
            auto made = transaction.create<Media>();
            made->setDate(std::chrono::system_clock::now());
            made->setExportURL(QUrl::fromLocalFile(QString::fromStdString(gif)).toString().toStdString());
            return made;
        });
        auto now = std::chrono::system_clock::now();
        dropboxAccount = insertIntegration("Dropbox", now - 2h);
        imgurAccount = insertIntegration("Imgur", now - 1h);
        insertLink(imgurAccount, "Imgur", "https://i.imgur.com/b.gifv", now - 3h);
        insertLink(nullptr, "GoogleDrive", "https://drive.google.com/file/d/g/view", now - 4h);

        alertWatch = new QTimer(QApplication::instance());
        QObject::connect(alertWatch, &QTimer::timeout, [this] {
            auto* alert = qobject_cast<platform::ui::Alert*>(QApplication::activeModalWidget());
            if (!alert || !alert->isVisible() || alert->buttons().empty())
                return;
            ++alerts;
            alert->buttons().front()->click();
        });
        alertWatch->start(1);
        workspace = std::make_unique<support::RecordedWorkspace>(QString());

        mediaCenter = tavro::MediaCenter::make();
        item = tavro::MediaCenter::Item::make(media, mediaCenter);
        sharingCenter = tavro::SharingCenter::make();
        sharingCenter->registerCenter();
        ASSERT_TRUE(support::pumpUntil([&] { return sharingCenter->integrations().size() == 2; }, 60s));
    }

    void TearDown() override
    {
        // Uploads still running end before the store goes.
        support::pumpUntil([&] { return !sharingCenter || sharingCenter->items().empty(); }, 2min);
        delete alertWatch;
        sharingCenter.reset();
        item.reset();
        mediaCenter.reset();
        workspace.reset();
        platform::ui::UserNotificationCenter::defaultCenter().setBusAddress({});
        integration::Deployment::setCurrent(integration::Deployment());
        platform::store::DataStack::setDefaultStack(nullptr);
        platform::store::SecretStore::setSharedBackend(nullptr);
        HomeTest::TearDown();
    }

    std::shared_ptr<Integration> insertIntegration(const std::string& serviceID, std::chrono::system_clock::time_point date)
    {
        return persist::DataStack::create<Integration>(*stack, [&](Transaction& transaction) {
            auto made = transaction.create<Integration>();
            made->setString("serviceID", serviceID);
            made->setAccount("user@example.com");
            made->setDate(date);
            made->setFolder(integration::Folder::make(std::nullopt, integration::Folder::Path { "/A" }));
            made->setCredential(integration::Credential("tok", std::nullopt, std::nullopt, std::nullopt));
            return made;
        });
    }

    void insertLink(const std::shared_ptr<Integration>& account, const std::string& serviceID, const std::string& url,
        std::chrono::system_clock::time_point date)
    {
        persist::DataStack::create<persist::Sharing>(*stack, [&](Transaction& transaction) {
            auto made = transaction.create<persist::Sharing>();
            made->setString("serviceID", serviceID);
            made->setURL(url);
            made->setDate(date);
            made->setMedia(transaction.fetchExisting(media));
            if (account)
                made->setIntegration(transaction.fetchExisting(account));
            return made;
        });
    }

    std::vector<std::shared_ptr<SharingMenuItemModel>> entries()
    {
        auto cell = BoundLibraryTableCellViewModel::make(item, mediaCenter, sharingCenter);
        cells.push_back(cell);
        return cell->sharings();
    }

    std::size_t uploads() const
    {
        std::size_t count = 0;
        for (auto& path : dropbox.paths())
            count += path.find("/2/files/upload") != std::string::npos;
        return count;
    }

    static std::optional<platform::ui::Image> icon(Service service, IntegrationImageFactory::Style style)
    {
        return IntegrationImageFactory::make(service, style).construct();
    }

    support::DefaultLogScope log;
    std::shared_ptr<platform::store::DataStack> stack;
    fakes::FakeDropbox dropbox;
    fakes::FakeGoogleDrive google;
    fakes::FakeImgur imgur;
    support::PrivateBus bus;
    std::shared_ptr<Media> media;
    std::shared_ptr<Integration> dropboxAccount;
    std::shared_ptr<Integration> imgurAccount;
    QTimer* alertWatch = nullptr;
    int alerts = 0;
    std::unique_ptr<support::RecordedWorkspace> workspace;
    std::shared_ptr<tavro::MediaCenter> mediaCenter;
    std::shared_ptr<tavro::MediaCenter::Item> item;
    std::shared_ptr<tavro::SharingCenter> sharingCenter;
    std::vector<std::shared_ptr<BoundLibraryTableCellViewModel>> cells;
};

TEST_F(SharingControllerTest, OneEntryPerAccountThenTheLinksOfGoneAccounts)
{
    auto list = entries();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]->title(), "Upload to Dropbox");
    EXPECT_EQ(list[0]->state(), MenuState::ready);
    EXPECT_EQ(list[0]->image(), icon(Service::dropbox, IntegrationImageFactory::Style::grey));
    EXPECT_EQ(list[1]->title(), "Open on Imgur");
    EXPECT_EQ(list[1]->state(), MenuState::shared);
    EXPECT_EQ(list[1]->image(), icon(Service::imgur, IntegrationImageFactory::Style::color));
    EXPECT_EQ(list[2]->title(), "Open on Google Drive");
    EXPECT_EQ(list[2]->image(), icon(Service::googleDrive, IntegrationImageFactory::Style::color));
}

TEST_F(SharingControllerTest, AnUploadTurnsTheSameEntryIntoItsLink)
{
    auto list = entries();
    auto entry = list[0];
    std::vector<MenuState> states;
    auto observation = entry->stateSignal().observeValues([&](MenuState state) { states.push_back(state); });
    // Another entry of the same item and account, as a second cell would have.
    auto other = entries()[0];

    entry->share();
    EXPECT_EQ(entry->title(), "Uploading to Dropbox\u2026");
    entry->share();
    other->share();
    EXPECT_EQ(other->title(), "Uploading to Dropbox\u2026");
    ASSERT_TRUE(support::pumpUntil([&] { return entry->state() == MenuState::shared && other->state() == MenuState::shared; }, 2min));
    EXPECT_EQ(entry->title(), "Open on Dropbox");
    EXPECT_EQ(entry->image(), icon(Service::dropbox, IntegrationImageFactory::Style::color));
    EXPECT_EQ(states, (std::vector { MenuState::sharing, MenuState::shared }));
    EXPECT_EQ(uploads(), 1u);
    EXPECT_EQ(alerts, 0);
}

TEST_F(SharingControllerTest, AFailedUploadOffersTheUploadAgainEveryTime)
{
    dropbox.script("/2/files/upload", support::reply(500, R"({"error_summary":"internal"})"));
    auto entry = entries()[0];
    for (int round = 0; round < 200; ++round) {
        entry->share();
        ASSERT_EQ(entry->state(), MenuState::sharing) << round;
        ASSERT_TRUE(support::pumpUntil([&] { return entry->state() == MenuState::ready; }, 2min)) << round;
        EXPECT_EQ(entry->title(), "Upload to Dropbox");
    }
    EXPECT_GE(alerts, 1);
}

TEST_F(SharingControllerTest, TheSameStateSetTwiceSendsOnce)
{
    auto controller = SharingController::make(item, dropboxAccount, nullptr, sharingCenter);
    std::vector<SharingController::State::Case> sent;
    auto observation = controller->stateSignal().observeValues([&](const SharingController::State& state) { sent.push_back(state.value()); });
    controller->setState(SharingController::State::ready(item, dropboxAccount));
    controller->setState(SharingController::State::unknown());
    controller->setState(SharingController::State::unknown());
    EXPECT_EQ(sent, std::vector { SharingController::State::Case::unknown });

    auto unknownService = SharingController::make(nullptr, nullptr, nullptr, sharingCenter);
    auto model = tavro::BoundSharingMenuItemModel::make(unknownService);
    EXPECT_EQ(model->state(), MenuState::unknown);
    EXPECT_EQ(model->title(), std::nullopt);
    EXPECT_EQ(model->service(), std::nullopt);
    EXPECT_EQ(model->image(), std::nullopt);
}

TEST_F(SharingControllerTest, BrowseOpensAStoredWebLinkOnly)
{
    auto list = entries();
    list[1]->browse();
    list[0]->browse();
    EXPECT_EQ(workspace->opened, std::vector { QUrl("https://i.imgur.com/b.gifv") });

    workspace->opened.clear();
    insertLink(nullptr, "Dropbox", "file:///etc/passwd", std::chrono::system_clock::now());
    auto withFile = entries();
    ASSERT_EQ(withFile.size(), 4u);
    EXPECT_EQ(withFile[3]->title(), "Open on Dropbox");
    withFile[3]->browse();
    EXPECT_TRUE(workspace->opened.empty());
}

TEST_F(SharingControllerTest, TheEntriesAreMadeAnewWhenTheAccountsChange)
{
    auto cell = BoundLibraryTableCellViewModel::make(item, mediaCenter, sharingCenter);
    auto before = cell->sharings();
    ASSERT_EQ(before.size(), 3u);
    std::vector<std::size_t> sent;
    auto observation = cell->reactiveSharings()->signal().observeValues([&](const auto& sharings) { sent.push_back(sharings.size()); });
    insertIntegration("GoogleDrive", std::chrono::system_clock::now());
    ASSERT_TRUE(support::pumpUntil([&] { return !sent.empty(); }, 60s));
    auto after = cell->sharings();
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(after[0]->title(), "Upload to Dropbox");
    EXPECT_EQ(after[1]->title(), "Open on Imgur");
    EXPECT_EQ(after[2]->title(), "Upload to Google Drive");
    EXPECT_EQ(after[3]->title(), "Open on Google Drive");
    EXPECT_NE(after[0], before[0]);
    EXPECT_EQ(sent.back(), 4u);
}

TEST_F(SharingControllerTest, CellsSharingOneFeedEachFollowTheAccountsAndADroppedOneIsLeftOut)
{
    auto feed = BoundLibraryTableCellViewModel::makeSharingFeed(sharingCenter);
    std::vector<std::shared_ptr<BoundLibraryTableCellViewModel>> rows;
    auto add = [&](int count) {
        for (int index = 0; index < count; ++index)
            rows.push_back(BoundLibraryTableCellViewModel::make(item, mediaCenter, feed));
    };
    // Rows removed from a list leave the feed with entries it skips, then drops while
    // later rows come.
    add(20);
    rows.erase(rows.begin() + 1, rows.end());
    add(20);
    std::vector<std::vector<std::size_t>> sent(rows.size());
    std::vector<platform::reactive::DisposablePtr> observations;
    for (std::size_t index = 0; index < rows.size(); ++index) {
        ASSERT_EQ(rows[index]->sharings().size(), 3u);
        observations.push_back(rows[index]->reactiveSharings()->signal().observeValues([&sent, index](const auto& sharings) {
            sent[index].push_back(sharings.size());
        }));
    }
    insertIntegration("GoogleDrive", std::chrono::system_clock::now());
    ASSERT_TRUE(support::pumpUntil([&] { return std::all_of(sent.begin(), sent.end(), [](const auto& one) { return !one.empty(); }); }, 60s));
    for (std::size_t index = 0; index < rows.size(); ++index) {
        EXPECT_EQ(sent[index], std::vector<std::size_t> { 4u }) << "row " << index;
        auto after = rows[index]->sharings();
        ASSERT_EQ(after.size(), 4u);
        EXPECT_EQ(after[2]->title(), "Upload to Google Drive");
    }
}

}}
