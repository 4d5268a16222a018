#include "Support/PrivateBus.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QVariantMap>

#include <string>
#include <vector>

namespace sharingtest {

using support::PrivateBus;

struct NotifyCall {
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
};

// org.freedesktop.Notifications as a desktop's server answers it: records every
// Notify and sends ActionInvoked and NotificationClosed on demand.
class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    explicit FakeNotificationServer(const QString& address)
        : connection(QDBusConnection::connectToBus(address, "fake-notification-server"))
    {
        isRegistered = connection.registerObject("/org/freedesktop/Notifications", this, QDBusConnection::ExportScriptableSlots)
            && connection.registerService("org.freedesktop.Notifications");
    }
    ~FakeNotificationServer() override
    {
        connection.unregisterService("org.freedesktop.Notifications");
        connection.unregisterObject("/org/freedesktop/Notifications");
        QDBusConnection::disconnectFromBus("fake-notification-server");
    }

    void invoke(uint id, const QString& action)
    {
        auto signal = QDBusMessage::createSignal("/org/freedesktop/Notifications", "org.freedesktop.Notifications", "ActionInvoked");
        signal << id << action;
        connection.send(signal);
    }

    QDBusConnection connection;
    bool isRegistered = false;
    std::vector<NotifyCall> calls;

public Q_SLOTS:
    Q_SCRIPTABLE uint Notify(const QString&, uint, const QString&, const QString& summary, const QString& body, const QStringList& actions,
        const QVariantMap& hints, int)
    {
        calls.push_back({ summary, body, actions, hints });
        return static_cast<uint>(calls.size());
    }
};

}


#include "Tavro/Application/Application.UserNotificationCenter.hpp"
#include "Tavro/Sharing/Sharing.Center.Item.hpp"
#include "Tavro/Sharing/Sharing.Center.hpp"

#include "Integration/Fakes/FakeServices.hpp"
#include "SharingFixture.hpp"
#include "Integration/Integration/Deployment.hpp"
#include "Integration/Operation/Factory/OperationFactory.hpp"
#include "Integration/Operation/Share/ShareOperation.hpp"
#include "Persist/Model/DataStack.hpp"
#include "Persist/Model/Integration.hpp"
#include "Persist/Model/Media.hpp"
#include "Persist/Model/Sharing.hpp"
#include "Platform/Foundation/MainQueue.hpp"
#include "Platform/Store/SecretStore.hpp"
#include "Platform/Store/Value.hpp"
#include "Platform/UI/Alert.hpp"
#include "Platform/UI/Pasteboard.hpp"
#include "Platform/UI/UserNotification.hpp"
#include "Platform/UI/Workspace.hpp"

#include "Shared/SharedTestSupport.hpp"
#include "Support/EventLoop.hpp"
#include "Support/MainQueueDrain.hpp"
#include "Support/LogCollector.hpp"
#include "Support/PrivateBus.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/WidgetApplication.hpp"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <mutex>

namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using persist::Integration;
using persist::Media;
using platform::store::From;
using platform::store::Transaction;
using support::reply;
using tavro::SharedMedia;
using tavro::SharingCenter;

using Item = SharingCenter::Item;

struct ShownAlert {
    std::string message;
    std::string information;
};

// A library item as the center sees it: any object, with its stored entity.
struct LibraryItem {
    std::shared_ptr<Media> entity;
    std::shared_ptr<Media> model() const { return entity; }
};

class SharingCenterTest : public shared::test::HomeTest {
protected:
    SharingCenterTest() { support::WidgetApplication::application(); }

    void SetUp() override
    {
        HomeTest::SetUp();
        stack = sharingtest::openLibraryStore(home);
        sharingtest::deployFakes(dropbox, google, imgur);

        ASSERT_FALSE(bus.address.isEmpty()) << "no private dbus-daemon";
        server = std::make_unique<sharingtest::FakeNotificationServer>(bus.address);
        ASSERT_TRUE(server->isRegistered);
        platform::ui::UserNotificationCenter::defaultCenter().setBusAddress(bus.address);

        gif = home.file("x.gif");
        std::ofstream out(gif, std::ios::binary);
        out << "GIF89a";
        for (int index = 0; index < 200 * 1024 - 6; ++index)
            out.put(static_cast<char>(index * 31 % 251));
        out.close();
        library = std::make_shared<LibraryItem>(LibraryItem { insertMedia(gif) });
        account = insertIntegration("Dropbox", "user@example.com", valid());

        // Closes every alert as the user would, after noting its texts.
        alertWatch = new QTimer(QApplication::instance());
        QObject::connect(alertWatch, &QTimer::timeout, [this] {
            // Only the innermost of nested modal alerts can end its run.
            auto* alert = qobject_cast<platform::ui::Alert*>(QApplication::activeModalWidget());
            if (!alert || !alert->isVisible() || alert->buttons().empty())
                return;
            alerts.push_back({ alert->messageText().toStdString(), alert->informativeText().toStdString() });
            alert->buttons().front()->click();
        });
        alertWatch->start(1);
        center = SharingCenter::make();
    }

    void TearDown() override
    {
        delete alertWatch;
        center.reset();
        platform::ui::UserNotificationCenter::defaultCenter().setBusAddress({});
        platform::ui::UserNotificationCenter::defaultCenter().setDelegate({});
        platform::ui::Workspace::shared().setOpener({});
        server.reset();
        integration::Deployment::setCurrent(integration::Deployment());
        platform::store::DataStack::setDefaultStack(nullptr);
        platform::store::SecretStore::setSharedBackend(nullptr);
        HomeTest::TearDown();
    }

    static integration::Credential valid() { return integration::Credential("tok", std::nullopt, std::nullopt, std::nullopt); }

    std::shared_ptr<Media> insertMedia(const std::string& exportPath)
    {
        return persist::DataStack::create<Media>(*stack, [&](Transaction& transaction) {
            auto media = transaction.create<Media>();
            media->setDate(std::chrono::system_clock::now());
            media->setExportURL(QUrl::fromLocalFile(QString::fromStdString(exportPath)).toString().toStdString());
            return media;
        });
    }

    std::shared_ptr<Integration> insertIntegration(const std::string& serviceID, const std::string& accountText, const integration::Credential& credential,
        std::chrono::system_clock::time_point date = std::chrono::system_clock::now())
    {
        return persist::DataStack::create<Integration>(*stack, [&](Transaction& transaction) {
            auto made = transaction.create<Integration>();
            made->setString("serviceID", serviceID);
            made->setAccount(accountText);
            made->setDate(date);
            made->setFolder(integration::Folder::make(std::nullopt, integration::Folder::Path { "/A" }));
            made->setCredential(credential);
            return made;
        });
    }

    std::vector<std::shared_ptr<persist::Sharing>> sharings() { return stack->mainContext().fetchAll(From<persist::Sharing>()); }

    // Shares the library item and waits for the end and the upload's removal.
    std::shared_ptr<Item> shareAndWait(const std::shared_ptr<Integration>& to)
    {
        auto item = center->share(library, to);
        EXPECT_TRUE(support::pumpUntil([&] { return item->state().isTerminated() && center->items().empty(); }, 2min));
        return item;
    }

    std::vector<std::string> lines(const std::string& part) const
    {
        std::vector<std::string> found;
        for (auto& line : log.collector->lines()) {
            if (line.find(part) != std::string::npos)
                found.push_back(line);
        }
        return found;
    }

    support::DefaultLogScope log;
    std::shared_ptr<platform::store::DataStack> stack;
    fakes::FakeDropbox dropbox;
    fakes::FakeGoogleDrive google;
    fakes::FakeImgur imgur;
    support::PrivateBus bus;
    std::unique_ptr<sharingtest::FakeNotificationServer> server;
    std::string gif;
    std::shared_ptr<LibraryItem> library;
    std::shared_ptr<Integration> account;
    QTimer* alertWatch = nullptr;
    std::vector<ShownAlert> alerts;
    std::shared_ptr<SharingCenter> center;
};

TEST_F(SharingCenterTest, ASuccessStoresCopiesAndAnnouncesTheLinkForEachService)
{
    struct Case {
        std::string serviceID;
        std::string name;
        std::string link;
    };
    for (const auto& [serviceID, name, link] : std::vector<Case> {
             { "Dropbox", "Dropbox", "https://www.dropbox.com/s/new/1?dl=0" },
             { "GoogleDrive", "Google Drive", "https://drive.google.com/file/d/file-1/view?usp=drivesdk" },
             { "Imgur", "Imgur", "https://i.imgur.com/AbCd.gifv" },
         }) {
        SCOPED_TRACE(serviceID);
        server->calls.clear();
        log.collector->clear();
        auto to = insertIntegration(serviceID, "user@example.com", valid());
        auto before = sharings().size();
        std::vector<std::string> states;
        // The store keeps dates as seconds in a double: the bounds take the same trip.
        auto stored = [](std::chrono::system_clock::time_point date) { return platform::store::dateFromSeconds(platform::store::secondsSince1970(date)); };
        auto const beforeShare = stored(std::chrono::system_clock::now());
        auto item = center->share(library, to);
        EXPECT_EQ(item->state().kind, Item::State::Kind::sharing);
        ASSERT_TRUE(support::pumpUntil([&] { return item->state().isTerminated() && center->items().empty(); }, 60s));
        auto const afterEnd = stored(std::chrono::system_clock::now());
        ASSERT_TRUE(item->state().isReady()) << (item->state().reason ? item->state().reason->description() : "");

        EXPECT_EQ(platform::ui::Pasteboard::general().string().toStdString(), link);
        ASSERT_TRUE(support::pumpUntil([&] { return !server->calls.empty(); }, 60s));
        ASSERT_EQ(server->calls.size(), 1u);
        EXPECT_EQ(server->calls[0].summary, "Tavro");
        EXPECT_EQ(server->calls[0].body, "Link to your shared GIF has been copied to clipboard.");
        EXPECT_EQ(server->calls[0].hints.value("sound-name").toString(), "message-new-instant");
        EXPECT_TRUE(server->calls[0].actions.contains("default"));

        auto rows = sharings();
        ASSERT_EQ(rows.size(), before + 1);
        auto sharing = item->state().sharing;
        ASSERT_TRUE(sharing);
        EXPECT_EQ(sharing->url(), link);
        EXPECT_EQ(sharing->media(), library->entity);
        EXPECT_EQ(sharing->integration(), to);
        EXPECT_EQ(sharing->serviceID(), serviceID);
        ASSERT_TRUE(sharing->date());
        EXPECT_GE(*sharing->date(), beforeShare) << "dated by the share, not before it";
        EXPECT_LE(*sharing->date(), afterEnd);

        EXPECT_EQ(lines("Sharing \"x.gif\" with " + name + " integration.").size(), 1u);
        EXPECT_EQ(lines("Successfully shared \"x.gif\" with " + name + " integration.").size(), 1u);
        EXPECT_TRUE(alerts.empty());
    }
}

TEST_F(SharingCenterTest, ARenewedCredentialIsWrittenBackAlsoWhenTheUploadThenFails)
{
    for (bool uploadFails : { false, true }) {
        SCOPED_TRACE(uploadFails);
        log.collector->clear();
        dropbox.clearScripts();
        auto refresh = uploadFails ? "r2" : "r1";
        auto renewed = uploadFails ? "new2" : "new1";
        dropbox.expireToken("old");
        dropbox.setRenewal(refresh, renewed);
        if (uploadFails)
            dropbox.script("/2/files/upload", reply(409, R"({"error_summary":"path/conflict/file/..","error":{".tag":"path"}})"));
        auto to = insertIntegration("Dropbox", "before@example.com",
            integration::Credential("old", refresh, std::chrono::system_clock::now() - 60s, std::nullopt));
        auto item = shareAndWait(to);
        EXPECT_EQ(item->state().isErrored(), uploadFails);
        ASSERT_TRUE(support::pumpUntil([&] { return !lines("Successfully refreshed Dropbox integration OAuth credentials.").empty(); }, 60s));
        auto stored = stack->mainContext().fetchExisting(to);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->account(), "user@example.com");
        EXPECT_EQ(stored->credential().accessToken, renewed);
    }
}

TEST_F(SharingCenterTest, AFailureShowsOneAlertAndStoresNothing)
{
    struct Case {
        std::string serviceID;
        std::string name;
        std::function<void()> prepare;
        std::string description;
    };
    const std::string closing = "\n\nThat's all we know. If this keeps happening try re-authorising associated integration of file a bug report.";
    std::vector<Case> cases {
        { "Dropbox", "Dropbox", [&] { dropbox.expireToken("tok"); }, "expired_access_token/.." },
        { "Dropbox", "Dropbox", [&] { dropbox.script("/2/files/upload", reply(409, R"({"error_summary":"path/conflict/file/..","error":{".tag":"path"}})")); }, "path/conflict/file/.." },
        { "Dropbox", "Dropbox", [&] { dropbox.script("/2/files/upload", reply(429, R"({"error_summary":"too_many_requests/..","error":{"reason":{".tag":"too_many_requests"}}})")); }, "too_many_requests/.." },
        { "GoogleDrive", "Google Drive", [&] { google.expireToken("tok"); }, "invalid Credentials" },
        { "GoogleDrive", "Google Drive", [&] { google.script("/upload/drive/v3/files", reply(403, R"({"error":{"errors":[{"reason":"rateLimitExceeded"}],"code":403,"message":"Rate Limit Exceeded"}})")); }, "rate Limit Exceeded" },
        { "Imgur", "Imgur", [&] { imgur.expireToken("tok"); }, "the access token provided has expired." },
        { "Imgur", "Imgur", [&] { imgur.script("/3/image", reply(429, R"({"data":{"error":"Too Many Requests"},"success":false,"status":429})")); }, "too Many Requests" },
    };
    for (const auto& [serviceID, name, prepare, description] : cases) {
        SCOPED_TRACE(serviceID + " " + description);
        for (fakes::FakeService* each : std::initializer_list<fakes::FakeService*> { &dropbox, &google, &imgur }) {
            each->clearScripts();
            each->addToken("tok");
        }
        prepare();
        alerts.clear();
        server->calls.clear();
        auto to = insertIntegration(serviceID, "user@example.com", valid());
        auto item = shareAndWait(to);
        ASSERT_TRUE(item->state().isErrored());
        ASSERT_TRUE(support::pumpUntil([&] { return !alerts.empty(); }, 60s));
        support::EventLoop::processPending();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].message, "Failed to share x.gif");
        EXPECT_EQ(alerts[0].information,
            "Something went wrong while sharing your gif to " + name + " / user@example.com account with the following message: " + description + closing);
        EXPECT_TRUE(server->calls.empty());
        EXPECT_TRUE(sharings().empty());
        EXPECT_EQ(lines("Failed sharing \"x.gif\" with " + name + " integration and error: ").size(), 1u);
        log.collector->clear();
    }
}

TEST_F(SharingCenterTest, DeletingTheLibraryEntityWhileUploadingCancelsWithoutAnyMessage)
{
    dropbox.server.stall("POST", "/2/files/upload");
    auto item = center->share(library, account);
    ASSERT_TRUE(item->operation());
    int failures = 0;
    item->operation()->didFail().observeValues([&](const auto&) { ++failures; });
    ASSERT_TRUE(support::pumpUntil([&] { return dropbox.server.arrivedCount() > 0; }, 60s));
    bool deleted = false;
    stack->performAsynchronous([entity = library->entity](Transaction& transaction) { transaction.deleteObject(transaction.edit(entity)); },
        [&](std::exception_ptr error) { deleted = !error; });
    ASSERT_TRUE(support::pumpUntil([&] { return deleted && item->state().isTerminated() && center->items().empty(); }, 60s));
    EXPECT_TRUE(item->state().isCancelled());
    dropbox.server.releaseStalls();
    // The cut request's failure comes after the cancel; it changes nothing and shows
    // nothing, not even through what it queued.
    ASSERT_TRUE(support::pumpUntil([&] { return failures == 1; }, 60s));
    ASSERT_TRUE(support::drainMainQueue());
    EXPECT_TRUE(item->state().isCancelled());
    EXPECT_TRUE(alerts.empty());
    EXPECT_TRUE(server->calls.empty());
    EXPECT_TRUE(sharings().empty());
    EXPECT_EQ(lines("Cancelled sharing \"x.gif\" with Dropbox integration.").size(), 1u);
}

TEST_F(SharingCenterTest, AnUploadThatCannotStartIsErroredAtOnceAndNeverListed)
{
    std::filesystem::remove(home.file("gone.gif"));
    struct Case {
        std::string label;
        std::shared_ptr<LibraryItem> item;
        std::shared_ptr<Integration> to;
    };
    std::vector<Case> cases {
        { "no file", std::make_shared<LibraryItem>(LibraryItem { insertMedia(home.file("gone.gif")) }), account },
        { "unknown service", library, insertIntegration("Box", "user@example.com", valid()) },
        { "no entity", std::make_shared<LibraryItem>(), account },
    };
    // The upload queue is the process's; an earlier test's upload may still be ending on it.
    const auto queuedBefore = Item::queue()->operations();
    for (const auto& [label, media, to] : cases) {
        SCOPED_TRACE(label);
        std::vector<SharingCenter::Items> sent;
        center->itemsSignal().observeValues([&](const SharingCenter::Items& items) { sent.push_back(items); });
        auto item = center->share(media, to);
        ASSERT_TRUE(item->state().isErrored());
        auto error = std::dynamic_pointer_cast<const Item::Error>(item->state().reason);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), Item::Error::Kind::cannotInitialize);
        EXPECT_TRUE(center->items().empty());
        EXPECT_TRUE(sent.empty());
        EXPECT_FALSE(item->operation());
    }
    // What an item queues (an alert) has run, and no upload waits on the queue.
    ASSERT_TRUE(support::drainMainQueue());
    for (const auto& operation : Item::queue()->operations())
        EXPECT_NE(std::find(queuedBefore.begin(), queuedBefore.end(), operation), queuedBefore.end()) << "an upload was queued";
    EXPECT_EQ(dropbox.server.arrivedCount(), 0u);
    EXPECT_TRUE(alerts.empty());
    EXPECT_TRUE(lines("haring").empty());
}

TEST_F(SharingCenterTest, OnePairRunsOneUploadAndEndedUploadsLeaveTheList)
{
    auto second = insertIntegration("Dropbox", "other@example.com", valid());
    dropbox.server.stall("POST", "/2/files/upload");
    std::mutex mutex;
    std::vector<std::size_t> sizes; // sent on the termination watch's queue
    center->itemsSignal().observeValues([&](const SharingCenter::Items& items) {
        std::lock_guard guard(mutex);
        sizes.push_back(items.size());
    });
    auto first = center->share(library, account);
    EXPECT_EQ(center->share(library, account), first);
    auto other = center->share(library, second);
    EXPECT_NE(other, first);
    EXPECT_EQ(center->items(), (SharingCenter::Items { first, other }));
    ASSERT_TRUE(support::pumpUntil([&] { return dropbox.server.arrivedCount() == 2; }, 60s));
    EXPECT_EQ(center->share(library, account), first);
    // The stalled uploads end when the fake lets go of them.
    dropbox.server.releaseStalls();
    ASSERT_TRUE(support::pumpUntil([&] { return first->state().isTerminated() && other->state().isTerminated() && center->items().empty(); }, 2min));
    {
        std::lock_guard guard(mutex);
        EXPECT_EQ(sizes, (std::vector<std::size_t> { 1, 2, 1, 0 }));
    }
    EXPECT_EQ(dropbox.server.arrivedCount(), 2u);

    auto again = center->share(library, account);
    EXPECT_NE(again, first);
    EXPECT_EQ(center->items(), (SharingCenter::Items { again }));
    again->cancel();
    ASSERT_TRUE(support::pumpUntil([&] { return again->state().isCancelled() && center->items().empty(); }, 2min));
    dropbox.server.releaseStalls();
}

TEST_F(SharingCenterTest, UploadsFailingAtOnceNeverStayListed)
{
    dropbox.script("/2/files/upload", reply(429, R"({"error_summary":"too_many_requests/..","error":{".tag":"too_many_requests"}})"));
    for (int round = 0; round < 500; ++round) {
        auto item = center->share(library, account);
        ASSERT_TRUE(support::pumpUntil([&] { return item->state().isTerminated(); }, 60s)) << round;
    }
    ASSERT_TRUE(support::pumpUntil([&] { return center->items().empty() && alerts.size() == 500; }, 2min));
}

TEST_F(SharingCenterTest, TheAccountListFollowsTheStore)
{
    std::mutex mutex;
    std::vector<std::size_t> sent; // on the registration's queue, where the objects are not to be read
    center->integrationsSignal().observeValues([&](const SharingCenter::Integrations& integrations) {
        std::lock_guard guard(mutex);
        sent.push_back(integrations.size());
    });
    auto older = insertIntegration("Imgur", "older@example.com", valid(), std::chrono::system_clock::now() - 1h);
    center->registerCenter();
    auto accounts = [&] {
        std::vector<std::string> names;
        for (const auto& each : center->integrations())
            names.push_back(each->account());
        return names;
    };
    ASSERT_TRUE(support::pumpUntil([&] { return accounts().size() == 2; }, 60s));
    EXPECT_EQ(accounts(), (std::vector<std::string> { "older@example.com", "user@example.com" }));

    auto added = insertIntegration("GoogleDrive", "new@example.com", valid());
    ASSERT_TRUE(support::pumpUntil([&] { return accounts().size() == 3; }, 60s));
    EXPECT_EQ(accounts().back(), "new@example.com");

    bool deleted = false;
    stack->performAsynchronous([older](Transaction& transaction) { transaction.deleteObject(transaction.edit(older)); },
        [&](std::exception_ptr error) { deleted = !error; });
    ASSERT_TRUE(support::pumpUntil([&] { return deleted && accounts().size() == 2; }, 60s));
    EXPECT_EQ(accounts(), (std::vector<std::string> { "user@example.com", "new@example.com" }));
    auto sentSizes = [&] {
        std::lock_guard guard(mutex);
        return sent;
    };
    ASSERT_TRUE(support::pumpUntil([&] { return sentSizes().size() >= 3; }, 60s));
    EXPECT_EQ(sentSizes(), (std::vector<std::size_t> { 2, 3, 2 }));
}

TEST_F(SharingCenterTest, ActivatingTheNotificationOpensOnlyItsWebLink)
{
    std::vector<QUrl> opened;
    platform::ui::Workspace::shared().setOpener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    tavro::UserNotificationCenterDelegate::defaultInstance()->registerDelegate();
    auto item = shareAndWait(account);
    ASSERT_TRUE(item->state().isReady());
    ASSERT_TRUE(support::pumpUntil([&] { return platform::ui::UserNotificationCenter::defaultCenter().deliveredNotifications().size() == 1; }, 60s));
    server->invoke(1, "default");
    ASSERT_TRUE(support::pumpUntil([&] { return !opened.empty(); }, 60s));
    // A second opening of this link would land among the openings below.
    EXPECT_EQ(opened, (std::vector<QUrl> { QUrl("https://www.dropbox.com/s/new/1?dl=0") }));

    // A link naming an existing local file opens nothing.
    opened.clear();
    auto local = std::make_shared<platform::ui::UserNotification>();
    local->title = "Tavro";
    local->userInfo["url"] = QString::fromStdString(gif);
    platform::ui::UserNotificationCenter::defaultCenter().deliver(local);
    auto fileURL = std::make_shared<platform::ui::UserNotification>(*local);
    fileURL->userInfo["url"] = QUrl::fromLocalFile(QString::fromStdString(gif)).toString();
    platform::ui::UserNotificationCenter::defaultCenter().deliver(fileURL);
    // A web link activated after them: its opening proves theirs were handled.
    auto later = std::make_shared<platform::ui::UserNotification>(*local);
    later->userInfo["url"] = QStringLiteral("https://example.com/later");
    platform::ui::UserNotificationCenter::defaultCenter().deliver(later);
    ASSERT_TRUE(support::pumpUntil([&] { return server->calls.size() == 4; }, 60s));
    ASSERT_TRUE(support::pumpUntil([&] { return platform::ui::UserNotificationCenter::defaultCenter().deliveredNotifications().size() == 4; }, 60s));
    server->invoke(2, "default");
    server->invoke(3, "default");
    server->invoke(4, "default");
    ASSERT_TRUE(support::pumpUntil([&] { return !opened.empty(); }, 60s));
    EXPECT_EQ(opened, (std::vector<QUrl> { QUrl("https://example.com/later") }));
}

}}

#include "SharingCenterTest.moc"
